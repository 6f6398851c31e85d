#pragma once
// Smooth vertex normals for meshes that come without them. Face normals are
// summed at shared vertices; a vertex whose faces meet at the crease angle
// or more is split, the copy appended to every per-vertex array, so hard
// edges stay hard.
//
//   set the arrays; addTriangles per index array; calcNormals once;
//   getIndexArray per tag into fresh arrays; put the arrays back.

#include <array>
#include <cstdint>
#include <vector>

#include "KbxRef.h"
#include "NyxColorArray.h"
#include "NyxIndexArray.h"
#include "NyxNormalArray.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

namespace Nyx {
// The importers' crease angle, in degrees.
extern double crease_angle;
}  // namespace Nyx

class NyxNormalGen {
public:
    // Triangles of GL_TRIANGLES, strips and fans; other modes add nothing,
    // nor do triples with a repeated index.
    void addTriangles(NyxIndexArray const& ia, int tag);
    // False, changing nothing, when a normal array has to be made and the
    // vertices are not a NyxVertexArray3f.
    bool calcNormals(double creaseAngle);
    // The triangles of tag as GL_TRIANGLES; returns the number of all
    // triangles held.
    int getIndexArray(NyxIndexArray& out, int tag) const;

    KbxRef<NyxVertexArray> vertex_array_;
    KbxRef<NyxNormalArray> normal_array_;
    KbxRef<NyxColorArray> color_array_;
    std::vector<KbxRef<NyxTexCoordArray>> texcoord_arrays_;

private:
    // a, b, c and the tag.
    std::vector<std::array<std::int32_t, 4>> triangles_;
};
