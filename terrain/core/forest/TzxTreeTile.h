#pragma once
// The forest of one cell of a TIN tile's division into tree tiles: its forest
// polygons and raster from the forest maps, and the trees generated from
// them in density levels. The reader thread reads the maps and builds the
// trees before the TIN tile's forest state says they are built; from then on
// only the main thread touches the tile: it places the trees by the camera
// and draws whole levels by distance.
//
// Forest map records (little-endian), after the sub-tile's row and column:
//   polygons: u32 count, then per polygon a u16 class code and the binary
//             form of an AmxSimplePoly (x longitude, y latitude, degrees);
//   raster:   u16 rows (along latitude), u16 columns, rows * columns class
//             bytes (0 no forest), row 0 at lat0_, column 0 at lon0_.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "AmxPoint.h"
#include "AmxSimplePoly.h"
#include "AmxTransform3.h"
#include "KbxObject.h"
#include "forest/TzxTree.h"
#include "forest/TzxTreeBatch.h"

class NyxCamera;
class TzxForestGen;
class TzxTinTile;

struct TzxTreeLevel {
    double last_lat = -999.0;  // camera position of the last matrix update; -999 never
    double last_lon = -999.0;
    std::vector<TzxTree> trees;
};

class TzxTreeTile : public KbxObject {
public:
    struct PolyData {
        int code = 0;
        AmxSimplePoly poly;
    };

    TzxTreeTile(TzxForestGen* gen, TzxTinTile* tile, double lat0, double lon0, double lat1, double lon1);
    ~TzxTreeTile() override;

    // One polygon payload at the file's position. Stops at the first record
    // that cannot be read whole (the polygons before it stay); false only
    // without a file.
    bool loadPolyMap(FILE* file);
    // One raster payload at the file's position; false, with a log line, for
    // missing or zero sizes and for cells the file does not hold.
    bool loadRasterMap(FILE* file);
    // The same, telling a refused empty raster (0: the file is at the next
    // record) from one that leaves the file at no record start (-1); 1 read.
    int readRasterMap(FILE* file);
    // Whether a tree grows at the point, and of which type: the first
    // polygon holding it decides, else the raster cell.
    bool isForest(double lat, double lon, int& model) const;
    // The jittered grid tested against the maps, shuffled and dealt into
    // the generator's number of levels. Reader thread; always true.
    bool buildTrees(TzxTinTile* tile);

    // ---- main thread ----
    // Queues the ground heights of level's trees with the reader.
    bool calcElevations(int level);
    // Matrices of levels 0..n for the camera, where it moved 50 m or more or
    // new elevations arrived.
    void calcTrees(int n, double cam_lat, double cam_lon);
    // The camera's frustum test of the tile: 0 outside, 1 inside, 2 crossing.
    int isVisible(NyxCamera const& camera, AmxTransform3f const& view);
    // Draws the levels the distance asks for, the last one fading in.
    void redraw(NyxCamera const& camera, AmxTransform3f const& view, double cam_lat, double cam_lon);

    // A TIN tile's share of the frame: asks the reader for its trees within
    // 1.1 times the far distance and, once they are built and nearer than
    // the far distance, queues its visible tree tiles with the generator.
    // False when the tile is too far for trees at all.
    static bool queueTrees(TzxTinTile& tile, TzxForestGen* gen, NyxCamera const& camera, AmxTransform3f const& view);
    // A TIN tile's trees not queued since t dropped (they are built again
    // when it comes near).
    static void dropTrees(TzxTinTile& tile, std::uint32_t t);

    // Which levels a distance from the tile draws: levels 0..full-1 opaque,
    // level `fading` (or -1) with alpha. Nothing beyond far, everything
    // within near.
    static void chooseLevels(double d, double near_d, double far_d, int num_levels, int& full, int& fading,
                             float& alpha);
    // Latitude and longitude of a tree (degrees).
    double treeLat(TzxTree const& t) const { return lat0_ + (lat1_ - lat0_) * t.lat_pos / 65535.0; }
    double treeLon(TzxTree const& t) const { return lon0_ + (lon1_ - lon0_) * t.lon_pos / 65535.0; }
    // The earth-centred ground point under the tile centre, found once.
    AmxPoint3d const& center();
    double cellSize() const;

    std::vector<PolyData> polys_;
    std::vector<TzxTreeLevel> levels_;
    AmxTransform3f transform_;  // local north-east-down at the centre to earth axes
    AmxPoint3d center_ = AmxPoint3d::undef;
    std::unique_ptr<std::uint8_t[]> map_;
    std::uint16_t map_rows_ = 0;
    std::uint16_t map_cols_ = 0;
    double lat0_, lon0_, lat1_, lon1_;
    int elev_stamp_ = -1;
    int elev_level_ = -1;
    TzxForestGen* forest_gen_;
    TzxTinTile* tin_tile_;
    int num_billboards_ = 0;
    int num_models_ = 0;
    // The levels drawn so far in one buffer, built again when their
    // matrices change.
    TzxTreeBatch batch_;
};
