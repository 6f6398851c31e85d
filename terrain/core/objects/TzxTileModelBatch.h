#pragma once
// The static models of one tile merged into a few meshes. Every model drawn
// by itself costs a walk and, per part, a state change and a GL draw; a
// village of houses costs far more in those than in its triangles. Models
// whose trees hold only plain groups, fixed transforms and meshes of opaque
// triangles are copied, placed, into one mesh per state path and cell of
// the tile: the parts of all houses of one kind, their states shared, then
// draw as one draw each, and GL sees the same states, vertices and normals
// the models would have given it.
//
//   std::vector<TzxTileModelBatch::Item> items = ...;  // mergeable models
//   KbxRef<NyxNode> node = TzxTileModelBatch::build(scene, ref, items, 300.0);
//
// Parts share a mesh only when they name the same state objects: models
// loaded from one file share theirs when the terrain keeps one tree per
// file.

#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxNode.h"

class NyxScene;

namespace Tzx {
// Off: every tile model draws by itself (for comparing the two).
inline bool merge_tile_models = true;
}  // namespace Tzx

class TzxTileModelBatch {
public:
    struct Item {
        // Earth-centred position and the model's tree, as the tile model
        // holds them.
        AmxPoint3d position;
        NyxNode* node = nullptr;
    };

    // Whether the tree can be merged: only groups, transforms, meshes and
    // their index renders of the plain kinds, states that are scoped to
    // their subtree and blend nothing, triangles, float arrays without
    // colours, nothing hidden or highlighted.
    static bool isMergeable(NyxNode const* node);

    // The items' meshes placed relative to ref, one mesh for each state
    // path within each cube of cell metres the items stand in, so that
    // parts out of view are still culled by cell. Null when no item holds
    // a triangle. Items that are not mergeable are passed over.
    static KbxRef<NyxNode> build(NyxScene* scene, AmxPoint3d const& ref, std::vector<Item> const& items,
                                 double cell);
};
