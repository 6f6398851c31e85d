#pragma once
// Where the server's ground lookups go: the scenery's terrain group in the
// program, a stand-in in the tests (a slow one shows what a lookup that
// serves the network on its way may meet).

#include <cstdint>

#include "KbxRef.h"
#include "TzxSearchTriangle.h"

class TzxTerrainGroup;

class VskServerGround {
public:
    virtual ~VskServerGround() = default;
    // Fills tri with the ground at the point; false where there is none.
    virtual bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) = 0;
    // Frees what the terrain no longer needs; bytes held before and after,
    // and the budget.
    virtual void cacheCleanup(std::int64_t& before, std::int64_t& after, std::int64_t& limit) = 0;
};

// The terrain group of a scenery. Each lookup loads the tile at the point
// (all levels near 10 m) and stamps it as used now, so the cache keeps it.
class VskServerTerrainGround : public VskServerGround {
public:
    explicit VskServerTerrainGround(TzxTerrainGroup* group);
    ~VskServerTerrainGround() override;
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) override;
    void cacheCleanup(std::int64_t& before, std::int64_t& after, std::int64_t& limit) override;

private:
    KbxRef<TzxTerrainGroup> group_;
};
