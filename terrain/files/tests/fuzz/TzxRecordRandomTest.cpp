// Damaged terrain records for every reader: valid records from our writers
// with bits flipped, counts overwritten with extreme values, pieces cut out or
// inserted, and truncated. Whatever the bytes, a read ends, and what it
// accepts is consistent: arrays as long as their counts, indices inside the
// vertices. A fixed seed and a fixed number of rounds.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "KbxLogger.h"
#include "TestSupport.h"
#include "TzxGridFile.h"
#include "TzxHeaderInfo.h"
#include "TzxLevel.h"
#include "TzxTinRecord.h"

namespace {

// Captures what a writer produces. The length comes from the stream position, so the callback must
// leave the stream at the end of its output.
std::string bytesOf(std::function<void(FILE*)> const& write) {
    FILE* f = std::tmpfile();
    write(f);
    long const n = std::ftell(f);
    std::string s(static_cast<std::size_t>(n), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
    std::fclose(f);
    return s;
}

// The caller closes the returned stream, which starts at the first byte.
FILE* fileWith(std::string const& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Works on its own copy, so the valid record can be reused each round. The generator is passed by
// reference: it moves on between calls, and the same seed repeats the same sequence of damage.
std::string damage(std::string s, std::mt19937& gen) {
    // Yields 0 to n - 1. Zero is handled apart because n - 1 would wrap around to a huge upper
    // bound.
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::uniform_int_distribution<std::size_t>(0, n - 1)(gen); };
    int const edits = std::uniform_int_distribution<int>(1, 4)(gen);
    // An edit can empty the string, and the later ones need at least one byte to work on.
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (std::uniform_int_distribution<int>(0, 4)(gen)) {
            case 0:
                s[pick(s.size())] ^= static_cast<char>(1 << pick(8));
                break;
            case 1: {  // a count-sized field set to an extreme value
                static std::int32_t const extremes[] = {0, -1, -32768, 32767, 65535, 0x7fffffff, INT32_MIN, 127, -128};
                std::int32_t const v = extremes[pick(std::size(extremes))];
                // The width is 1, 2 or 4 bytes, to hit counts of different sizes. The first bytes
                // of v are used: 65535 at width 2 writes ff ff, which a signed 16-bit count reads
                // as -1.
                int const width = 1 << pick(3);
                std::size_t const at = pick(s.size());
                // Near the end, the width is cut to the bytes that are left, so the string never
                // grows here.
                std::memcpy(s.data() + at, &v, std::min<std::size_t>(width, s.size() - at));
                break;
            }
            case 2:
                // Removes 1 to 16 bytes; erase stops at the end of the string by itself.
                s.erase(pick(s.size()), 1 + pick(16));
                break;
            case 3:
                // Inserts 1 to 8 copies of one byte, which shifts all later fields and often
                // breaks their alignment.
                s.insert(pick(s.size()), std::string(1 + pick(8), static_cast<char>(pick(256))));
                break;
            default:
                // The new size is always below the old one, so this truncates, possibly to
                // nothing.
                s.resize(pick(s.size()));
                break;
        }
    }
    return s;
}

KbxRef<TzxIndexArray> array(std::uint32_t mode, std::vector<std::uint16_t> idx) {
    KbxRef<TzxIndexArray> a = new TzxIndexArray(0, mode);
    a->indices_ = std::move(idx);
    return a;
}

// Builds a valid level that leaves some collections empty, so that damage also lands on zero group
// counts. Two south variants and one west variant make the two leading counts differ.
std::unique_ptr<TzxLevel> sampleLevel(int level, int verts) {
    auto l = std::make_unique<TzxLevel>(level);
    // The modulo keeps each index below the vertex count, whatever count the caller chooses. With
    // 12 or 40 vertices nothing wraps, as the indices end at 9.
    auto v = [verts](int i) { return static_cast<std::uint16_t>(i % verts); };
    l->inner_strips_.arrays_ = {array(TzxIndexArray::triangle_strip, {v(0), v(1), v(2), v(3), v(4)}),
                                array(TzxIndexArray::triangle_fan, {v(5), v(6), v(7), v(8)})};
    l->south_edges_.resize(2);
    l->west_edges_.resize(1);
    for (auto& c : l->south_edges_) c.arrays_ = {array(TzxIndexArray::triangles, {v(1), v(2), v(3)})};
    l->west_edges_[0].arrays_ = {array(TzxIndexArray::triangles, {v(3), v(2), v(9)})};
    l->north_edge_[1].arrays_ = {array(TzxIndexArray::triangles, {v(4), v(5), v(6)})};
    l->east_edge_[0].arrays_ = {array(TzxIndexArray::triangle_strip, {v(6), v(7), v(8), v(9)})};
    return l;
}

Tzx::TinRecord sampleRecord() {
    Tzx::TinRecord r;
    int const verts = 12;
    for (int i = 0; i < verts; ++i) {
        // Twelve steps of 5000 end at 55000, which still fits 16 bits; the longitudes run down
        // from 65535 to 10535.
        r.lat.push_back(static_cast<std::uint16_t>(i * 5000));
        r.lon.push_back(static_cast<std::uint16_t>(65535 - i * 5000));
        r.height.push_back(static_cast<std::int16_t>(100 + i));
        // Three signed bytes per vertex; the reader is later held to the same ratio.
        r.normals.insert(r.normals.end(), {0, 0, -127});
    }
    for (int l = 0; l < 3; ++l) {
        // Each level gets exactly one error value, here 10, 5 and about 3.3, because the two lists
        // must have equal length.
        r.level_errors.push_back(10.0f / (l + 1));
        r.levels.push_back(sampleLevel(l, verts));
    }
    return r;
}

// Tests what an accepted collection promises: a known mode in each array and no index above the
// recorded maximum. Null slots are legal and skipped.
void checkColl(TzxTriStripColl const& c) {
    for (auto const& a : c.arrays_)
        if (a) {
            EXPECT_TRUE(a->mode_ == TzxIndexArray::triangles || a->mode_ == TzxIndexArray::triangle_strip ||
                        a->mode_ == TzxIndexArray::triangle_fan);
            for (std::uint16_t i : a->indices_) EXPECT_LE(i, a->max_index_);
        }
}

class TzxRecordRandom : public ::testing::Test {
protected:
    // Most rounds feed in damaged input, and the messages about it would bury the test output.
    // TearDown sets the level to LOG_INFO, whatever it was before.
    void SetUp() override { Kbx::log.setLogLevel(Kbx::LOG_FATAL); }
    void TearDown() override { Kbx::log.setLogLevel(Kbx::LOG_INFO); }
};

TEST_F(TzxRecordRandom, DamagedHeadersAndGrids) {
    Tzx::HeaderInfo h;
    h.lat0 = 44.0;
    h.lon0 = 5.5;
    h.dlat = h.dlon = 0.01;
    // Three levels fit a grid of 4 by 4 cells, as 1 << (3 - 1) is 4, and such a grid has 5 by 5 =
    // 25 points.
    h.nlat = h.nlon = 4;
    h.num_levels = 3;
    h.text1 = "abc";
    std::vector<Tzx::GridPoint> pts(25, Tzx::GridPoint{500.0f, 100.0f, 3.0f});
    std::string const good = bytesOf([&](FILE* f) {
        h.write(f);
        Tzx::writeGrid(f, pts);
    });
    // Coordinates and spacings a damaged header may carry: ones that leave
    // the cells no extent a position can be divided by among them.
    double const extremes[] = {0.0,     -0.0,    std::numeric_limits<double>::denorm_min(),
                               1e-300,  1e-12,   std::numeric_limits<double>::quiet_NaN(),
                               -1.0,    1e300,   std::numeric_limits<double>::infinity(),
                               0.01,    44.0,    Tzx::min_spacing};
    std::mt19937 gen(vttest::fuzzSeed(104));
    int const rounds = vttest::fuzzRounds(3000);
    // Refused headers also report on stderr directly, past the log level, so the stream is
    // captured for the whole loop.
    vttest::StderrCapture quiet;
    for (int r = 0; r < rounds; ++r) {
        std::string bytes = good;
        // Random edits rarely produce a meaningful double, so half of the rounds get an extreme
        // one placed on purpose.
        if (gen() % 2) {
            double const v = extremes[gen() % std::size(extremes)];
            std::memcpy(bytes.data() + 8 + 8 * (gen() % 4), &v, 8);  // lat0, lon0, dlat or dlon
        }
        // A quarter of the rounds skip the random damage, so that an extreme value can reach the
        // checks in an otherwise intact file.
        FILE* f = fileWith(gen() % 4 ? damage(bytes, gen) : bytes);
        Tzx::HeaderInfo back;
        if (back.read(f)) {
            std::vector<Tzx::GridPoint> grid;
            // A header may pass on its own and still not fit a grid; the promises below hold only
            // once both reads succeed.
            if (Tzx::readGrid(f, back, grid)) {
                EXPECT_EQ(grid.size(), std::size_t(back.nlat + 1) * std::size_t(back.nlon + 1));
                // The leaves are single cells, and each has an extent that
                // the tiles can divide a position by (as they quantise it).
                EXPECT_EQ(back.nlat, 1 << (back.num_levels - 1));
                EXPECT_EQ(back.nlon, 1 << (back.num_levels - 1));
                // The first and last cells are tested because rounding depends on the distance
                // from the origin.
                for (int i : {0, back.nlat - 1}) {
                    // The extent is the difference of two computed edges, not the spacing itself.
                    // At an origin of 44 a spacing of 1e-300 is lost in the addition, both edges
                    // coincide and the extent is 0.
                    double const extent = (i + 1) * back.dlat + back.lat0 - (i * back.dlat + back.lat0);
                    // The second condition catches extents that are positive but too small: 65535
                    // divided by the smallest denormal overflows to infinity.
                    EXPECT_TRUE(extent > 0.0 && std::isfinite(65535.0 / extent)) << extent;
                }
                for (int i : {0, back.nlon - 1}) {
                    double const extent = (i + 1) * back.dlon + back.lon0 - (i * back.dlon + back.lon0);
                    EXPECT_TRUE(extent > 0.0 && std::isfinite(65535.0 / extent)) << extent;
                }
            }
        }
        std::fclose(f);
    }
}

TEST_F(TzxRecordRandom, DamagedIndexFiles) {
    Tzx::HeaderInfo h;
    h.dlat = h.dlon = 0.01;
    h.nlat = h.nlon = 4;
    h.num_levels = 3;
    // Sixteen offsets match the 4 by 4 cells of the header, which itself stays undamaged in this
    // test.
    std::vector<std::uint32_t> offs(16);
    for (int i = 0; i < 16; ++i) offs[i] = static_cast<std::uint32_t>(i * 100);
    std::string const good = bytesOf([&](FILE* f) { Tzx::writeIndex(f, offs); });
    std::mt19937 gen(vttest::fuzzSeed(105));
    for (int r = 0, n = vttest::fuzzRounds(2000); r < n; ++r) {
        FILE* f = fileWith(damage(good, gen));
        std::vector<std::uint32_t> back;
        // 1600 is the limit for offsets. The valid ones end at 1500, so a flipped high bit easily
        // exceeds it.
        if (Tzx::readIndex(f, h, 1600, back)) {
            // A count in the file that disagrees with the header must lead to refusal, never to a
            // shorter or longer index.
            EXPECT_EQ(back.size(), 16u);
            for (std::uint32_t o : back) EXPECT_LT(o, 1600u);
        }
        std::fclose(f);
    }
}

TEST_F(TzxRecordRandom, DamagedLevelsInBothModes) {
    std::string const good = bytesOf([](FILE* f) { sampleLevel(1, 40)->save(f); });
    // The generator is shared by both modes, so the second one sees different damage rather than a
    // repeat.
    std::mt19937 gen(vttest::fuzzSeed(107));
    for (bool lists : {false, true}) {
        Tzx::use_triangle_lists = lists;
        for (int r = 0, n = vttest::fuzzRounds(3000); r < n; ++r) {
            std::string const bytes = damage(good, gen);
            FILE* f = fileWith(bytes);
            TzxLevel l(1);
            int const got = l.load(f);
            // A negative result means refusal, after which the content of the level is not
            // examined.
            if (got >= 0) {
                // A strip of n indices becomes 3 * (n - 2) list indices: 10 indices in 20 bytes
                // turn into 24 in 48 bytes, still below three times the input.
                EXPECT_LE(got, static_cast<int>(bytes.size()) * 3);  // lists may repeat strip corners
                checkColl(l.inner_strips_);
                checkColl(l.hidden_strips_);
                for (auto const& c : l.south_edges_) checkColl(c);
                for (auto const& c : l.west_edges_) checkColl(c);
            }
            std::fclose(f);
        }
    }
    // The flag is global and must not stay on for later tests.
    Tzx::use_triangle_lists = false;
}

TEST_F(TzxRecordRandom, DamagedTinRecords) {
    Tzx::TinRecord const rec = sampleRecord();
    std::mt19937 gen(vttest::fuzzSeed(109));
    // Whether normals are present is told to the reader, so writing and reading must use the same
    // flag.
    for (bool normals : {true, false}) {
        std::string const good = bytesOf([&](FILE* f) { rec.write(f, normals); });
        for (int r = 0, n = vttest::fuzzRounds(3000); r < n; ++r) {
            std::string const bytes = damage(good, gen);
            FILE* f = fileWith(bytes);
            Tzx::TinRecord back;
            // The reader also gets the size of the damaged bytes, not that of the valid record.
            if (back.read(f, normals, static_cast<long>(bytes.size()))) {
                std::size_t const verts = back.lat.size();
                EXPECT_EQ(back.lon.size(), verts);
                EXPECT_EQ(back.height.size(), verts);
                // Normals are either absent altogether or complete with three values per vertex.
                EXPECT_TRUE(back.normals.empty() || back.normals.size() == 3 * verts);
                EXPECT_EQ(back.levels.size(), back.level_errors.size());
                for (auto const& l : back.levels) {
                    // The cast keeps the comparison signed. A level without indices has a maximum
                    // of -32767, which as an unsigned number would look huge and fail.
                    EXPECT_LT(l->max_vertex_index_, static_cast<int>(verts));
                    for (auto const* c : {&l->inner_strips_, &l->hidden_strips_, &l->north_edge_[0],
                                          &l->north_edge_[1], &l->east_edge_[0], &l->east_edge_[1]})
                        for (auto const& a : c->arrays_) {
                            // Null slots and empty arrays have no largest index to compare.
                            if (a && !a->indices_.empty()) {
                                EXPECT_LT(a->max_index_, static_cast<int>(verts));
                            }
                        }
                }
            }
            std::fclose(f);
        }
    }
}

TEST_F(TzxRecordRandom, RandomStringRecords) {
    std::mt19937 gen(vttest::fuzzSeed(111));
    for (int r = 0, n = vttest::fuzzRounds(2000); r < n; ++r) {
        std::string bytes(std::uniform_int_distribution<int>(0, 40)(gen), '\0');
        // About a quarter of the bytes are zero, so terminators turn up at odd and even places,
        // several times or not at all. The letter changes from round to round.
        for (char& c : bytes) c = static_cast<char>(std::uniform_int_distribution<int>(0, 3)(gen) == 0 ? 0 : 'a' + r % 26);
        FILE* f = fileWith(bytes);
        std::string s;
        // Reading succeeds for any bytes, even for an empty file, because the end of the file also
        // ends a string.
        EXPECT_TRUE(Tzx::readString(s, f));
        EXPECT_LE(s.size(), bytes.size());
        EXPECT_EQ(s.find('\0'), std::string::npos);
        std::fclose(f);
    }
}

// Records under 1 KB with a huge count written over each of their bytes in
// turn: grid sizes, tile counts, vertex, level, group and index counts.
// Wherever a count is taken, a record announces a huge content there; none
// may cost more than a small budget.
TEST_F(TzxRecordRandom, HugeCountsAnywhereCostLittle) {
    Tzx::HeaderInfo h;
    h.dlat = h.dlon = 0.01;
    h.nlat = h.nlon = 4;
    h.num_levels = 3;
    h.text1 = "abc";
    std::vector<Tzx::GridPoint> const pts(25, Tzx::GridPoint{500.0f, 100.0f, 3.0f});
    std::vector<std::uint32_t> offs(16);
    for (int i = 0; i < 16; ++i) offs[i] = static_cast<std::uint32_t>(i * 10);
    Tzx::TinRecord const rec = sampleRecord();
    // Pairs a valid record with the reader for it. The size is passed to each reader, but only the
    // TIN record needs it.
    struct Family {
        char const* what;
        std::string bytes;
        std::function<void(FILE*, long)> read;
    };
    // The index family allows offsets up to 1 << 30, so that the limit does not turn records away
    // early. Its reader refers to h, which therefore has to outlive the list.
    std::vector<Family> const families = {
        {"header and grid",
         bytesOf([&](FILE* f) {
             h.write(f);
             Tzx::writeGrid(f, pts);
         }),
         [](FILE* f, long) {
             Tzx::HeaderInfo back;
             std::vector<Tzx::GridPoint> grid;
             if (back.read(f)) Tzx::readGrid(f, back, grid);
         }},
        {"index", bytesOf([&](FILE* f) { Tzx::writeIndex(f, offs); }),
         [&](FILE* f, long) {
             std::vector<std::uint32_t> back;
             Tzx::readIndex(f, h, 1 << 30, back);
         }},
        {"TIN record", bytesOf([&](FILE* f) { rec.write(f, true); }),
         [](FILE* f, long size) {
             Tzx::TinRecord back;
             back.read(f, true, size);
         }},
    };
    for (bool lists : {false, true}) {
        Tzx::use_triangle_lists = lists;
        for (Family const& family : families) {
            // A small input makes the budget meaningful: what is spent beyond it can only come
            // from believing a count.
            ASSERT_LT(family.bytes.size(), 1024u) << family.what;
            // The callback runs once for each altered copy and ignores whether the read succeeded,
            // since only the cost matters here. The result describes the most expensive copy.
            vttest::Costliest const worst = vttest::costliestHugeCount(family.bytes, [&](std::string const& bytes) {
                FILE* f = fileWith(bytes);
                family.read(f, static_cast<long>(bytes.size()));
                std::fclose(f);
            });
            // The budget of 16u << 20 is 16777216, or 16384 times the 1024 bytes that a record
            // must stay below.
            EXPECT_LE(worst.total, 16u << 20)
                << family.what << ": a count of " << worst.value << " at byte " << worst.offset;
        }
    }
    Tzx::use_triangle_lists = false;
}

}  // namespace
