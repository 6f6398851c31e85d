// Seeded damage to the TIN records of a builder scenery: whatever the bytes,
// loading never reads out of bounds, a refused record leaves its tile
// inactive, and every triangle a tile answers with lies within its loaded
// vertices.

#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "TileScenery.h"
#include "TzxSearchTriangle.h"

using namespace tiletest;

namespace {

// An unopenable file and a short read both come back as an empty vector, so the caller's single
// check for emptiness covers either.
std::vector<unsigned char> readAll(std::string const& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> d;
    if (!f) return d;
    std::fseek(f, 0, SEEK_END);
    d.resize(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    if (!d.empty() && std::fread(d.data(), 1, d.size(), f) != d.size()) d.clear();
    std::fclose(f);
    return d;
}

// The fatal assertion requires a void return type, and on failure it leaves this helper alone, not
// the test that called it.
void writeAll(std::string const& path, std::vector<unsigned char> const& d) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
}

// One builder scenery supplies the files; each round damages a fresh copy of its TIN bytes, loads
// it into a second scenery and queries the tiles. Damage and query points draw on the same
// generator, so one seed repeats both.
TEST(TzxTinTileRandom, DamagedRecordsNeverReachTheSearch) {
    Kbx::LogLevel const level = Kbx::log.getLogLevel();
    Kbx::log.setLogLevel(Kbx::LOG_FATAL);  // thousands of refusals
    Scenery s;
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    ASSERT_TRUE(s.open(cone, params(8000.0, 3, 3)));
    std::string const tin = s.base() + ".tin";
    std::vector<unsigned char> const good = readAll(tin);
    ASSERT_FALSE(good.empty());
    std::mt19937 rng(vttest::fuzzSeed(3501));
    int const rounds = vttest::fuzzRounds(60);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<unsigned char> bad = good;
        int const hits = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < hits; ++i) {
            std::size_t const at = rng() % bad.size();
            // The three kinds of damage are a random byte, a single flipped bit (0x41 with bit 3
            // flipped becomes 0x49) and the extremes 0xFF or 0x80, which turn up as huge or
            // negative numbers in wider fields.
            switch (rng() % 3) {
                case 0: bad[at] = static_cast<unsigned char>(rng()); break;
                case 1: bad[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
                default: bad[at] = rng() % 2 ? 0xFF : 0x80; break;
            }
        }
        writeAll(tin, bad);
        // A new scenery per round keeps tiles loaded from earlier damage out of this one.
        Scenery r;
        r.terrain_.reader_ = &r.reader_;
        // The grid is good; only the TIN data is damaged.
        std::string const base = s.base();
        ASSERT_TRUE(tzxOpenTerrainFiles(r.terrain_, base, r.tin_));
        r.loadAll();
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (TzxTinTile* t : r.terrain_.tin_grid_) {
            ASSERT_NE(t, nullptr);
            if (t->broken()) {
                ++refused;
                TzxSearchTriangle search(0.0f);
                // The middle of the tile lies inside its bounds, so a false answer here comes from
                // the refusal and not from a point that missed.
                EXPECT_FALSE(t->findTriangle((t->latS() + t->latN()) / 2, (t->lonW() + t->lonE()) / 2, search));
                continue;
            }
            for (int i = 0; i < 20; ++i) {
                TzxSearchTriangle search(0.0f);
                double const lat = t->latS() + u(rng) * (t->latN() - t->latS());
                double const lon = t->lonW() + u(rng) * (t->lonE() - t->lonW());
                // Finding nothing is allowed; the checks below apply to the answers given.
                if (!t->findTriangle(lat, lon, search)) continue;
                EXPECT_LT(search.v0_, t->vertices_->getSize());
                EXPECT_LT(search.v1_, t->vertices_->getSize());
                EXPECT_LT(search.v2_, t->vertices_->getSize());
            }
        }
    }
    writeAll(tin, good);
    Kbx::log.setLogLevel(level);
    // Without at least one refused record the broken-tile branch above would have tested nothing.
    EXPECT_GT(refused, 0);
}

}  // namespace
