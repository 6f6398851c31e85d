#pragma once
// The TIN data of a terrain file set opened for loading tiles (the .idx
// offsets and the .tin file), and a reader that serves the tiles' requests
// on the calling thread, for tools and tests that need no streaming.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "KbxRef.h"
#include "requests/TzxTileRequests.h"

class TzxTerrain;
class TzxTile;
class TzxTinTile;

class TzxTinFile {
public:
    TzxTinFile() = default;
    ~TzxTinFile();
    TzxTinFile(TzxTinFile const&) = delete;
    TzxTinFile& operator=(TzxTinFile const&) = delete;

    // Opens base.idx and base.tin for a grid of nlat x nlon cells; false (and
    // closed) when either is missing or the index does not fit.
    bool open(std::string const& base, int nlat, int nlon);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // One tile request: the record head when not read yet, then the levels
    // up to level (none for -1). bytes: what the tile's data grew by. False
    // when the record is damaged.
    bool loadTile(TzxTinTile& tile, int level, int& bytes);

    // Bytes of the record of cell i: up to the next record or the file's end.
    long recordSize(std::size_t cell) const;

private:
    FILE* file_ = nullptr;
    std::uint64_t id_ = 0;  // new at every open: names the file to the record copies
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> sorted_;
    long size_ = 0;
};

// Reads the grid file base.grd into the terrain and opens its TIN data when
// there is one. False when the grid cannot be read.
bool tzxOpenTerrainFiles(TzxTerrain& terrain, std::string const& base, TzxTinFile& tin);

// Queues the tiles' requests and serves them when asked, as the terrain
// applies a finished request. It reads no textures: texture requests end
// missing at once.
class TzxLocalReader : public TzxTileRequests {
public:
    explicit TzxLocalReader(TzxTinFile& file) : file_(file) {}
    ~TzxLocalReader() override;

    void addRequest(TzxTinTile* tile, int level) override;
    void addTexRequest(TzxTile* tile) override;
    void cancelTexRequest(TzxTile*) override {}

    // Serves every queued request: tile memory counted, new vertices
    // computed, the tile idle again. Returns the requests served.
    int serve();
    std::size_t pending() const { return pending_.size(); }

private:
    TzxTinFile& file_;
    std::vector<std::pair<KbxRef<TzxTile>, int>> pending_;
};
