/*
 * Checks how Tzx headers and their string records are written to a stream and read back. Each test
 * builds bytes in a temporary file, through the writers or by hand, then reads them and looks at
 * the values and often the stream position too, because whatever follows a header is read from
 * where the header stopped. sample() supplies a valid header that tests alter, cut short or
 * relabel as an older version. Writing and reading share one stream, so a rewind has to come
 * between them.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TzxHeaderInfo.h"

namespace {

// A scratch file holding the given bytes, positioned at its start.
FILE* fileWith(std::string const& bytes) {
    // The caller owns the stream and closes it, which also deletes the temporary file.
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

std::string contents(FILE* f) {
    // Callers may have just written to the stream, and C requires a reposition before reading. The
    // stream ends up at end of file, so a caller that wants to parse it rewinds again.
    std::rewind(f);
    std::string s;
    // An int keeps a byte of 0xff distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    return s;
}

Tzx::HeaderInfo sample() {
    Tzx::HeaderInfo h;
    h.lat0 = 43.9;
    h.lon0 = 5.5;
    h.dlat = 1.0 / 60.0;
    h.dlon = 1.5 / 60.0;
    h.nlat = 32;
    h.nlon = 64;
    h.num_levels = 6;
    return h;
}

TEST(TzxStringRecord, TakesAnEvenNumberOfBytesAndReadsBack) {
    struct Case {
        std::string text;
        // The size is the text plus a terminating zero, rounded up to even: "ab" needs 3 bytes and
        // takes 4, "abc" fills 4 exactly.
        std::size_t bytes;
    } const cases[] = {{"", 2}, {"a", 2}, {"ab", 4}, {"abc", 4}, {"abcd", 6}};
    for (Case const& c : cases) {
        FILE* f = std::tmpfile();
        EXPECT_TRUE(Tzx::writeString(c.text, f));
        std::fputs("X", f);  // the next record must start where it should
        std::string const bytes = contents(f);
        EXPECT_EQ(bytes.size(), c.bytes + 1) << c.text;
        std::rewind(f);
        // Stale content shows that reading replaces the string, even when the record is empty.
        std::string back = "junk";
        EXPECT_TRUE(Tzx::readString(back, f));
        EXPECT_EQ(back, c.text);
        EXPECT_EQ(std::fgetc(f), 'X') << c.text;
        std::fclose(f);
    }
}

TEST(TzxStringRecord, EndOfFileEndsTheString) {
    FILE* f = fileWith("abc");
    std::string s;
    EXPECT_TRUE(Tzx::readString(s, f));
    EXPECT_EQ(s, "abc");
    std::fclose(f);
}

TEST(TzxHeaderInfo, DefaultHeaderIs76BytesAndReadsBackEqual) {
    Tzx::HeaderInfo h = sample();
    FILE* f = std::tmpfile();
    ASSERT_TRUE(h.write(f));
    std::string const bytes = contents(f);
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(bytes.substr(0, 4), "TZFX");
    int32_t nlon;
    // Offset 44 follows 4 bytes of magic, 4 of version, four doubles and one 32-bit integer.
    std::memcpy(&nlon, bytes.data() + 44, 4);
    EXPECT_EQ(nlon, 64);

    h.text1 = "ab";
    h.text2 = "xyz";
    h.reserved = 7;
    h.reserved_words[3] = 9;
    FILE* g = std::tmpfile();
    ASSERT_TRUE(h.write(g));
    std::fputs("grid", g);
    std::rewind(g);
    Tzx::HeaderInfo r;
    ASSERT_TRUE(r.read(g));
    EXPECT_EQ(std::memcmp(r.magic, "TZFX", 4), 0);
    EXPECT_EQ(r.version_major, 1);
    EXPECT_EQ(r.version_minor, 2);
    // Exact comparison is right here because the doubles are stored in binary, so even 1.0 / 60.0
    // returns bit for bit.
    EXPECT_EQ(r.lat0, h.lat0);
    EXPECT_EQ(r.lon0, h.lon0);
    EXPECT_EQ(r.dlat, h.dlat);
    EXPECT_EQ(r.dlon, h.dlon);
    EXPECT_EQ(r.nlat, 32);
    EXPECT_EQ(r.nlon, 64);
    EXPECT_EQ(r.num_levels, 6);
    EXPECT_EQ(r.reserved, 7u);
    EXPECT_EQ(r.text1, "ab");
    EXPECT_EQ(r.text2, "xyz");
    EXPECT_EQ(r.reserved_words[3], 9u);
    EXPECT_EQ(std::fgetc(g), 'g');  // left at the first byte after the header
    std::fclose(f);
    std::fclose(g);
}

TEST(TzxHeaderInfo, OldVersionsHaveA116ByteHeaderWhoseTailIsIgnored) {
    for (auto [major, minor] : {std::pair{1, 1}, std::pair{1, 0}, std::pair{0, 5}}) {
        Tzx::HeaderInfo h = sample();
        FILE* f = std::tmpfile();
        ASSERT_TRUE(h.write(f));
        // Only the 52-byte fixed part is kept. The 64 filler bytes added below bring the header to
        // 116, which makes the G the first byte after it.
        std::string bytes = contents(f).substr(0, 52);
        uint16_t const ver[2] = {static_cast<uint16_t>(major), static_cast<uint16_t>(minor)};
        std::memcpy(bytes.data() + 4, ver, 4);
        bytes += std::string(64, '\x5a') + "G";
        FILE* g = fileWith(bytes);
        Tzx::HeaderInfo r;
        // An old header carries no texts, so reading one must leave this member alone.
        r.text1 = "kept";
        ASSERT_TRUE(r.read(g)) << major << "." << minor;
        EXPECT_EQ(std::ftell(g), 116);
        EXPECT_EQ(r.version_minor, minor);
        EXPECT_EQ(r.nlon, 64);
        EXPECT_EQ(r.text1, "kept");
        std::fclose(f);
        std::fclose(g);
    }
}

TEST(TzxHeaderInfo, RefusesWrongMagicAndHeadersCutShort) {
    {
        // At 84 bytes the input is longer than a default header, so only the magic can be the
        // reason for refusal.
        FILE* f = fileWith(std::string("TZFY") + std::string(80, '\0'));
        vttest::StderrCapture err;
        Tzx::HeaderInfo r;
        EXPECT_FALSE(r.read(f));
        EXPECT_NE(err.text().find("Invalid magic in file header!"), std::string::npos);
        std::fclose(f);
    }
    Tzx::HeaderInfo h = sample();
    h.text1 = "abc";
    FILE* f = std::tmpfile();
    ASSERT_TRUE(h.write(f));
    // The three-letter text takes 4 bytes instead of 2, so this header has 78 bytes.
    std::string const full = contents(f);
    std::fclose(f);
    // Cut in the fixed part, in the extended tail, and in the old short tail.
    std::string old = full.substr(0, 52);
    // Bytes 6 and 7 hold the minor version, low byte first; this turns 1.2 into 1.1. With 63 bytes
    // added, the old header ends one byte short of 116.
    old[6] = 1;
    old[7] = 0;
    for (std::string const& bytes : {full.substr(0, 30), full.substr(0, 50), full.substr(0, 54),
                                     full.substr(0, full.size() - 3), old + std::string(63, '\0')}) {
        FILE* g = fileWith(bytes);
        Tzx::HeaderInfo r;
        vttest::StderrCapture err;
        EXPECT_FALSE(r.read(g)) << bytes.size();
        if (bytes.size() < 52) {
            EXPECT_EQ(r.nlat, 0) << "a short fixed part must not be taken";
        }
        std::fclose(g);
    }
}

TEST(TzxHeaderInfo, NormalBlockFromVersion) {
    EXPECT_TRUE(Tzx::hasNormalBlock(1, 2));
    EXPECT_TRUE(Tzx::hasNormalBlock(1, 1));  // 1.1f lies above the double 1.1
    EXPECT_FALSE(Tzx::hasNormalBlock(1, 0));
    EXPECT_FALSE(Tzx::hasNormalBlock(0, 9));
    EXPECT_TRUE(Tzx::hasNormalBlock(2, 0));
}

}  // namespace
