#pragma once
// What all trees of one terrain share: the forest configuration
// (<terrain dir>/forest/forest.cfg: tree tiles per TIN tile, the grid and its
// jitter, tree types with their full and billboard models, forest classes),
// the geometry of every tree model in one vertex and one texture-coordinate
// array, the tree texture and render state, and the instancing vertex
// program. It also collects the tree tiles to draw in the current frame and
// draws them in one pass.
//
//   forest.cfg:
//     texture_file = trees.tga          # default trees.dds
//     tile_rows = 2                     # tree tiles per TIN tile
//     tile_cols = 2
//     spread_range = 0.8                # jitter, fraction of the spacing
//     tree_type {
//       id = 0                          # 0..255
//       model = pine.nyx
//       bb_model = pine_bb.nyx
//     }
//     forest_class {
//       code = 1                        # -1 serves every code
//       tree_types = [0, 1]
//       tree_prob = [0.6, 0.4]
//     }
//
// The terrain owns its generator and keeps it alive as long as any of its
// tree tiles. initialize, loadModel and redraw run on the drawing thread;
// getModel also runs on the reader thread, reading only what initialize left.

#include <string>
#include <vector>

#include "AmxTransform3.h"
#include "KbxMutex.h"
#include "KbxRef.h"
#include "NyxIndexArray.h"
#include "NyxState.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

class ARBProgram;
class KbxCfgFile;
class NyxCamera;
class NyxScene;
class NyxTexture2D;
class TzxTerrain;
class TzxTreeBatch;
class TzxTreeTile;

namespace Tzx {
// Forest settings; the simulator sets them from its options of the same names
// before any terrain is initialised.
inline bool use_forest = true;
inline bool draw_forest = true;
inline double tree_scale = 2.0;
inline double tree_far_distance = 3000.0;     // m, no trees beyond
inline double tree_near_distance = 50.0;      // m, every level within
inline double tree_spread_distance = 20.0;    // m, spacing of the tree grid
inline double tree_impostor_distance = 750.0; // m, billboards beyond
inline int tree_num_levels = 5;
// With the instancing program, each tree tile's levels go out as one draw
// from a buffer of their own (forest/TzxTreeBatch.h) instead of one draw a
// tree; off draws tree by tree, as without the program.
inline bool batch_trees = true;

// Statistics of the current frame, summed over all terrains: billboards and
// full models drawn, and thousands of trees per second of the last pass.
inline int num_trees_l0 = 0;
inline int num_trees_l1 = 0;
inline int trees_per_second = 0;

// Tree models index the shared arrays with 16 bits; the vertices of all
// models together stay below 65536.
inline constexpr int max_tree_vertices = 65535;
// A tree stores its type in one byte.
inline constexpr int max_tree_type = 255;
}  // namespace Tzx

class TzxForestGen {
public:
    struct ForestClass {
        int code = -1;  // -1 serves every code
        std::vector<int> tree_types;
        std::vector<double> tree_prob;
    };

    explicit TzxForestGen(TzxTerrain* terrain);
    ~TzxForestGen();
    TzxForestGen(TzxForestGen const&) = delete;
    TzxForestGen& operator=(TzxForestGen const&) = delete;

    // Reads <terrain data dir>/forest/forest.cfg, the tree models, the tree
    // texture and, with the ARB vertex program extension, the instancing
    // program from Tzx::shader_dir. The path argument is not consulted (the
    // terrain passes the same file). False, with an error line, when the
    // file, a model, the image reader or the texture fails; the generator
    // then takes no part in the forest.
    bool initialize(NyxScene* scene, char const* cfg_path);
    // One tree model file into the shared arrays and entry id of list
    // (models_ or bb_models_). Refused, with an error line, when it is not
    // exactly one vertex-array group with matching unit-0 texture
    // coordinates and one index-render node of triangle lists, or when its
    // vertices would take the shared arrays past 16-bit indices.
    bool loadModel(int id, std::vector<KbxRef<NyxIndexArray16>>& list, char const* path, NyxScene* scene);
    // A random tree type for ground of the forest class code, -1 for none.
    int getModel(int code) const;
    // Draws the queued tree tiles and empties the queue; once per frame.
    void redraw(NyxCamera const& camera, AmxTransform3f const& view);
    // The frame's drawing set-up around the trees: the trees' state, the
    // shared arrays and, with the vertex program, the program enabled.
    // False, setting up nothing, without a current render context. Each
    // tree then draws its triangles (drawTriangles) with its matrix: three
    // rows as texture coordinates 1-3 when has_vertex_program_, else on the
    // model-view stack. endDraw undoes it.
    bool beginDraw();
    void endDraw();

    // Between beginDraw and endDraw: whether trees go out in tile batches,
    // and a batch's arrays bound for its draws (the shared arrays are put
    // back by endDraw).
    bool batching() const { return drawing_instanced_ && Tzx::batch_trees; }
    void bindBatch(TzxTreeBatch& batch);
    // Any thread: a batch's GL buffers, deleted at the next pass.
    void releaseBuffers(unsigned vbo, unsigned ibo);
    // Tree draws of the last pass (batches and single trees).
    int drawCalls() const { return draw_calls_; }
    void countDraw() { ++draw_calls_; }

    // One tree's triangles against the shared arrays bound by redraw.
    static void drawTriangles(KbxRef<NyxIndexArray16> const& triangles);
    // The part of a model path that textures are looked up in: up to the
    // last '/', "." without one, "" when the only '/' is the first.
    static std::string textureDir(std::string const& path);
    // Thousands of trees per second for trees drawn in seconds; -1 when the
    // span is too short to measure.
    static int treesPerSecond(int trees, double seconds);

    TzxTerrain* terrain_;
    std::vector<KbxRef<TzxTreeTile>> tiles_;
    std::vector<ForestClass> classes_;
    KbxRef<NyxVertexArray3f> vertices_;
    KbxRef<NyxTexCoordArray2f> tex_coords_;
    std::vector<KbxRef<NyxIndexArray16>> models_;
    std::vector<KbxRef<NyxIndexArray16>> bb_models_;
    NyxState state_;
    KbxRef<NyxTexture2D> texture_;
    int tile_rows_ = 2;
    int tile_cols_ = 2;
    int num_levels_;
    double spread_range_ = 1.0;
    double near_distance_;
    double far_distance_;
    double spread_distance_;
    double impostor_distance_;
    std::string forest_dir_;
    bool has_vertex_program_ = true;
    ARBProgram* program_ = nullptr;

private:
    // One "tree_type" block after its opening line; false ends initialize.
    bool readTreeType(KbxCfgFile& file, char* line, NyxScene* scene);
    void readForestClass(KbxCfgFile& file, char* line);
    bool loadTexture(NyxScene* scene, std::string const& path);

    bool drawing_instanced_ = false;
    bool batch_bound_ = false;
    int draw_calls_ = 0;
    KbxMutex released_mutex_;
    std::vector<unsigned> released_;
    // The frame whose statistics the counters hold, shared by all terrains.
    static inline int stats_frame_ = -1;
};
