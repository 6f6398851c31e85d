#pragma once
// LightWave objects: load() turns an LWO2 or LWOB file into one vertex
// array group whose index render nodes carry a surface each (materials, a
// colour texture, generated normals); save() writes the meshes of a subtree
// as an LWO2 file. LightWave's z axis points the other way: both directions
// negate z and reverse the corners of every triangle.
//
// One object reads one file: the working tables are not cleared between
// loads.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxModelIO.h"
#include "NyxTexCoordArray.h"
#include "NyxTexture2D.h"
#include "NyxVertexArray.h"

struct NyxLwoTexture;

class NyxLightWaveIO : public NyxModelIO {
public:
    struct Surface {
        // Position in the object's surface list; -1 for an entry a look-up
        // made for a name no surface carries.
        int number = -1;
        KbxRef<NyxIndexRender> node;
        KbxRef<NyxIndexArray32> triangles = new NyxIndexArray32(0x0004);  // GL_TRIANGLES
    };
    struct VMap {
        std::vector<std::uint32_t> vertices;
        std::vector<AmxPoint2f> coords;
    };

    using NyxModelIO::load;
    // The vertex array group, or null when the file is no readable object.
    // A null texture path leaves texture names bare; a null manager means
    // the scene's.
    KbxRef<NyxGroup> load(NyxScene* scene, char const* path, char const* texture_path,
                          NyxTextureManager* manager) override;
    // The meshes of group as LWO2; false with a log line when there is no
    // mesh or the file cannot be written completely.
    bool save(NyxGroup const* group, char const* path, char const* texture_path) override;

    // Texture coordinates of one surface's triangles from its colour layer;
    // false for projections other than planar and UV.
    bool calcTexCoords(NyxIndexArray32& triangles, NyxLwoTexture const& layer);
    bool calcPlanarTexCoords(NyxIndexArray32& triangles, NyxLwoTexture const& layer);
    bool calcUVTexCoords(NyxIndexArray32& triangles, NyxLwoTexture const& layer);

    std::map<int, KbxRef<NyxTexture2D>> clip_textures_;
    std::map<std::string, Surface> surfaces_;
    std::map<std::string, VMap> texture_maps_;
    KbxRef<NyxVertexArray3f> vertices_;
    KbxRef<NyxTexCoordArray2f> texcoords_;

private:
    // The coordinate rule: the vertex that carries (u, v) for k, k itself or
    // a copy made for a coordinate that differs.
    std::uint32_t assignTexCoord(std::uint32_t k, float u, float v);
};
