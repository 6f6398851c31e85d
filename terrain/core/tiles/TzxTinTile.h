#pragma once
// A leaf of the tile tree covering one grid cell with a triangulated
// irregular network loaded level by level from the terrain's .tin file: the
// record head first (level count and errors), then each level's triangles
// with the vertices they use. Reading happens on the reader's thread;
// positions are computed on the main thread (calcVertices).
//
// Every count and index of the record is checked against the record's bytes
// and the vertices before anything reaches GL or the triangle search; a
// damaged record fails its load and the tile is never active.

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"
#include "TzxLevel.h"
#include "tiles/TzxTile.h"

class TzxTileModel;
class TzxTreeTile;
struct TzxTileModelEntry;

namespace Tzx {
// TIN tiles read their cells' tile-model lists.
inline bool use_tile_models = true;
}  // namespace Tzx

class TzxTinTile : public TzxTile {
public:
    // Enters the terrain's TIN table and queues the request for its head.
    TzxTinTile(TzxTerrain* terrain, TzxTile* parent, int dir);
    ~TzxTinTile() override;

    bool isDeleteable() const override;
    void refine(NyxCamera const& camera, AmxTransform3f const& view, float k) override;
    void render(NyxCamera const& camera, AmxTransform3f const& view) override;
    bool activeTest(NyxCamera const& camera, AmxTransform3f const& view, float k) override;
    bool findTriangle(double lat, double lon, TzxSearchTriangle& search) override;
    TzxTile* findTile(double, double) override { return this; }
    TzxTile* findExistingTile(double, double, float) override { return this; }
    void cleanup(std::uint32_t t) override;
    void traverseMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width,
                       int height) override;
    void shadow(TzxShadowObject* shadow, int state, int& count) override;
    AmxVector3d vertexNormal(int vertex) const override;

    // Reads the record head at offset; the record has size bytes. Called by
    // the reader only while levels_ is empty. False for a damaged head.
    bool load(FILE* file, long offset, long size);
    // Reads the level records after those read, up to level, and the
    // vertices they use; the bytes added to mem_size_, or -1 when the record
    // is damaged (the tile then stays inactive and keeps nothing this call
    // read).
    int loadLevel(FILE* file, int level);
    // Extends the vertex data up to vertex max_index: the bytes added, -1 when
    // all vertices were read already, -2 on a short read.
    int loadVertices(FILE* file, int max_index);
    // Positions and texture coordinates of the vertices of levels from..to;
    // to becomes the loaded level. Main thread.
    void calcVertices(int from, int to);
    // Reads the cell's tile-model list into model_entries_.
    void loadTileModels();
    // Takes over levels a reader has read up to `level` (their `bytes`
    // counted): the vertices of the new ones computed. Main thread.
    void takeReadLevels(int level, int bytes);

    // 1 when a triangle of the collection holds the quantised point, its
    // vertex numbers in i0..i2; else 0.
    double findTriangle(TzxTriStripColl const& coll, int x, int y, int& i0, int& i1, int& i2) const;
    // Twice the signed area, positive anticlockwise.
    static double iorient(int x0, int y0, int x1, int y1, int x2, int y2) {
        return double(x0) * (y1 - y2) + double(x1) * (y2 - y0) + double(x2) * (y0 - y1);
    }
    // Interpolation over an integer triangle; weights unchanged and 0 for a
    // triangle without area.
    static double evalTriang(int x, int y, int x1, int y1, double z1, int x2, int y2, double z2, int x3,
                             int y3, double z3, double& w1, double& w2, double& w3);

    // What the neighbours drew in frame: the south and west levels the
    // edges match, and whether the north and east ones drew finer.
    void neighbourLevels(int frame, int& south, int& west, bool& north_active, bool& east_active) const;
    // The collections of level lv drawn against those neighbours, into out;
    // their number.
    static constexpr int max_drawn_colls = 5;
    int drawnCollections(int lv, int south, int west, bool north_active, bool east_active,
                         TzxTriStripColl const* (&out)[max_drawn_colls]) const;

    // The level drawn for a camera distance d (m) and factor k, from the
    // level errors alone.
    int chooseLevel(double e) const;
    bool activeInFrame(int frame) const;
    bool broken() const { return broken_.load(); }
    // Distance from the camera to the tile's sphere, 0 inside.
    double cameraDistance() const;

    std::int8_t loaded_level_ = -1;
    std::int8_t wanted_level_ = 0;
    std::vector<std::unique_ptr<TzxLevel>> levels_;
    std::vector<float> level_errors_;
    AmxPoint3d centre_;
    KbxRef<NyxVertexArray3f> vertices_;
    KbxRef<NyxTexCoordArray2f> tex_coords_;
    // Models standing on the cell; each draws once per frame, whichever of
    // its tiles comes first.
    std::vector<KbxRef<TzxTileModel>> tile_models_;
    // The models drawn inside one of tile_models_, the cell's merged ones:
    // stamped with it, so that another cell listing one skips it too.
    std::vector<KbxRef<TzxTileModel>> merged_models_;
    // The cell's tile-model list as the reader read it with the first level;
    // the models are made from it on the main thread, where placing one on
    // the ground may query the terrain.
    std::vector<TzxTileModelEntry> model_entries_;
    int num_vertices_ = 0;
    int num_loaded_vertices_ = 0;
    std::vector<std::uint16_t> vtx_lat_;
    std::vector<std::uint16_t> vtx_lon_;
    std::vector<std::int16_t> vtx_height_;
    int normals_size_ = 0;
    std::vector<std::int8_t> vtx_normals_;
    std::atomic<int> load_state_{1};  // 0 nothing asked, 1 request queued or running, 2 idle
    // A load read with the terrain mutex let go (TzxTerrain::calcElevationBeside),
    // which the next loader of the tile under the mutex takes over, or the
    // reading thread once it has the mutex again: the load state to go back
    // to, and the bytes of the head step (-1: none) and of the step up to
    // level. Written with the reader's thread held, taken over under the
    // mutex once that thread was let go. Meanwhile load_state_ is 1.
    struct OutsideRead {
        bool pending = false;
        int state = 0;
        int head_bytes = -1;
        int level = -1;
        int level_bytes = 0;
    };
    OutsideRead outside_read_;
    // 0 no trees, 1 tree request queued, 2 trees built, 3 tree elevation
    // requests outstanding (main thread).
    int forest_state_ = 0;
    // Tree elevation requests made and not yet applied: each points at the
    // tile, so the tile stays while any is out.
    int tree_elev_requests_ = 0;
    // access_time_ of the last frame that queued the trees for drawing.
    std::uint32_t tree_time_ = 0;
    // Written by the reader while forest_state_ is 1, read by the main thread after.
    std::vector<KbxRef<TzxTreeTile>> tree_tiles_;
    long next_level_pos_ = 0;
    long vertex_data_pos_ = 0;
    long record_end_ = 0;
    std::atomic<int> levels_read_{0};  // level records read so far (reader side)
    int frame_stamp_ = -1;
    int mem_size_ = 0;
    unsigned display_list_ = 0;
    TzxTile const* dl_texture_tile_ = nullptr;
    std::int16_t dl_level_ = -1;
    std::int8_t dl_west_level_ = -1;
    std::int8_t dl_south_level_ = -1;
    bool dl_north_active_ = false;
    bool dl_east_active_ = false;

private:
    // Draws the collections of level lv matched to the neighbours.
    void drawLevel(int lv, int south, int west, bool north_active, bool east_active) const;
    // The skirts under the border edges of those collections.
    void drawSkirts(int lv, int south, int west, bool north_active, bool east_active) const;
    // Marks the record damaged, with a log line; returns -1.
    int refuse(char const* why);

    std::atomic<bool> broken_{false};
};
