/*
 * Reads tile levels through the terrain reader, then hands level and byte count to the tile in
 * apply().
 */
#include "requests/TzxTileDataRequest.h"

#include <algorithm>

#include "requests/TzxTerrainReader.h"
#include "tiles/TzxTinTile.h"

TzxTileDataRequest::TzxTileDataRequest(TzxTinTile* tile, int level)
    : TzxPlacedRequest(TILE, tile), tile_(tile), level_(level) {}

void TzxTileDataRequest::process(TzxDataReader* reader) {
    auto* terrain_reader = dynamic_cast<TzxTerrainReader*>(reader);
    int const got = terrain_reader ? terrain_reader->loadTileData(tile_, level_) : -1;
    if (got < 0) {
        status_ = FAILED;
        return;
    }
    // With 3 levels, a request for 5 becomes 2; a head-only request keeps its -1.
    if (level_ >= 0) level_ = std::min(level_, static_cast<int>(tile_->levels_.size()) - 1);
    bytes_ += got;
    status_ = DONE;
}

void TzxTileDataRequest::apply() {
    if (status_ != DONE) return;
    tile_->takeReadLevels(level_, bytes_);
}
