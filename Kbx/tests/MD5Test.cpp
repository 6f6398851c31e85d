/*
 * Checks the MD5 class against three references: a table of known digests, the system's md5sum,
 * and the digest of the same data fed in one piece. Data goes in through update() from memory, a
 * FILE or a stream, finalize() ends the input, and only then can the digest be read as hex, raw
 * bytes or stream output. The constructors that take a file or stream do all of this at once.
 * Further tests cover copies made midway, calls in the wrong order and a stream that failed to
 * open.
 */
#include "MD5.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The pointer is good only while the string lives unchanged. Zero bytes are fine, as the length is
// passed separately.
unsigned char const* bytes(std::string const& s) {
    return reinterpret_cast<unsigned char const*>(s.data());
}

// hex_digest() hands over a new array that the caller must delete; the text is copied into the
// string before that happens.
std::string hexOf(MD5 const& md5) {
    std::unique_ptr<char[]> h(md5.hex_digest());
    return h.get();
}

std::string digestOf(std::string const& data) {
    MD5 md5;
    md5.update(bytes(data), unsigned(data.size()));
    md5.finalize();
    return hexOf(md5);
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes in every run and a
// failure can be repeated.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// Digest as printed by the system's md5sum, or empty when it cannot be run.
std::string md5sumOf(std::string const& path) {
    std::string cmd = "md5sum '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char line[256] = {};
    std::string out;
    // The line starts with the 32 hex digits, followed by the file name.
    if (std::fgets(line, sizeof line, p)) out = line;
    // The shell exits with a nonzero status when it cannot find md5sum, so that case ends here.
    if (pclose(p) != 0) return "";
    return out.size() >= 32 ? out.substr(0, 32) : "";
}

struct Vector {
    char const* input;
    char const* digest;
};

Vector const rfc_suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

// Reads one finalized object in three ways, so reading a digest must not change it.
TEST(MD5, ReproducesRfcSuiteAsHexRawAndStream) {
    for (Vector const& v : rfc_suite) {
        SCOPED_TRACE(v.input);
        MD5 md5;
        std::string in = v.input;
        md5.update(bytes(in), unsigned(in.size()));
        md5.finalize();
        EXPECT_EQ(hexOf(md5), v.digest);

        std::unique_ptr<unsigned char[]> raw(md5.raw_digest());
        char hex[33];
        // Each call writes two digits and a terminating zero, which the next call overwrites. The
        // last one starts at 30 and puts its zero at hex[32], the end of the array.
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", raw[i]);
        EXPECT_EQ(std::string(hex), v.digest);

        std::ostringstream os;
        os << md5;
        EXPECT_EQ(os.str(), v.digest);
    }
}

// Sizes around the padding boundary: 55 bytes fit one padding block, 56 need
// a second; 63/64/65 straddle a whole block. The larger sizes take several
// file reads.
TEST(MD5, AgreesWithMd5sumFromMemoryFileAndStreams) {
    vttest::TempDir dir;
    // Sizes about a block and about the pieces a file is read in.
    for (std::size_t n :
         {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 5000u, 65535u, 65536u, 65537u, 200000u}) {
        SCOPED_TRACE(n);
        std::string data = randomBytes(n, unsigned(n) + 7);
        std::string path = dir.write("f" + std::to_string(n), data);
        std::string expected = md5sumOf(path);
        // The skip leaves the whole test, not just this size.
        if (expected.empty()) GTEST_SKIP() << "md5sum not available";

        EXPECT_EQ(digestOf(data), expected);

        {
            MD5 md5;
            md5.update(std::fopen(path.c_str(), "rb"));  // closes the file
            md5.finalize();
            EXPECT_EQ(hexOf(md5), expected);
        }
        // No finalize() here: the constructor reads to the end and finalizes by itself.
        EXPECT_EQ(hexOf(MD5(std::fopen(path.c_str(), "rb"))), expected);

        {
            std::ifstream in(path, std::ios::binary);
            MD5 md5;
            md5.update(in);
            md5.finalize();
            EXPECT_EQ(hexOf(md5), expected);
            // A stream stays open and remains the caller's, unlike the FILE above.
            EXPECT_TRUE(in.is_open());
        }
        {
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(hexOf(MD5(in)), expected);
        }
        {
            std::istringstream in(data);
            // The cast passes a plain std::istream, so this covers a stream that is not a file.
            EXPECT_EQ(hexOf(MD5(static_cast<std::istream&>(in))), expected);
        }
    }
}

TEST(MD5, PiecewiseFeedingMatchesOnePiece) {
    std::string data = randomBytes(3000, 42);
    std::string const whole = digestOf(data);

    // Byte by byte.
    {
        MD5 md5;
        for (char c : data) md5.update(reinterpret_cast<unsigned char const*>(&c), 1);
        md5.finalize();
        EXPECT_EQ(hexOf(md5), whole);
    }
    // 63 then 2: the second piece crosses the block boundary.
    {
        std::string s = data.substr(0, 65);
        MD5 md5;
        md5.update(bytes(s), 63);
        // After 63 bytes the block lacks one. The first byte of this piece completes it and the
        // second must begin the next block.
        md5.update(bytes(s) + 63, 2);
        md5.finalize();
        EXPECT_EQ(hexOf(md5), digestOf(s));
    }
    // Random split points, including empty pieces.
    std::mt19937 rng(1234);
    for (int round = 0; round < 50; ++round) {
        MD5 md5;
        std::size_t pos = 0;
        while (pos < data.size()) {
            // Lengths run from 0 to 199, cut to what is left. An empty piece leaves pos where it
            // is and must not change the digest.
            std::size_t len = std::min<std::size_t>(rng() % 200, data.size() - pos);
            md5.update(bytes(data) + pos, unsigned(len));
            pos += len;
        }
        md5.finalize();
        ASSERT_EQ(hexOf(md5), whole) << "round " << round;
    }
}

TEST(MD5, CopiesContinueIndependently) {
    std::string a = randomBytes(100, 1), b = randomBytes(70, 2);
    MD5 first;
    first.update(bytes(a), 50);
    // Copied after 50 bytes, less than a block of 64, so the waiting bytes must be copied too.
    // From here one object sees 100 bytes in all and the other 120.
    MD5 second = first;
    first.update(bytes(a) + 50, 50);
    second.update(bytes(b), unsigned(b.size()));
    first.finalize();
    second.finalize();
    EXPECT_EQ(hexOf(first), digestOf(a));
    EXPECT_EQ(hexOf(second), digestOf(a.substr(0, 50) + b));
}

TEST(MD5, MisuseIsReportedAndIgnored) {
    std::string const abc = "900150983cd24fb0d6963f7d28e17f72";
    {
        MD5 md5;
        vttest::StderrCapture err;
        // Asking too early still gives arrays to delete, not null: an empty string and 16 zero
        // bytes.
        std::unique_ptr<char[]> hex(md5.hex_digest());
        std::unique_ptr<unsigned char[]> raw(md5.raw_digest());
        EXPECT_STREQ(hex.get(), "");
        for (int i = 0; i < 16; ++i) EXPECT_EQ(raw[i], 0) << i;
        EXPECT_EQ(err.text(),
                  "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n"
                  "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n");
    }
    {
        MD5 md5;
        md5.update(bytes("abc"), 3);
        md5.finalize();
        // The capture starts after the proper finalize(), so the text holds only the two
        // complaints. The late bytes must leave the digest of "abc" as it was.
        vttest::StderrCapture err;
        md5.update(bytes("more"), 4);
        md5.finalize();
        EXPECT_EQ(err.text(),
                  "MD5::update:  Can't update a finalized digest!\n"
                  "MD5::finalize:  Already finalized this digest!\n");
        EXPECT_EQ(hexOf(md5), abc);
    }
}

// The file cannot be opened, so the stream is in a failed state from the start. The digest must be
// that of "abc" alone.
TEST(MD5, StreamThatIsNotGoodFeedsNothing) {
    std::ifstream missing("/nonexistent/vt-md5-input", std::ios::binary);
    MD5 md5;
    md5.update(bytes("abc"), 3);
    md5.update(missing);
    md5.finalize();
    EXPECT_EQ(hexOf(md5), "900150983cd24fb0d6963f7d28e17f72");
}
