#pragma once
// The forest directory of a scenery, made from nothing but code: a tree
// texture atlas painted from our own shapes (a conifer and a broadleaf tree,
// each in its own cell, transparent around), the tree models that map into
// it, and the forest.cfg that names them.
//
// Tree models are in the local north-east-down frame of their foot: x north,
// y east, z down, so a tree stands along -z. A full model is vertical quads
// turned about z; a billboard is one quad in the x-z plane, which the drawing
// turns to face the camera.
//
// Forest class codes of the written forest.cfg, as forest maps name them:
// 1 conifers, 2 broadleaf trees, 3 mixed; any other code gets mixed trees.

#include <cstdint>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxGroup.h"
#include "NyxImage.h"

class NyxScene;

namespace TzxForestBuild {

// Codes of the forest classes written to forest.cfg.
enum ForestCode : int { CONIFER = 1, BROADLEAF = 2, MIXED = 3 };

struct TreeMesh {
    std::vector<AmxPoint3f> vertices;
    std::vector<AmxPoint2f> uvs;
    std::vector<std::uint16_t> triangles;
};

// A rectangle of the atlas in texture coordinates (v up from the foot).
struct AtlasCell {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// planes vertical quads of the given height and width (m), turned evenly
// about the z axis, each with both faces.
TreeMesh crossedQuads(double height, double width, AtlasCell const& cell, int planes);
// One quad in the x-z plane with both faces.
TreeMesh billboard(double height, double width, AtlasCell const& cell);

// A root group over one vertex-array group (vertices and unit-0 texture
// coordinates) with one index render node of the mesh's triangles, drawn in
// mode (GL_TRIANGLES for a valid tree model).
KbxRef<NyxGroup> treeModel(NyxScene* scene, TreeMesh const& mesh, unsigned long mode = 0x0004);
bool writeModel(NyxScene* scene, NyxGroup const* model, std::string const& path, std::string& error);

// The atlas: cells side by side, each cell_width wide and twice as high;
// cell 0 a conifer, cell 1 a broadleaf tree. RGBA, alpha 0 around the trees,
// with the crown's colour there too so that filtering leaves no dark fringe.
NyxImage treeAtlas(int cell_width);
// Cell i of the atlas in texture coordinates.
AtlasCell atlasCell(int i);
inline constexpr int atlas_cells = 2;

// Writes <dir>/forest.cfg, trees.tga and the four tree models into dir
// (made if missing), with tile_rows x tile_cols tree tiles a TIN tile (as
// the forest maps beside them are divided). False with the reason in error.
bool writeForest(std::string const& dir, std::string& error, int tile_rows = 2, int tile_cols = 2);

}  // namespace TzxForestBuild
