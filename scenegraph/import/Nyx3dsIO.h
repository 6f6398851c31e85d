#pragma once
// Reader of 3DS models: one group holding, for every triangle mesh of the
// file, a vertex array group with its vertices, generated normals and
// texture coordinates, and below it one index render node per material the
// mesh uses. Materials give their colours, shininess, transparency, two
// sides and texture map (name and wrapping); mesh matrices, smoothing groups,
// map scales and offsets and every other chunk are passed over. The chunk
// walker refuses chunks shorter than their header or longer than what is
// left of their parent, and always goes on at a chunk's end, whatever its
// handler read. 3DS files are not written.

#include "NyxModelIO.h"

class Nyx3dsIO : public NyxModelIO {
public:
    using NyxModelIO::load;
    // The imported tree (whatever was read before damage), or null when
    // the file cannot be opened. A null texture path means "."; a null
    // manager means the scene's.
    KbxRef<NyxGroup> load(NyxScene* scene, char const* path, char const* texture_path,
                          NyxTextureManager* manager) override;
    // Always false: nothing is written.
    bool save(NyxGroup const* group, char const* path, char const* texture_path) override;
};
