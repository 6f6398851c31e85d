#pragma once
// One terrain data set: the grid of elevation points, the quad tree of tiles
// over it with TIN tiles at the leaves, its tile textures and the background
// reader that streams them. It is a render node: drawing it runs the
// terrain's per-frame work. It answers the ground queries for its area, and
// can load tile data synchronously when an answer must be finer than what
// has streamed in.
//
// Everything here runs on the main thread (or under the application's
// terrain mutex, which calcElevationBeside lets go of while it reads); the
// reader thread meets it only through the reader's queues and the TIN
// tiles' own locks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "KbxTime.h"
#include "NyxRenderNode.h"
#include "TzxGridFile.h"
#include "TzxGroundQuery.h"
#include "TzxHeaderInfo.h"

class KbxMutex;
class NyxCamera;
class NyxScene;
class NyxTextureManager;
class TzxDataReaderThread;
class TzxDataRequest;
class TzxForestGen;
class TzxSearchTriangle;
class TzxShadowObject;
class TzxTerrainGroup;
class TzxTerrainReader;
class TzxTile;
class TzxTileModel;
class TzxTileModelFactory;
class TzxTinTile;
class TzxTileRequests;

namespace Tzx {
enum Coosys : int;
// Seconds of a frame's drawing in which a terrain takes over finished
// requests, after the first: one a frame left most tiles a fast flight
// meets waiting in the finished list until the aircraft had passed them.
inline double finished_data_budget = 0.003;
}  // namespace Tzx

// One grid point: earth-centred position relative to the terrain's origin_,
// and the three values of its grid record.
struct TzxVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float elevation = 0.0f;  // m
    float radius = 0.0f;     // bounding radius of the tile centred here, m
    float error = 0.0f;      // geometric error of that tile, m
};

class TzxTerrain final : public NyxRenderNode, public TzxGroundQuery {
public:
    explicit TzxTerrain(NyxScene* scene = nullptr);
    // Stops the background reader first (its requests point at the tiles),
    // then takes the tile tree down from the leaves, since children hold
    // their parents and the root would otherwise outlive the terrain.
    ~TzxTerrain() override;
    TzxTerrain(TzxTerrain const&) = delete;
    TzxTerrain& operator=(TzxTerrain const&) = delete;

    // ---- the file set ----

    // Reads base.grd, opens base.idx/.tin (none: a tree of quad tiles only),
    // reads base.tex, makes the root tile with its texture kept resident and
    // attaches the reader to thread (a thread of its own when null). False,
    // with a log line, when the grid file cannot be opened or its header or
    // records cannot be used.
    bool initialize(std::string const& base, TzxDataReaderThread* thread = nullptr);
    // The texture configuration: tex_path_, tex_half_size_ and
    // Tzx::use_textures. False, with the reason on standard error, when the
    // file cannot be read or lacks path or size.
    bool initTextures(std::string const& tex_file);

    // Takes the grid from a checked header and its points: spacing, extent,
    // vertex positions, origin, and the TIN table when has_tin. Makes the
    // root tile. False (nothing changed) when the header is refused or the
    // point count does not fit it.
    bool initGrid(Tzx::HeaderInfo const& header, std::vector<Tzx::GridPoint> const& points, bool has_tin);

    double latOf(int index) const { return (index / cols_) * dlat_ + lat_min_; }
    double lonOf(int index) const { return (index % cols_) * dlon_ + lon_min_; }
    bool contains(double lat, double lon) const {
        return lat >= lat_min_ && lat <= lat_max_ && lon >= lon_min_ && lon <= lon_max_;
    }
    // After initGrid: reads the tiles' data of the set base (its .idx and
    // .tin) in the background on thread, or on a thread of its own when
    // null, and becomes the tiles' reader_. False, with nothing started,
    // when the TIN data cannot be opened.
    bool startReader(std::string const& base, TzxDataReaderThread* thread = nullptr);
    // Waits for a reader pass under way, drops every request and lets go of
    // the thread, which stops and joins when no other terrain uses it.
    void stopReader();

    // The tile drawn or queried for a cell; null when none exists.
    TzxTinTile* tinTile(int row, int col) const;
    int frameNumber() const;
    NyxTextureManager* textureManager() const;

    // ---- tile models ----

    // The model with this id, loaded from data_dir_/models/file and placed at
    // (lat, lon, alt), alt above the ground when rel_gnd; rotated by rx, ry,
    // rz (degrees) in earth axes or, for COOSYS_SURFACE, in the local frame.
    // Cached by id from the first call (later positions do not matter); an
    // empty reference, cached nowhere, when the file cannot be loaded.
    // Main thread: it queries the ground through the terrain's own record.
    KbxRef<TzxTileModel> getTileModel(int id, std::string const& file, double lat, double lon, double alt, double rx,
                                      double ry, double rz, bool rel_gnd, Tzx::Coosys coosys);
    // The factory the models come from; a default one made on first use.
    TzxTileModelFactory* getTileModelFactory();
    // The models of the list the reader read with the tile's first level,
    // made and placed now, on the main thread: placing one on the ground
    // queries the terrain.
    void placeTileModels(TzxTinTile* tile);

    // ---- per-frame work ----

    // Refine and shadows when switched on, one finished request, the tile
    // tree drawn, then the cache check.
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;
    void recalcBSphere() override;
    // The level-of-detail pass: sets cam_pos_ and refines the tree.
    void refine(NyxCamera const& camera, AmxTransform3f const& modelview);
    // Places the models of tiles loaded beside the frame, hands this
    // frame's new requests to the reader and takes over at most one
    // finished request. True when one was taken.
    bool processFinishedData();
    // The same, then further finished requests until seconds have passed
    // since the call (each begun within them). The number taken.
    int processFinishedData(double seconds);
    // Applies one finished request on the main thread.
    void applyFinished(TzxDataRequest& request);
    // Renders the shadow maps of the shadow objects that fall on visible
    // tiles and registers them there; through frame-buffer objects when the
    // GL has them, else the scene's pixel buffer when use_pbuffer.
    void updateShadows(bool use_pbuffer);
    // The first entry that is this object, if any.
    void removeShadowObject(TzxShadowObject* shadow);
    // At most every 20 s, and only while tile data is above half the
    // budget: frees tiles unused for 300 s (150 s above the budget).
    void cacheCleanup();
    int getInputQueueSize() const;
    int getOutputQueueSize() const;
    // Drops the textures of all tiles.
    void clearTextures();
    // The tile textures into the 2-D map of that latitude/longitude window
    // and pixel size; takes over one finished request first.
    void drawMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width, int height);

    // ---- ground queries ----

    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override;
    // From the finest data loaded at the point: the terrain's own search
    // record keeps the finest resolution ever asked (0 from the start).
    double calcElevation(double lat, double lon, double resolution) const override;
    // As findTriangle; when the answering tile is coarser than the record's
    // resolution, the tile at the point is loaded to that tolerance first.
    double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const override;
    // The tile at the point read with mutex let go (see takeOutsideRead).
    double calcElevationBeside(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                               std::function<void(bool loaded)> const& then) const override;
    // Its body, entered and left with mutex held once, taken behind the
    // frame: lets it go only while it waits for the reader's thread or reads.
    double calcElevationLettingGo(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                                  bool& loaded) const;
    // Marches along the ray over the loaded ground, then halves the step
    // down to a centimetre around the first crossing.
    bool intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                      AmxPoint3d& hit) const override;
    std::int64_t loadedBytes() const override { return memsize_; }
    // The loaded tile at the point for the resolution; access times stamped.
    TzxTile* findExistingTile(double lat, double lon, double resolution);

    // ---- synchronous loading, with the reader thread held ----

    // All levels of the tile.
    TzxTinTile* prefetchTile(TzxTinTile* tile);
    // Up to the nearest level for the tolerance (m), and at least to the
    // level a queued request asked for.
    TzxTinTile* prefetchTile(TzxTinTile* tile, double tolerance);
    // The tolerance of pix_scale_ camera pixels at the tile's distance.
    TzxTinTile* prefetchTile(TzxTinTile* tile, double lat, double lon, NyxCamera const& camera);
    // The (2r + 1)^2 cells around the point, all levels; the tile at the point.
    TzxTinTile* prefetchTile(double lat, double lon, int r);
    // The same square up to the nearest level for the tolerance.
    TzxTinTile* prefetchTile(double lat, double lon, double tolerance, int r);
    // The texture a view from (lat, lon) needs for the tile, loaded now,
    // or the nearest ancestor's that can be read.
    void prefetchTexture(TzxTile* tile, double lat, double lon, NyxCamera const& camera);

    // Level of a tile with these level errors whose error is nearest the
    // tolerance (ties: the coarser).
    static int nearestLevel(std::vector<float> const& errors, double tolerance);
    // All of the tile's levels are loaded and nothing is on the way.
    static bool isComplete(TzxTinTile const* tile);
    // Great-circle distance (m) from the point to the tile's centre.
    double tileDistance(TzxTile const* tile, double lat, double lon) const;

    // Earth-centred point (m) that drawing coordinates are relative to; the
    // simulator moves it with the viewpoint.
    static inline AmxPoint3d curr_origin_{0.0, 0.0, 0.0};
    // Earth-centred camera position of the last refine.
    static inline AmxPoint3d cam_pos_{0.0, 0.0, 0.0};
    // Bytes of tile data held by all terrains, and the budget for it.
    static inline std::int64_t memsize_ = 0;
    static inline std::int64_t max_memsize_ = 30000000;

    // Restarted after each cache cleanup that ran.
    KbxTime cleanup_time_;
    KbxRef<TzxTile> root_tile_;
    std::vector<TzxVertex> vertices_;
    std::vector<TzxTinTile*> tin_grid_;  // nlat_ x nlon_, the tiles enter themselves
    TzxTerrainGroup* group_ = nullptr;  // the owning group, not counted
    // Block identity given by the terrain group.
    int block_lat_ = 0, block_lon_ = 0, block_number_ = 0;
    std::vector<KbxRef<TzxShadowObject>> shadow_objects_;
    std::map<int, KbxRef<TzxTileModel>> tile_models_;
    // One tree per model file, read once: the models that can be merged
    // share it, and with it the states their merged meshes are grouped by.
    // The first model of a file that cannot be merged takes it; later ones
    // read their own.
    struct ModelFile {
        KbxRef<NyxNode> node;
        bool mergeable = false;
        bool taken = false;
    };
    std::map<std::string, ModelFile> model_files_;
    KbxRef<TzxTileModelFactory> tile_model_factory_;
    // Tiles taken over beside the frame whose models wait for it.
    std::vector<KbxRef<TzxTinTile>> models_to_place_;
    // Cache of calcElevation; const queries change it.
    std::unique_ptr<TzxSearchTriangle> search_triangle_;
    // Where tiles queue their data and texture loads; not owned. Without one
    // nothing is loaded.
    TzxTileRequests* reader_ = nullptr;
    // The forest generator, owned; null without a forest.
    TzxForestGen* forest_ = nullptr;
    // The background reader startReader makes, and the thread serving it.
    KbxRef<TzxTerrainReader> data_reader_;
    KbxRef<TzxDataReaderThread> reader_thread_;

    double pix_scale_ = 1.0;      // geometry detail divisor
    double tex_half_size_ = 0.0;  // half the tile texture side, texels
    double tex_scale_ = 1.0;      // texture detail factor
    std::string data_dir_ = "./";
    std::string tex_path_;        // tile texture name pattern
    AmxPoint3d origin_{0.0, 0.0, 0.0};
    double lat_min_ = 0.0, lon_min_ = 0.0;
    double lat_max_ = 0.0, lon_max_ = 0.0;
    double dlat_ = 0.0, dlon_ = 0.0;
    int nlat_ = 0, nlon_ = 0;
    int rows_ = 0, cols_ = 0;
    double half_spacing_ = 0.0;  // half a grid cell, m
    int num_levels_ = 0;
    std::uint16_t version_major_ = 1;
    std::uint16_t version_minor_ = 2;
    bool do_refine_ = true;   // redraw refines the tree itself
    bool do_shadows_ = true;  // redraw updates shadows itself
    bool has_tin_ = false;
    // Set while the terrain takes its tree down: every tile may go then (the
    // reader has stopped before).
    bool closing_ = false;

private:
    // The reader thread held for a synchronous load (nothing without one).
    void lockReader();
    void unlockReader();
    // The reader's thread taken with mutex held (as lockBehind took it), and
    // mutex held again on return: never waits for one while holding the
    // other, since the frame takes the reader's thread under the mutex.
    void lockReaderBeside(KbxMutex& mutex);
    // prefetchTile(lat, lon, tolerance, 0) with mutex let go while the tile
    // is read; held on entry and on return. True when a read was made.
    bool loadLettingGo(double lat, double lon, double tolerance, KbxMutex& mutex);
    // Takes over a tile's outside read, if one is pending and done: under
    // the mutex, before anything else loads the tile. True when one was.
    // Its models are left to the caller to place.
    bool takeOutsideRead(TzxTinTile* tile);
    // The same off the main thread: the models the read brought are left
    // to the frame's next processFinishedData.
    void takeReadBeside(TzxTinTile* tile);
    void placeModelsLoadedBeside();
    // Unlocked prefetch bodies, the tile's models placed after.
    void loadAllLevels(TzxTinTile* tile);
    void loadToTolerance(TzxTinTile* tile, double tolerance);
    void loadAll(TzxTinTile* tile);
    void loadTo(TzxTinTile* tile, double tolerance);
    // The TIN tile at the point, made on the way; null outside or without TIN.
    TzxTinTile* tinTileAt(double lat, double lon);
    // The finished texture request into its tile, under the manager.
    void finishTexture(TzxDataRequest& request);
};
