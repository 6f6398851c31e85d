#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "TzxGridFile.h"
#include "TzxTinRecord.h"

namespace {

Tzx::HeaderInfo grid(int nlat, int nlon, int levels) {
    Tzx::HeaderInfo h;
    h.lat0 = 44.0;
    h.lon0 = 5.5;
    h.dlat = h.dlon = 0.01;
    h.nlat = nlat;
    h.nlon = nlon;
    h.num_levels = levels;
    return h;
}

// The tree halves the grid from the root down: its leaves are single cells
// only with 2^(levels - 1) cells each way. A header with fewer levels would
// have each leaf's record stretched over several cells, one with more would
// split cells.
TEST(TzxGridFile, HeaderCountsAreChecked) {
    struct Case {
        Tzx::HeaderInfo h;
        bool ok;
    };
    Case const cases[] = {
        {grid(2, 2, 2), true},         {grid(4, 4, 3), true},          {grid(1024, 1024, 11), true},
        {grid(8, 8, 3), false},  // leaves of 2 x 2 cells
        {grid(8, 4, 3), false},  // leaves of 2 x 1 cells
        {grid(4, 8, 4), false},  // leaves of half a cell one way
        {grid(4, 4, 4), false},        {grid(2, 2, 1), false},         {grid(1, 1, 1), false},
        {grid(0, 4, 3), false},        {grid(-4, -4, 3), false},       {grid(4, 4, 0), false},
        {grid(4, 4, 17), false},       {grid(65536, 65536, 17), false}, {grid(3, 3, 2), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Tzx::checkGridHeader(c.h), c.ok) << c.h.nlat << "x" << c.h.nlon << " L" << c.h.num_levels;
}

// Every cell must have an extent that a position can be divided by: the
// origin and spacing finite, the spacing not lost in the origin's rounding,
// and the grid on the globe.
TEST(TzxGridFile, HeaderCoordinatesAreChecked) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    double const tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        char const* what;
        double lat0, lon0, dlat, dlon;
        bool ok;
    };
    Case const cases[] = {
        {"ordinary", 44.0, 5.5, 0.01, 0.01, true},
        {"west and south", -44.0, -179.0, 0.5, 0.5, true},
        {"smallest spacing", 44.0, 5.5, Tzx::min_spacing, Tzx::min_spacing, true},
        {"up to a pole", 86.0, 5.5, 1.0, 1.0, true},
        {"not-a-number spacing", 44.0, 5.5, nan, 0.01, false},
        {"infinite origin", 44.0, inf, 0.01, 0.01, false},
        {"negative spacing", 44.0, 5.5, 0.01, -0.01, false},
        {"zero spacing", 44.0, 5.5, 0.0, 0.01, false},
        {"negative zero spacing", 44.0, 5.5, 0.01, -0.0, false},
        {"denormal spacing", 44.0, 5.5, tiny, 0.01, false},
        {"spacing below the origin's rounding", 44.0, 5.5, 0.01, 1e-300, false},
        {"origin that swallows the spacing", 44.0, 1e300, 0.01, 0.01, false},
        {"spacing just below the smallest", 44.0, 5.5, 0.5 * Tzx::min_spacing, 0.01, false},
        {"beyond a pole", 89.99, 5.5, 0.01, 0.01, false},
        {"longitude beyond a turn", 44.0, 361.0, 0.01, 0.01, false},
        {"wider than a turn", 44.0, 5.5, 0.01, 100.0, false},
    };
    for (Case const& c : cases) {
        Tzx::HeaderInfo h = grid(4, 4, 3);
        h.lat0 = c.lat0;
        h.lon0 = c.lon0;
        h.dlat = c.dlat;
        h.dlon = c.dlon;
        bool const ok = Tzx::checkGridHeader(h);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok) continue;
        // Cells as the tiles compute their extent, the last one included.
        for (int i : {0, 3}) {
            EXPECT_GT((i + 1) * h.dlat + h.lat0 - (i * h.dlat + h.lat0), 0.0) << c.what;
            EXPECT_GT((i + 1) * h.dlon + h.lon0 - (i * h.dlon + h.lon0), 0.0) << c.what;
        }
    }
}

TEST(TzxGridFile, GridReadsBackAndMustFitTheFile) {
    Tzx::HeaderInfo const h = grid(2, 2, 2);
    std::vector<Tzx::GridPoint> pts(3 * 3);
    for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {float(i), float(2 * i), float(i) / 4};
    FILE* f = std::tmpfile();
    ASSERT_TRUE(h.write(f));
    long const start = std::ftell(f);
    ASSERT_TRUE(Tzx::writeGrid(f, pts));
    std::fseek(f, start, SEEK_SET);
    std::vector<Tzx::GridPoint> back;
    ASSERT_TRUE(Tzx::readGrid(f, h, back));
    ASSERT_EQ(back.size(), pts.size());
    EXPECT_EQ(back[8].elevation, 8.0f);
    EXPECT_EQ(back[8].radius, 16.0f);
    EXPECT_EQ(back[8].error, 2.0f);

    // A header that claims more rows than the file holds allocates nothing.
    std::fseek(f, start, SEEK_SET);
    back.clear();
    EXPECT_FALSE(Tzx::readGrid(f, grid(4, 4, 3), back));
    EXPECT_TRUE(back.empty());
    std::fclose(f);
}

TEST(TzxGridFile, IndexSizeAndOffsetsAreChecked) {
    Tzx::HeaderInfo const h = grid(2, 2, 2);
    std::vector<uint32_t> const offs = {0, 10, 20, 30};
    FILE* f = std::tmpfile();
    ASSERT_TRUE(Tzx::writeIndex(f, offs));
    std::vector<uint32_t> back;
    std::rewind(f);
    ASSERT_TRUE(Tzx::readIndex(f, h, 31, back));
    EXPECT_EQ(back, offs);
    std::rewind(f);
    EXPECT_FALSE(Tzx::readIndex(f, h, 30, back));  // offset at the end of the TIN file
    std::rewind(f);
    EXPECT_FALSE(Tzx::readIndex(f, grid(4, 4, 3), 100, back));  // too few entries
    std::fclose(f);
}

// A small tile record: one level over four vertices.
Tzx::TinRecord tinRecord() {
    Tzx::TinRecord r;
    r.level_errors = {12.5f};
    r.lat = {0, 0, 65535, 65535};
    r.lon = {0, 65535, 0, 65535};
    r.height = {100, 110, -5, 32767};
    r.normals = {0, 0, -127, 1, 2, -126, 3, 4, -125, 5, 6, -124};
    auto l = std::make_unique<TzxLevel>(0);
    KbxRef<TzxIndexArray> a = new TzxIndexArray(0, TzxIndexArray::triangle_strip);
    a->indices_ = {2, 0, 3, 1};
    l->inner_strips_.arrays_ = {a};
    r.levels.push_back(std::move(l));
    return r;
}

TEST(TzxTinRecord, ReadsBackWithAndWithoutNormals) {
    for (bool normals : {true, false}) {
        Tzx::TinRecord const r = tinRecord();
        FILE* f = std::tmpfile();
        ASSERT_TRUE(r.write(f, normals));
        long const size = std::ftell(f);
        EXPECT_EQ(size, 1 + 4 + 4 + 24 + (normals ? 4 + 12 : 0) + 2 + (2 + 4 + 8) + 5 * 2 + 4);
        std::rewind(f);
        Tzx::TinRecord b;
        ASSERT_TRUE(b.read(f, normals, size));
        EXPECT_EQ(b.level_errors, r.level_errors);
        EXPECT_EQ(b.height, r.height);
        EXPECT_EQ(b.lon, r.lon);
        EXPECT_EQ(b.normals.size(), normals ? 12u : 0u);
        ASSERT_EQ(b.levels.size(), 1u);
        EXPECT_EQ(b.levels[0]->max_vertex_index_, 3);
        std::fclose(f);
    }
}

TEST(TzxTinRecord, RefusesCountsThatDoNotFit) {
    auto bytesOf = [](Tzx::TinRecord const& r) {
        FILE* f = std::tmpfile();
        r.write(f, true);
        long const n = std::ftell(f);
        std::string s(n, '\0');
        std::rewind(f);
        EXPECT_EQ(std::fread(s.data(), 1, n, f), static_cast<size_t>(n));
        std::fclose(f);
        return s;
    };
    std::string const good = bytesOf(tinRecord());
    auto patched = [&](std::size_t at, std::int32_t value, int width) {
        std::string s = good;
        std::memcpy(s.data() + at, &value, width);
        return s;
    };
    Tzx::TinRecord over = tinRecord();
    over.levels[0]->inner_strips_.arrays_[0]->indices_[0] = 4;  // beyond the 4 vertices
    std::string const cases[] = {
        patched(0, -1, 1),          // negative level count
        patched(5, -1, 4),          // negative vertex count
        patched(5, 70000, 4),       // more vertices than 16-bit indices reach
        patched(5, 1000, 4),        // more vertices than the record holds
        patched(33, 13, 4),         // normal block not 3 bytes per vertex
        bytesOf(over),
        good.substr(0, good.size() - 2),
    };
    for (std::string const& bytes : cases) {
        FILE* f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        Tzx::TinRecord b;
        EXPECT_FALSE(b.read(f, true, static_cast<long>(bytes.size())));
        std::fclose(f);
    }
    // The limit binds even when the file goes on.
    FILE* f = std::tmpfile();
    std::fwrite(good.data(), 1, good.size(), f);
    std::rewind(f);
    Tzx::TinRecord b;
    EXPECT_FALSE(b.read(f, true, 20));
    std::fclose(f);
}

}  // namespace
