/*
 * Exercises KbxDataBuf, a byte buffer in which reads and appends share one position. An append
 * puts its bytes at the end of the data and moves the position on by their number, so what was
 * just written can be read only after setPos() or through a second buffer built from data() and
 * size(). A getter that finds too few bytes returns false and leaves the position alone; getString
 * is the exception when its terminator is missing. The tables pair each getter or append with its
 * width, so one loop can check the limits of them all.
 */
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxDataBuf.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(KbxDataBufTest, WritesLittleEndianBytes) {
    KbxDataBuf b;
    b.addUInt8(0xAB);
    b.addInt16(-2);
    b.addUInt16(0x1234);
    b.addUInt32(0xDEADBEEF);
    b.addInt32(-123456);
    b.addFloat32(1.5f);
    b.addString("hi");
    b.addString("");
    // Low byte first: -2 is 0xFFFE and gives FE FF, -123456 is 0xFFFE1DC0 and gives C0 1D FE FF,
    // 1.5f is 0x3FC00000 and gives 00 00 C0 3F. Strings end in a zero byte, so the empty one still
    // takes one byte.
    Bytes const want = {0xAB, 0xFE, 0xFF, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xC0, 0x1D, 0xFE, 0xFF,
                        0x00, 0x00, 0xC0, 0x3F, 'h',  'i',  0x00, 0x00};
    EXPECT_EQ(b.bytes(), want);
    EXPECT_EQ(b.getPos(), b.size());

    // Read back without rewinding: nothing is left.
    unsigned char c;
    EXPECT_FALSE(b.getUInt8(c));

    // A buffer built from existing bytes starts at position 0, so the getters must run in the
    // order of the appends.
    KbxDataBuf r(b.data(), b.size());
    unsigned char u8 = 0;
    short i16 = 0;
    unsigned short u16 = 0;
    unsigned int u32 = 0;
    int i32 = 0;
    float f = 0;
    std::string s1, s2;
    ASSERT_TRUE(r.getUInt8(u8));
    ASSERT_TRUE(r.getInt16(i16));
    ASSERT_TRUE(r.getUInt16(u16));
    ASSERT_TRUE(r.getUInt32(u32));
    ASSERT_TRUE(r.getInt32(i32));
    ASSERT_TRUE(r.getFloat32(f));
    ASSERT_TRUE(r.getString(s1));
    ASSERT_TRUE(r.getString(s2));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(s1, "hi");
    EXPECT_EQ(s2, "");
    EXPECT_EQ(r.remaining(), 0);
    EXPECT_FALSE(r.getUInt8(u8));
    // At the end of the data there is nothing to append, so s1 keeps the text of the earlier read.
    EXPECT_FALSE(r.getString(s1));
    EXPECT_EQ(s1, "hi");
}

TEST(KbxDataBufTest, ShortReadsChangeNothing) {
    struct Case {
        char const* name;
        int need;
        // Returns true when something went wrong: the getter claimed success, or it failed but
        // overwrote the 7.
        std::function<bool(KbxDataBuf const&)> read;
    };
    std::vector<Case> const cases = {
        {"getUInt8", 1, [](const KbxDataBuf& b) { unsigned char v = 7; return b.getUInt8(v) || v != 7; }},
        {"getInt16", 2, [](const KbxDataBuf& b) { short v = 7; return b.getInt16(v) || v != 7; }},
        {"getUInt16", 2, [](const KbxDataBuf& b) { unsigned short v = 7; return b.getUInt16(v) || v != 7; }},
        {"getInt32", 4, [](const KbxDataBuf& b) { int v = 7; return b.getInt32(v) || v != 7; }},
        {"getUInt32", 4, [](const KbxDataBuf& b) { unsigned v = 7; return b.getUInt32(v) || v != 7; }},
        {"getFloat32", 4, [](const KbxDataBuf& b) { float v = 7; return b.getFloat32(v) || v != 7; }},
    };
    for (Case const& c : cases) {
        // One byte already consumed, then need-1 bytes left.
        Bytes bytes(static_cast<size_t>(c.need), 0x5A);
        KbxDataBuf b(bytes.data(), c.need);
        unsigned char first;
        ASSERT_TRUE(b.getUInt8(first));
        EXPECT_FALSE(c.read(b)) << c.name;
        EXPECT_EQ(b.getPos(), 1) << c.name;
        // With need 1 the buffer is already used up. For the wider getters the next byte must
        // still be readable, which shows that the failed read consumed none of it.
        if (c.need > 1) {
            unsigned char next = 0;
            EXPECT_TRUE(b.getUInt8(next)) << c.name;
            EXPECT_EQ(next, 0x5A);
        }
    }
}

TEST(KbxDataBufTest, StringWithoutTerminator) {
    unsigned char const raw[] = {'a', 0, 'b', 'c'};
    KbxDataBuf b(raw, 4);
    std::string s = "x";
    ASSERT_TRUE(b.getString(s));
    EXPECT_EQ(s, "xa");  // appended, not replaced
    std::string t;
    // The data ends before a zero byte: the result is false, yet "bc" is delivered and the
    // position moves to the end.
    EXPECT_FALSE(b.getString(t));
    EXPECT_EQ(t, "bc");
    EXPECT_EQ(b.getPos(), 4);
}

TEST(KbxDataBufTest, OutOfRangePositionReadsNothing) {
    unsigned char const raw[] = {1, 2, 3, 4};
    KbxDataBuf b(raw, 4);
    unsigned int v = 0;
    std::string s;
    // With 4 bytes the valid positions are 0 to 4, so -1 and 5 lie just outside. setPos() keeps
    // such a value as given; it is the reads that refuse it.
    for (int pos : {-1, 5, 1 << 30}) {
        b.setPos(pos);
        EXPECT_FALSE(b.getUInt32(v)) << pos;
        EXPECT_FALSE(b.getString(s)) << pos;
        EXPECT_EQ(b.getPos(), pos);
    }
    EXPECT_EQ(s, "");
    b.setPos(0);
    ASSERT_TRUE(b.getUInt32(v));
    EXPECT_EQ(v, 0x04030201u);
}

TEST(KbxDataBufTest, AppendsThatWouldCarryThePositionPastIntMaxAreRefused) {
    constexpr int int_max = std::numeric_limits<int>::max();
    struct Case {
        char const* name;
        int pos;
        // Bytes the append adds; for strings this includes the terminator, so "abc" counts 4 and
        // "" counts 1.
        int size;
        // True when pos + size is at most INT_MAX: int_max - 2 plus 2 just fits, int_max - 1 plus
        // 2 does not.
        bool fits;
        std::function<bool(KbxDataBuf&)> add;
    };
    std::vector<Case> const cases = {
        {"addUInt8 at the last position", int_max - 1, 1, true, [](KbxDataBuf& b) { return b.addUInt8(9); }},
        {"addUInt8 at INT_MAX", int_max, 1, false, [](KbxDataBuf& b) { return b.addUInt8(9); }},
        {"addInt16", int_max - 2, 2, true, [](KbxDataBuf& b) { return b.addInt16(-9); }},
        {"addUInt16 one short", int_max - 1, 2, false, [](KbxDataBuf& b) { return b.addUInt16(9); }},
        {"addInt32", int_max - 4, 4, true, [](KbxDataBuf& b) { return b.addInt32(-9); }},
        {"addUInt32 one short", int_max - 3, 4, false, [](KbxDataBuf& b) { return b.addUInt32(9); }},
        {"addFloat32 at INT_MAX", int_max, 4, false, [](KbxDataBuf& b) { return b.addFloat32(9.0f); }},
        {"addString", int_max - 4, 4, true, [](KbxDataBuf& b) { return b.addString("abc"); }},
        {"addString one short", int_max - 3, 4, false, [](KbxDataBuf& b) { return b.addString("abc"); }},
        {"empty addString at INT_MAX", int_max, 1, false, [](KbxDataBuf& b) { return b.addString(""); }},
        {"addInt32 at a negative position", -2, 4, true, [](KbxDataBuf& b) { return b.addInt32(9); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        KbxDataBuf b;
        b.addUInt16(0x0201);
        // The position now lies far from the two bytes stored, yet an accepted append still goes
        // directly behind them.
        b.setPos(c.pos);
        EXPECT_EQ(c.add(b), c.fits);
        // Appended and advanced, or left as it was.
        EXPECT_EQ(b.size(), c.fits ? 2 + c.size : 2);
        // The sum is formed only for cases that fit, so the test itself does not overflow an int.
        // From -2, four bytes lead to position 2.
        EXPECT_EQ(b.getPos(), c.fits ? c.pos + c.size : c.pos);
        EXPECT_EQ(b.bytes()[0], 0x01);
        EXPECT_EQ(b.bytes()[1], 0x02);
    }
}

TEST(KbxDataBufTest, CopiesAreIndependent) {
    KbxDataBuf a;
    a.addUInt16(0xBEEF);
    // The copy takes over the position as well, so the rewind comes first; otherwise b would start
    // at 2 with nothing to read.
    a.setPos(0);
    KbxDataBuf b = a;
    unsigned short v = 0;
    ASSERT_TRUE(b.getUInt16(v));
    EXPECT_EQ(v, 0xBEEF);
    EXPECT_EQ(a.getPos(), 0);
    b.addUInt8(1);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(b.size(), 3);
}

}  // namespace
