// gzip replies inflated as zcat does, with their caps.

#include <string>

#include <gtest/gtest.h>

#include <zlib.h>

#include "TrackingTestSupport.h"
#include "VskGzip.h"

using namespace tracktest;

namespace {

// Writes the bytes to a temporary file and lets the system's zcat inflate them, giving a second
// opinion beside our own code. A failed run returns a marker text, so it shows up as a mismatch
// and can't pass for a reply that inflates to nothing.
std::string zcat(std::string const& gz) {
    vttest::TempDir dir;
    std::string out;
    if (vttest::runProgram({"zcat", dir.write("r.gz", gz)}, out) != 0) return "<zcat failed>";
    return out;
}

std::string manyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST(VskGzip, MembersInflateAsZcatDoes) {
    std::string const a = fixLines("T1", knownTrack(3600, 50));
    std::string const b = fixLines("T2", knownTrack(7200, 30));
    struct Case {
        char const* name;
        std::string gz;
        std::string text;
    };
    Case const cases[] = {
        {"one member without a name", gzipped(a, false), a},
        // The header's name field is skipped by its own length, not as a
        // fixed-size header.
        {"one member with a name", gzipped(a, true), a},
        {"two members", gzipped(a, true) + gzipped(b, false), a + b},
        {"an empty member between", gzipped(a, false) + gzipped("", true) + gzipped(b, true), a + b},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // gzipped() returns an empty string when the gzip program fails, so the case stops here
        // instead of blaming the inflater.
        ASSERT_FALSE(c.gz.empty());
        std::string out;
        ASSERT_EQ(gzDecompress(c.gz, out), Z_OK);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(out, zcat(c.gz));
    }
}

TEST(VskGzip, DamagedInputIsADataError) {
    std::string const good = gzipped(manyLines(2000), true);
    // The slices below cut at 9, at 20 and 4 bytes before the end, so the member must be long
    // enough to keep these places apart.
    ASSERT_GT(good.size(), 40u);
    std::string badFlag = good;
    badFlag[3] = static_cast<char>(0xe0);  // reserved flag bits
    std::string badSize = good;
    badSize[badSize.size() - 1] ^= 0x40;   // the trailer's length
    struct Case {
        char const* name;
        std::string in;
    };
    // The header takes 20 bytes here: 10 fixed ones, the 9 letters of fixes.txt and the zero that
    // ends the name. Cutting at 20 therefore leaves no deflate data, and starting at 20 leaves
    // deflate data without a header.
    Case const cases[] = {
        {"empty", ""},
        {"shorter than a header", good.substr(0, 9)},
        {"a header alone", good.substr(0, 20)},
        {"cut before the trailer", good.substr(0, good.size() - 4)},
        {"reserved header flags", badFlag},
        {"wrong length", badSize},
        {"garbage after a member", good + "garbage!!"},
        {"a raw deflate stream", good.substr(10 + 10)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        vttest::StderrCapture err;
        EXPECT_EQ(gzDecompress(c.in, out), Z_DATA_ERROR);
    }
    EXPECT_STREQ(gzErrorName(Z_DATA_ERROR), "Z_DATA_ERROR");
    EXPECT_STREQ(gzErrorName(Z_MEM_ERROR), "Z_MEM_ERROR");
    EXPECT_STREQ(gzErrorName(Z_BUF_ERROR), "Z_BUF_ERROR");
    EXPECT_STREQ(gzErrorName(7), "Unknown error");
}

TEST(VskGzip, OutputStopsAtItsCaps) {
    std::string const text = manyLines(5000);  // ~ 49 kB
    std::string const gz = gzipped(text, false);
    struct Case {
        char const* name;
        std::size_t bytes, lines;
        int rc;
        std::string out;
    };
    Case const cases[] = {
        {"both caps met exactly", text.size(), 5000, Z_OK, text},
        {"bytes", 1000, 100000, Z_BUF_ERROR, text.substr(0, 1000)},
        {"lines", 1 << 20, 10, Z_BUF_ERROR, manyLines(10)},
        {"lines in a later chunk", 1 << 20, 4000, Z_BUF_ERROR, manyLines(4000)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(gzDecompress(gz, out, c.bytes, c.lines), c.rc);
        EXPECT_EQ(out, c.out);
    }
    // A small reply that expands past the default cap.
    std::string const zeros(Vsk::gz_max_bytes + 1, '0');
    std::string out;
    // Without explicit caps the defaults apply. The text has no line break, so it is the byte cap
    // that ends it, one byte short of the whole.
    EXPECT_EQ(gzDecompress(gzipped(zeros, false), out), Z_BUF_ERROR);
    EXPECT_EQ(out.size(), Vsk::gz_max_bytes);
}
