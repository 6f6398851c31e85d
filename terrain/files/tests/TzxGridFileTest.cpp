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

TEST(TzxGridFile, HeaderCountsAreChecked) {
    struct Case {
        Tzx::HeaderInfo h;
        bool ok;
    };
    std::vector<Case> cases = {
        {grid(4, 4, 3), true},         {grid(8, 4, 3), true},   {grid(2, 2, 1), true},
        {grid(0, 4, 3), false},        {grid(-4, 4, 3), false}, {grid(4, 4, 4), false},  // 4 cells do not halve 3 times
        {grid(3, 4, 1), false},        {grid(4, 4, 0), false},  {grid(4, 4, 17), false},
        {grid(65536, 2, 1), false},
    };
    Tzx::HeaderInfo nan = grid(4, 4, 3);
    nan.dlat = std::numeric_limits<double>::quiet_NaN();
    cases.push_back({nan, false});
    Tzx::HeaderInfo neg = grid(4, 4, 3);
    neg.dlon = -0.01;
    cases.push_back({neg, false});
    Tzx::HeaderInfo pole = grid(4, 4, 3);
    pole.lat0 = 89.99;
    cases.push_back({pole, false});
    for (Case const& c : cases)
        EXPECT_EQ(Tzx::checkGridHeader(c.h), c.ok) << c.h.nlat << "x" << c.h.nlon << " L" << c.h.num_levels;
}

TEST(TzxGridFile, GridReadsBackAndMustFitTheFile) {
    Tzx::HeaderInfo const h = grid(2, 4, 2);
    std::vector<Tzx::GridPoint> pts(3 * 5);
    for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {float(i), float(2 * i), float(i) / 4};
    FILE* f = std::tmpfile();
    ASSERT_TRUE(h.write(f));
    long const start = std::ftell(f);
    ASSERT_TRUE(Tzx::writeGrid(f, pts));
    std::fseek(f, start, SEEK_SET);
    std::vector<Tzx::GridPoint> back;
    ASSERT_TRUE(Tzx::readGrid(f, h, back));
    ASSERT_EQ(back.size(), pts.size());
    EXPECT_EQ(back[14].elevation, 14.0f);
    EXPECT_EQ(back[14].radius, 28.0f);
    EXPECT_EQ(back[14].error, 3.5f);

    // A header that claims more rows than the file holds allocates nothing.
    std::fseek(f, start, SEEK_SET);
    back.clear();
    EXPECT_FALSE(Tzx::readGrid(f, grid(4, 4, 2), back));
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
    EXPECT_FALSE(Tzx::readIndex(f, grid(2, 4, 2), 100, back));  // too few entries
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
