#pragma once
// All terrains of one scenery under one scene-graph group: the terrain
// library's entry point. It opens each terrain from its file set, gives them
// one shared reader thread, answers every ground query from the first
// terrain that holds the point, loads the ground around a start point before
// a flight, and owns the noise texture and program the tiles draw with.
//
// Used on the main thread and by whoever holds the application's terrain
// mutex (the wave finder); the only thread it makes is the reader thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxGroup.h"
#include "NyxState.h"
#include "TzxGroundQuery.h"

class KbxMutex;
class NyxCamera;
class NyxNoiseTexture2D;
class NyxProgram;
class NyxScene;
class TzxDataReaderThread;
class TzxProgressCallback;
class TzxShadowObject;
class TzxTerrain;
class TzxTile;
class TzxTinTile;

namespace Tzx {
// Tiles draw their texture through the group's noise program.
inline bool use_terrain_noise = true;
// Where the terrain's shader files are (the tile noise, the trees'
// instancing program); the simulator sets <data>/shaders.
inline std::string shader_dir = ".";
}  // namespace Tzx

class TzxTerrainGroup : public NyxGroup, public TzxGroundQuery {
public:
    explicit TzxTerrainGroup(NyxScene* scene);
    // Ends the reader thread and waits for it before the terrains go: a pass
    // under way reads into their tiles.
    ~TzxTerrainGroup() override;
    TzxTerrainGroup(TzxTerrainGroup const&) = delete;
    TzxTerrainGroup& operator=(TzxTerrainGroup const&) = delete;

    // The tile noise texture and, when both shader files read, the noise
    // program. Always true: without them tiles draw without noise.
    bool initialize();

    // Opens the file set base (.grd and the rest) as a terrain on the group's
    // thread and adds it; false when it does not open.
    bool addTerrainFile(std::string const& base, int block_lat, int block_lon, int block_number);
    // Adds an opened terrain, unless a terrain of the same block position
    // with a greater block number is there already; it takes the group's
    // detail scales, switches and shadow objects.
    void addTerrain(TzxTerrain* terrain, int block_lat, int block_lon, int block_number);
    // Every terrain block of a scenery directory, in name order, or the single
    // set dir/terrain when no block opens. The number of terrains added.
    int addScenery(std::string const& dir);

    void calcLimits();
    // The first terrain whose limits (edges included) hold the point.
    TzxTerrain* getTerrain(double lat, double lon) const;

    // Ground queries, each answered by the first terrain holding the point.
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override;
    double calcElevation(double lat, double lon, double resolution) const override;
    // Loads the cell at the point up to the triangle's resolution first when
    // the loaded data is coarser.
    double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const override;
    double calcElevationBeside(double lat, double lon, TzxSearchTriangle& tri, KbxMutex& mutex,
                               std::function<void(bool loaded)> const& then) const override;
    bool intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                      AmxPoint3d& hit) const override;
    // Bytes of tile data loaded in all terrains.
    std::int64_t loadedBytes() const override;
    // No reader lock is offered: the guaranteed query takes the reader
    // thread's lock inside the terrain mutex, so a caller holding it before
    // the terrain mutex would take the two in the opposite order.

    TzxTile* findExistingTile(double lat, double lon, double resolution);
    // All levels of the TIN tiles in the (2r + 1) squared cells around the
    // point; the tile at the point, or null.
    TzxTinTile* prefetchTile(double lat, double lon, int r);
    // The same, each tile up to the level nearest the tolerance (m).
    TzxTinTile* prefetchTile(double lat, double lon, double tolerance, int r);
    // Loads the TIN tiles and textures around the point ring by ring until
    // the tile data reaches mem_limit bytes or radius (m) is covered; textures
    // only while the scene's textures hold less than tex_mem_limit bytes. The
    // tile at the point, or null when there is none.
    TzxTinTile* prefetchArea(double lat, double lon, std::int64_t mem_limit, std::int64_t tex_mem_limit,
                             double radius, NyxCamera const& camera, TzxProgressCallback* callback);

    void drawMap2D(double lat_min, double lon_min, double lat_max, double lon_max, int width, int height);
    void clearTextures();
    int getInputQueueSize() const;
    int getOutputQueueSize() const;
    // Asks a running reader thread to end; does not wait.
    void stopReaderThread();

    std::vector<KbxRef<TzxTerrain>> terrains_;
    double lat_min_ = 0.0, lon_min_ = 0.0;
    double lat_max_ = 0.0, lon_max_ = 0.0;
    KbxRef<TzxDataReaderThread> reader_thread_;
    bool do_refine_ = true;
    bool do_shadows_ = true;
    KbxRef<NyxNoiseTexture2D> noise_texture_;
    KbxRef<NyxProgram> noise_program_;
    // The noise texture on unit 1, made once for every tile that draws with it.
    NyxState noise_state_;
    double pix_scale_ = 1.0;
    double tex_scale_ = 1.0;
    // Given to each terrain added later: what casts shadows onto the ground.
    std::vector<KbxRef<TzxShadowObject>> shadow_objects_;

private:
    // The progress of a prefetch: the larger share of either budget used.
    float progress(std::int64_t mem_limit, std::int64_t tex_mem_limit) const;
    std::int64_t textureBytes() const;
};
