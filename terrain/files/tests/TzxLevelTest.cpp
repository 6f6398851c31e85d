/*
 * Checks the triangle part of terrain levels, from single index arrays through triangle-data
 * records to whole level records. Records are assembled as 16-bit words, put in a temporary file
 * and passed to readTriangleData, or a TzxLevel is saved and loaded again. The global
 * Tzx::use_triangle_lists decides whether groups stay as stored or are merged into one triangle
 * list. Since that flag outlives a test, each test that changes it sets it back to false, which
 * the strip-mode tests rely on.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TzxLevel.h"

namespace {

// Types 1, 2 and 3 stand for strip, fan and separate triangles; other values are passed only to
// provoke a failure.
struct Group {
    int16_t type;
    std::vector<uint16_t> idx;
};

// One triangle-data record as bytes: group count, then per group n, type
// and the indices.
std::vector<int16_t> record(std::vector<Group> const& groups) {
    std::vector<int16_t> w = {static_cast<int16_t>(groups.size())};
    for (Group const& g : groups) {
        w.push_back(static_cast<int16_t>(g.idx.size()));
        w.push_back(g.type);
        // The cast keeps the bit pattern, so an index above 32767 is still stored as the same two
        // bytes.
        for (uint16_t i : g.idx) w.push_back(static_cast<int16_t>(i));
    }
    return w;
}

FILE* fileWith(std::vector<int16_t> const& words) {
    FILE* f = std::tmpfile();
    std::fwrite(words.data(), 2, words.size(), f);
    std::rewind(f);
    return f;
}

// Switches list mode on for one scope. The destructor also runs when an ASSERT leaves the test
// early, so the flag cannot leak into later tests.
struct ListMode {
    ListMode() { Tzx::use_triangle_lists = true; }
    ~ListMode() { Tzx::use_triangle_lists = false; }
};

TEST(TzxIndexArray, MinMaxWidensWithoutReset) {
    TzxIndexArray a(3, TzxIndexArray::triangle_strip);
    a.indices_ = {7, 3, 9};
    a.calcMinMax();
    EXPECT_EQ(a.min_index_, 3);
    EXPECT_EQ(a.max_index_, 9);
    // Appending 1 lowers the minimum from 3 to 1 on the next call, while the maximum stays 9.
    a.indices_.push_back(1);
    a.calcMinMax();
    EXPECT_EQ(a.min_index_, 1);
    EXPECT_EQ(a.max_index_, 9);
}

TEST(TzxTriangleData, StripModeKeepsGroupsAndEmptySlots) {
    FILE* f = fileWith(record({{1, {0, 1, 2, 3}}, {2, {}}, {3, {4, 5, 6}}, {2, {9, 8, 7}}}));
    TzxTriStripColl c;
    // The result counts index bytes only: 10 indices give 20, without the group count or the group
    // headers.
    EXPECT_EQ(readTriangleData(f, c), 2 * (4 + 3 + 3));
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c.arrays_[0]->mode_, TzxIndexArray::triangle_strip);
    // A group without indices becomes a null slot instead of vanishing, so later groups keep their
    // positions and users must test a slot before following it.
    EXPECT_FALSE(c.arrays_[1].valid());
    EXPECT_EQ(c.arrays_[2]->mode_, TzxIndexArray::triangles);
    EXPECT_EQ(c.arrays_[3]->mode_, TzxIndexArray::triangle_fan);
    // Nobody calls calcMinMax here, so the reader itself must have set the range.
    EXPECT_EQ(c.arrays_[3]->min_index_, 7);
    EXPECT_EQ(c.arrays_[3]->max_index_, 9);
    std::fclose(f);
}

TEST(TzxTriangleData, NoGroupsLeaveTheCollectionAsItWas) {
    for (bool lists : {false, true}) {
        Tzx::use_triangle_lists = lists;
        FILE* f = fileWith({0});
        // The collection starts with content, to show that a record with zero groups does not
        // clear it.
        TzxTriStripColl c(1);
        c.arrays_[0] = new TzxIndexArray(3, TzxIndexArray::triangles);
        EXPECT_EQ(readTriangleData(f, c), 0);
        EXPECT_EQ(c.size(), 1);
        EXPECT_EQ(c.arrays_[0]->getSize(), 3);
        std::fclose(f);
    }
    Tzx::use_triangle_lists = false;
}

TEST(TzxTriangleData, ListModeConvertsStripsFansAndLists) {
    // Strips swap corners in every second triangle to keep the winding: 0 1 2 3 gives 0 1 2 and 2
    // 1 3. Fans repeat their first corner: 0 1 2 and 0 2 3.
    ListMode lists;
    struct Case {
        std::vector<Group> groups;
        std::vector<uint16_t> triangles;
    } const cases[] = {
        {{{1, {0, 1, 2, 3}}}, {0, 1, 2, 2, 1, 3}},
        {{{2, {0, 1, 2, 3}}}, {0, 1, 2, 0, 2, 3}},
        {{{1, {0, 1, 1, 2}}}, {}},                              // degenerate strip
        {{{3, {0, 1, 2, 3, 4}}}, {0, 1, 2}},                    // trailing part dropped
        {{{3, {5, 5, 6}}, {1, {7, 8, 9}}}, {7, 8, 9}},          // repeated corner dropped
        {{{2, {4, 5, 6}}, {3, {1, 2, 3}}}, {4, 5, 6, 1, 2, 3}}, // one merged list
    };
    for (Case const& c : cases) {
        FILE* f = fileWith(record(c.groups));
        TzxTriStripColl coll;
        int const bytes = readTriangleData(f, coll);
        // The result counts the converted indices, not those in the file: a strip of 4 indices is
        // 8 bytes on disk but yields 6 indices, so 12.
        EXPECT_EQ(bytes, static_cast<int>(c.triangles.size()) * 2);
        if (c.triangles.empty()) {
            EXPECT_EQ(coll.size(), 0) << "a record without triangles keeps the old content";
        } else {
            ASSERT_EQ(coll.size(), 1);
            EXPECT_EQ(coll.arrays_[0]->mode_, TzxIndexArray::triangles);
            EXPECT_EQ(coll.arrays_[0]->indices_, c.triangles);
        }
        std::fclose(f);
    }
}

TEST(TzxTriangleData, DamagedGroupsFailTheRecord) {
    // Both modes must report damage alike, although they store good groups differently.
    for (bool lists : {false, true}) {
        Tzx::use_triangle_lists = lists;
        std::vector<std::vector<int16_t>> const bad = {
            record({{1, {0, 1, 2}}, {4, {1, 2, 3}}}),  // illegal type
            record({{0, {0, 1, 2}}}),                  // illegal type 0
            {1, -3, 1, 0, 1, 2},                       // negative index count
            {-2},                                      // negative group count
            {2, 3, 1, 0, 1, 2},                        // cut short
        };
        for (auto const& words : bad) {
            FILE* f = fileWith(words);
            TzxTriStripColl c;
            EXPECT_EQ(readTriangleData(f, c), -1) << "lists " << lists << ", first word " << words[0];
            // In the first case a good group precedes the illegal one, and it must not be left
            // behind in the collection.
            EXPECT_EQ(c.size(), 0);
            std::fclose(f);
        }
    }
    Tzx::use_triangle_lists = false;
}

KbxRef<TzxIndexArray> array(std::uint32_t mode, std::vector<uint16_t> idx) {
    // The indices are set past the constructor, so minimum and maximum are not computed here.
    KbxRef<TzxIndexArray> a = new TzxIndexArray(0, mode);
    a->indices_ = std::move(idx);
    return a;
}

TEST(TzxLevelRecord, WrittenAndReadBackInStripMode) {
    TzxLevel l(2);
    // The level mixes filled, empty and absent parts: two inner groups, three south variants, no
    // west variants, and one null slot in the east.
    l.inner_strips_.arrays_ = {array(TzxIndexArray::triangle_strip, {0, 1, 2, 3, 4}),
                               array(TzxIndexArray::triangle_fan, {5, 6, 7})};
    l.south_edges_.resize(3);
    for (int k = 0; k < 3; ++k)
        l.south_edges_[k].arrays_ = {array(TzxIndexArray::triangles, {uint16_t(10 + k), 11, 12})};
    l.north_edge_[1].arrays_ = {array(TzxIndexArray::triangles, {1, 40, 2})};
    l.east_edge_[1].resize(1);  // an empty slot
    FILE* f = std::tmpfile();
    // save returns the largest vertex index of the level, which sits in the north edge here.
    EXPECT_EQ(l.save(f), 40);
    long const size = std::ftell(f);
    // na, nb, then 2 + 3 + 0 + 4 records and the 4-byte maximum.
    // In 16-bit words: inner (G, two groups), hidden, three south variants,
    // north 0 and 1, east 0 and 1 (one empty group).
    long const words = (1 + 2 + 5 + 2 + 3) + 1 + 3 * (1 + 2 + 3) + 1 + (1 + 2 + 3) + 1 + (1 + 2);
    // The words add up to 13 + 1 + 18 + 1 + 6 + 1 + 3 = 43, so the record has 2 + 86 + 4 = 92
    // bytes.
    EXPECT_EQ(size, 2 + 2 * words + 4);
    std::rewind(f);
    TzxLevel r(2);
    // This is also 40, but by coincidence: load returns the bytes of the 20 indices, not the
    // largest index.
    EXPECT_EQ(r.load(f), 2 * (5 + 3 + 9 + 3));
    // load must consume the whole record, including the trailing maximum, or the next record would
    // start at the wrong place.
    EXPECT_EQ(std::ftell(f), size);
    EXPECT_EQ(r.max_vertex_index_, 40);
    ASSERT_EQ(r.inner_strips_.size(), 2);
    EXPECT_EQ(r.inner_strips_.arrays_[1]->mode_, TzxIndexArray::triangle_fan);
    EXPECT_EQ(r.inner_strips_.arrays_[0]->indices_, l.inner_strips_.arrays_[0]->indices_);
    ASSERT_EQ(r.south_edges_.size(), 3u);
    EXPECT_TRUE(r.west_edges_.empty());
    EXPECT_EQ(r.south_edges_[2].arrays_[0]->indices_[0], 12);
    EXPECT_EQ(r.north_edge_[0].size(), 0);
    EXPECT_EQ(r.north_edge_[1].arrays_[0]->max_index_, 40);
    ASSERT_EQ(r.east_edge_[1].size(), 1);
    EXPECT_FALSE(r.east_edge_[1].arrays_[0].valid());
    std::fclose(f);
}

TEST(TzxLevelRecord, EmptyLevelAndDamagedCounts) {
    TzxLevel empty(0);
    FILE* f = std::tmpfile();
    // Without any index the maximum keeps this lowest value, and it survives the round trip. A
    // caller must not take it for a vertex.
    EXPECT_EQ(empty.save(f), -32767);
    std::rewind(f);
    TzxLevel r(0);
    EXPECT_EQ(r.load(f), 0);
    EXPECT_EQ(r.max_vertex_index_, -32767);
    std::fclose(f);

    FILE* g = std::tmpfile();
    // The two leading counts are signed bytes, so a damaged one can be negative; load then returns
    // -1.
    std::int8_t const counts[2] = {-1, 0};
    std::fwrite(counts, 1, 2, g);
    std::rewind(g);
    EXPECT_EQ(TzxLevel(0).load(g), -1);
    std::fclose(g);
}

}  // namespace
