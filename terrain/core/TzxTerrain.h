#pragma once
// The terrain data set: the grid of elevation points, the quad tree of tiles
// over it with TIN tiles at the leaves, and the class-wide rendering origin.
// Scene coordinates of everything placed on the earth are taken relative to
// that origin, so that floats keep their precision near the camera.
//
// So far the terrain holds what its tiles read; reading the file set, the
// per-frame work and the ground queries come with the terrain's own code.

#include <cstdint>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "TzxGridFile.h"
#include "TzxHeaderInfo.h"

class NyxScene;
class TzxDataReaderThread;
class TzxTerrainReader;
class TzxTile;
class TzxTinTile;
class TzxTileRequests;

// One grid point: earth-centred position relative to the terrain's origin_,
// and the three values of its grid record.
struct TzxVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float elevation = 0.0f;  // m
    float radius = 0.0f;     // bounding radius of the tile centred here, m
    float error = 0.0f;      // geometric error of that tile, m
};

class TzxTerrain {
public:
    explicit TzxTerrain(NyxScene* scene = nullptr);
    // Stops the background reader first (its requests point at the tiles),
    // then takes the tile tree down from the leaves, since children hold
    // their parents and the root would otherwise outlive the terrain.
    ~TzxTerrain();
    TzxTerrain(TzxTerrain const&) = delete;
    TzxTerrain& operator=(TzxTerrain const&) = delete;

    // Takes the grid from a checked header and its points: spacing, extent,
    // vertex positions, origin, and the TIN table when has_tin. Makes the
    // root tile. False (nothing changed) when the header is refused or the
    // point count does not fit it.
    bool initGrid(Tzx::HeaderInfo const& header, std::vector<Tzx::GridPoint> const& points, bool has_tin);

    double latOf(int index) const { return (index / cols_) * dlat_ + lat_min_; }
    double lonOf(int index) const { return (index % cols_) * dlon_ + lon_min_; }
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

    // Earth-centred point (m) that drawing coordinates are relative to; the
    // simulator moves it with the viewpoint.
    static inline AmxPoint3d curr_origin_{0.0, 0.0, 0.0};
    // Earth-centred camera position of the last refine.
    static inline AmxPoint3d cam_pos_{0.0, 0.0, 0.0};
    // Bytes of tile data held by all terrains, and the budget for it.
    static inline std::int64_t memsize_ = 0;
    static inline std::int64_t max_memsize_ = 30000000;

    NyxScene* scene_;
    KbxRef<TzxTile> root_tile_;
    std::vector<TzxVertex> vertices_;
    std::vector<TzxTinTile*> tin_grid_;  // nlat_ x nlon_, the tiles enter themselves
    // Where tiles queue their data and texture loads; not owned. Without one
    // nothing is loaded.
    TzxTileRequests* reader_ = nullptr;
    // The background reader startReader makes, and the thread serving it.
    KbxRef<TzxTerrainReader> data_reader_;
    KbxRef<TzxDataReaderThread> reader_thread_;

    double tex_half_size_ = 0.0;  // half the tile texture side, texels
    double tex_scale_ = 1.0;      // texture detail factor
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
    bool has_tin_ = false;
    // Set while the terrain takes its tree down: every tile may go then (the
    // reader has stopped before).
    bool closing_ = false;
};
