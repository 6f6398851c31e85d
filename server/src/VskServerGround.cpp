/*
 * Answers terrain queries from a TzxTerrainGroup and trims its tile caches; without a group a
 * search finds nothing and a cleanup reports the counters unchanged.
 */
#include "VskServerGround.h"

#include <mutex>

#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "tiles/TzxTinTile.h"

VskServerTerrainGround::VskServerTerrainGround(TzxTerrainGroup* group) : group_(group) {}

VskServerTerrainGround::~VskServerTerrainGround() = default;

bool VskServerTerrainGround::findTriangle(double lat, double lon, TzxSearchTriangle& tri) {
    TzxTinTile* tile = group_ ? group_->prefetchTile(lat, lon, 10.0, 0) : nullptr;
    if (!tile) return false;
    {
        // The lock covers the time stamp alone and is released before the search.
        std::lock_guard<KbxMutex> lock(tile->mutex_);
        tile->access_time_ = Tzx::now();
    }
    return tile->findTriangle(lat, lon, tri);
}

void VskServerTerrainGround::cacheCleanup(std::int64_t& before, std::int64_t& after, std::int64_t& limit) {
    before = TzxTerrain::memsize_;
    if (group_)
        for (auto& t : group_->terrains_) t->cacheCleanup();
    // Read again after the cleanup, so before minus after is what was freed.
    after = TzxTerrain::memsize_;
    limit = TzxTerrain::max_memsize_;
}
