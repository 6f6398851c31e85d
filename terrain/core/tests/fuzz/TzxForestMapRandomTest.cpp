// Seeded damage to the forest maps of a builder scenery: changed bytes,
// files cut anywhere and garbage appended. Whatever the bytes, reading the
// maps ends, never reads past them, keeps the tree tiles inside their TIN
// tile and the trees on the tree types there are.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "KbxLogger.h"
#include "TileScenery.h"
#include "forest/TzxForestGen.h"
#include "forest/TzxTreeTile.h"
#include "requests/TzxTerrainReader.h"

using namespace tiletest;

namespace {

// Raster forest south of the centre, a wood with a clearing east of it.
class Woods : public TzxPlaneField {
public:
    Woods() : TzxPlaneField(lat_c, lon_c, 300.0, 0.0, 0.0) {}
    int forestClass(double lat, double) const override { return north(lat) < 0.0 ? 3 : 0; }
    std::vector<TzxForestArea> forestAreas() const override {
        auto square = [&](double half) {
            double const la = lat_c_, lo = lon_c_ + 1500.0 / m_per_deg_lon_;
            double const dla = half / m_per_deg_lat_, dlo = half / m_per_deg_lon_;
            return std::vector<AmxPoint2d>{{lo - dlo, la - dla}, {lo + dlo, la - dla}, {lo + dlo, la + dla}, {lo - dlo, la + dla}};
        };
        TzxForestArea wood;
        wood.code = 1;
        wood.rings = {square(1000.0), square(300.0)};
        return {wood};
    }
};

// The Woods scenery, the cell with both kinds of map, and a reader with a
// forest generator of four models on it. The log is quiet (thousands of
// refusals) and back at its level after each test, whatever failed.
class TzxForestMapRandom : public ::testing::Test {
protected:
    void SetUp() override {
        Kbx::log.setLogLevel(Kbx::LOG_FATAL);
        TzxBuildParams p = params(8000.0, 2, 2);
        p.forest_raster = 8;
        ASSERT_TRUE(s_.open(Woods(), p));
        s_.loadAll();
        tile_ = s_.terrain_.tinTile(0, 1);
        ASSERT_TRUE(tile_);
        dir_ = s_.dir_ + "/forest/";
        gen_.forest_dir_ = dir_;
        gen_.models_.resize(4);
        reader_ = new TzxTerrainReader(&s_.terrain_);
        reader_->forest_gen_ = &gen_;
    }
    void TearDown() override {
        if (reader_) reader_->close();
        Kbx::log.setLogLevel(level_);
    }

    Kbx::LogLevel const level_ = Kbx::log.getLogLevel();
    Scenery s_;
    TzxTinTile* tile_ = nullptr;
    std::string dir_;
    TzxForestGen gen_{nullptr};
    KbxRef<TzxTerrainReader> reader_;
};

}  // namespace

TEST_F(TzxForestMapRandom, DamagedMapsNeverLeaveTheTile) {
    std::string const pmap = dir_ + "trees000001.pmap", map = dir_ + "trees000001.map";
    std::string const good_p = vttest::readFile(pmap), good_m = vttest::readFile(map);
    ASSERT_FALSE(good_p.empty());
    ASSERT_FALSE(good_m.empty());

    gen_.spread_distance_ = 100.0;
    gen_.classes_.push_back({-1, {0, 1, 2, 3}, {0.25, 0.25, 0.25, 0.25}});

    // Whole, the maps give tree tiles from both files, with trees.
    ASSERT_TRUE(reader_->loadForestData(tile_));
    reader_->buildTrees(tile_);
    ASSERT_GE(tile_->tree_tiles_.size(), 2u);
    ASSERT_FALSE(tile_->tree_tiles_[0]->polys_.empty());
    ASSERT_FALSE(tile_->tree_tiles_[0]->levels_[0].trees.empty());

    std::mt19937 rng(vttest::fuzzSeed(3907));
    int const rounds = vttest::fuzzRounds(150);
    for (int round = 0; round < rounds; ++round) {
        for (auto [path, good] : {std::pair{pmap, good_p}, std::pair{map, good_m}}) {
            std::string bad = good;
            switch (rng() % 4) {
                case 0: bad.resize(rng() % bad.size()); break;
                case 1:
                    for (int i = 0; i < 8; ++i) bad.push_back(static_cast<char>(rng()));
                    break;
                default: {
                    int const hits = 1 + static_cast<int>(rng() % 8);
                    for (int i = 0; i < hits; ++i) {
                        std::size_t const at = rng() % bad.size();
                        bad[at] = static_cast<char>(rng() % 2 ? rng() : 0xFF);
                    }
                }
            }
            ASSERT_TRUE(vttest::writeFile(path, bad));
        }
        srandom(round);
        ASSERT_TRUE(reader_->loadForestData(tile_));
        ASSERT_TRUE(reader_->buildTrees(tile_));
        ASSERT_LE(tile_->tree_tiles_.size(), 8u);
        for (KbxRef<TzxTreeTile> const& tt : tile_->tree_tiles_) {
            EXPECT_GE(tt->lat0_, tile_->latS() - 1e-9);
            EXPECT_LE(tt->lat1_, tile_->latN() + 1e-9);
            EXPECT_GE(tt->lon0_, tile_->lonW() - 1e-9);
            EXPECT_LE(tt->lon1_, tile_->lonE() + 1e-9);
            EXPECT_EQ(tt->map_ != nullptr, tt->map_rows_ > 0 && tt->map_cols_ > 0);
            EXPECT_LE(std::size_t(tt->map_rows_) * tt->map_cols_, good_m.size() + 8);
            for (TzxTreeLevel const& l : tt->levels_)
                for (TzxTree const& t : l.trees) EXPECT_LT(t.model, gen_.models_.size());
        }
    }
}

// Each map of a builder scenery with a huge count written over each of its
// bytes in turn: raster sizes, polygon and ring counts, point counts. Reading
// none of them costs more than a small budget.
TEST_F(TzxForestMapRandom, HugeCountsAnywhereCostLittle) {
    for (char const* name : {"trees000001.map", "trees000001.pmap"}) {
        std::string const path = dir_ + name;
        std::string const good = vttest::readFile(path);
        ASSERT_FALSE(good.empty()) << name;
        ASSERT_LT(good.size(), 1024u) << name;
        vttest::Costliest const worst = vttest::costliestHugeCount(good, [&](std::string const& bytes) {
            if (vttest::writeFile(path, bytes)) reader_->loadForestData(tile_);
        });
        EXPECT_LE(worst.total, 16u << 20) << name << ": a count of " << worst.value << " at byte " << worst.offset;
        ASSERT_TRUE(vttest::writeFile(path, good));
    }
}
