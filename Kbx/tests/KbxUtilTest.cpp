/*
 * Checks helpers for byte order, gzip files, copying, directory search, string splitting and URL
 * coding against results written out by hand. Most tests walk a table of cases: each row holds the
 * input and the wanted output, and the loop labels a failure with the row's data. The file tests
 * work inside a temporary directory and compare both the files' content and, where it matters, the
 * exact text printed to stderr. The gzip tests use the system's gzip as the other side, so a
 * mistake made alike in reading and writing cannot hide. The search tests also pin down what
 * happens to results already in the caller's list.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "KbxProfiler.h"
#include "KbxUtil.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Unsigned elements let a byte such as 0xFF compare equal to the int 0xFF; a signed char would
// hold -1 there.
Bytes fileBytes(std::string const& path) {
    std::string s = vttest::readFile(path);
    return Bytes(s.begin(), s.end());
}

// Returns the status of std::system: 0 means that the shell ran the command and it succeeded.
// Callers put paths in single quotes, so a path must not contain one.
int run(std::string const& cmd) { return std::system(cmd.c_str()); }

// The size is the bytes in one element and the count is the number of elements, each reversed on
// its own. An odd size keeps its middle byte, as in 1 2 3 to 3 2 1, and size 1 changes nothing.
TEST(KbxByteOrderTest, Byteswap) {
    struct Case {
        Bytes in;
        int size, count;
        Bytes want;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, 2, 3, {2, 1, 4, 3, 6, 5}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
        {{1, 2, 3, 4, 5, 6}, 3, 2, {3, 2, 1, 6, 5, 4}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
        {{1, 2, 3}, 1, 3, {1, 2, 3}},
        {{1, 2, 3, 4}, 2, 1, {2, 1, 3, 4}},  // only count elements
    };
    for (auto& c : cases) {
        // The swap works in place, so it gets a copy.
        Bytes b = c.in;
        Kbx::byteswap(b.data(), c.size, c.count);
        EXPECT_EQ(b, c.want) << "size " << c.size << " count " << c.count;
    }
}

// The return values count whole elements, not bytes, as with fwrite and fread.
TEST(KbxByteOrderTest, PlainFileRoundTrip) {
    vttest::TempDir dir;
    std::string path = dir.file("data.bin");
    unsigned int const words[] = {0x11223344u, 0xA0B0C0D0u};
    unsigned short const half = 0xBEEF;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    EXPECT_EQ(Kbx::fwriteLE(words, 4, 2, f), 2);
    EXPECT_EQ(Kbx::fwriteLE(&half, 2, 1, f), 1);
    // One-byte elements have no order to change, so the text arrives as it is.
    EXPECT_EQ(Kbx::fwriteLE("xy", 1, 2, f), 2);
    fclose(f);
    // The expected file is spelled out byte by byte, lowest first: 0x11223344 gives 44 33 22 11.
    // Reading the words back alone would also succeed if both directions used the wrong order.
    EXPECT_EQ(fileBytes(path), (Bytes{0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0, 0xEF, 0xBE, 'x', 'y'}));

    f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    // The third element gives room for the last read below, which asks for three.
    unsigned int back[3] = {0, 0, 0};
    EXPECT_EQ(Kbx::freadLE(back, 4, 2, f), 2);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
    unsigned short h = 0;
    EXPECT_EQ(Kbx::freadLE(&h, 2, 1, f), 1);
    EXPECT_EQ(h, half);
    // Only two bytes left: no whole 4-byte element.
    EXPECT_EQ(Kbx::freadLE(back, 4, 3, f), 0);
    fclose(f);
}

TEST(KbxByteOrderTest, GzipWrittenFileReadsWithGzipTool) {
    vttest::TempDir dir;
    std::string gz = dir.file("out.gz");
    gzFile g = gzopen(gz.c_str(), "wb");
    ASSERT_TRUE(g);
    void* handle = g;
    std::vector<unsigned int> values;
    // The product wraps modulo 2^32 and spreads over all four bytes: i = 1 gives 0x9E3779B1, which
    // must appear in the file as B1 79 37 9E. Small plain numbers would leave the upper bytes
    // zero.
    for (unsigned i = 0; i < 1000; ++i) values.push_back(i * 2654435761u);
    short const tail[] = {-1, 258};
    // Unlike the plain file functions, these count bytes: 1000 elements of 4 give 4000.
    EXPECT_EQ(Kbx::gzwriteLE(handle, values.data(), 4, 1000), 4000);
    EXPECT_EQ(Kbx::gzwriteLE(handle, tail, 2, 2), 4);
    // Closing writes out what zlib still holds and the gzip trailer, so it must come before the
    // tool reads the file.
    ASSERT_EQ(gzclose(g), Z_OK);

    std::string plain = dir.file("out.bin");
    ASSERT_EQ(run("gzip -dc '" + gz + "' > '" + plain + "'"), 0);
    Bytes got = fileBytes(plain);
    ASSERT_EQ(got.size(), 4004u);
    for (unsigned i = 0; i < 1000; ++i) {
        unsigned v = values[i];
        // Shifts take the bytes out by value, which gives the same result on a machine of either
        // byte order.
        Bytes want = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                      static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin() + 4 * i)) << i;
    }
    // The tail: -1 is 0xFFFF, and 258 is 0x0102, stored as 02 01.
    EXPECT_EQ(got[4000], 0xFF);
    EXPECT_EQ(got[4001], 0xFF);
    EXPECT_EQ(got[4002], 0x02);
    EXPECT_EQ(got[4003], 0x01);
}

TEST(KbxByteOrderTest, GzipToolFileReadsWithGzreadLE) {
    vttest::TempDir dir;
    // Ten bytes: two 4-byte words, 0x12345678 and 0x80000001, then one 2-byte value, 0xABCD.
    Bytes const raw = {0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x80, 0xCD, 0xAB};
    std::string plain = dir.write("in.bin", std::string(raw.begin(), raw.end()));
    ASSERT_EQ(run("gzip -c '" + plain + "' > '" + plain + ".gz'"), 0);

    gzFile g = gzopen((plain + ".gz").c_str(), "rb");
    ASSERT_TRUE(g);
    void* handle = g;
    unsigned int words[2] = {0, 0};
    EXPECT_EQ(Kbx::gzreadLE(handle, words, 4, 2), 8);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 0x80000001u);
    unsigned short more[2] = {0, 0};
    // Eight of the ten bytes are used up, so a request for four gets two. The next read is at the
    // end and gives 0.
    EXPECT_EQ(Kbx::gzreadLE(handle, more, 2, 2), 2);  // short read: bytes actually read
    EXPECT_EQ(more[0], 0xABCD);
    EXPECT_EQ(Kbx::gzreadLE(handle, more, 2, 1), 0);
    gzclose(g);

    // Without a handle reading gives -1, which a caller can tell from the 0 at the end of a file;
    // writing gives 0.
    void* none = nullptr;
    EXPECT_EQ(Kbx::gzreadLE(none, words, 4, 1), -1);
    EXPECT_EQ(Kbx::gzwriteLE(none, words, 4, 1), 0);
}

// googletest makes a new fixture object for each test, so files of one test do not show up in the
// listing of another.
class KbxCopyFileTest : public testing::Test {
protected:
    // Returns what the copy printed to stderr; the result of the copy itself comes back through
    // ok.
    std::string copyWithStderr(std::string const& src, std::string const& dst, bool& ok) {
        vttest::StderrCapture err;
        ok = Kbx::copyFile(src, dst);
        return err.text();
    }
    // No temporary file may be left behind in the directory.
    std::vector<std::string> listing(std::string const& d) {
        std::vector<std::string> names;
        // The empty pattern matches every entry, "." and ".." too, which is why the expected lists
        // hold them. The order of directory entries is not fixed, hence the sort.
        Kbx::findFilesInDir(d, "", names, true);
        std::sort(names.begin(), names.end());
        return names;
    }
    vttest::TempDir dir;
};

TEST_F(KbxCopyFileTest, CopiesBinaryContent) {
    std::string content;
    // Since 7 is odd, the values run through all 256 bytes before repeating, zero bytes and line
    // ends included.
    for (int i = 0; i < 200000; ++i) content += static_cast<char>((i * 7) & 0xFF);
    std::string src = dir.write("src.bin", content);
    std::string dst = dir.file("dst.bin");
    bool ok = false;
    EXPECT_EQ(copyWithStderr(src, dst, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(vttest::readFile(dst), content);

    // Replacing an existing file keeps its permissions.
    dir.write("old.bin", "previous content that is longer");
    std::string old = dir.file("old.bin");
    // With the common umask 022 a new file usually gets 0644, so 0640 shows that the old mode was
    // kept.
    chmod(old.c_str(), 0640);
    EXPECT_TRUE(Kbx::copyFile(src, old));
    EXPECT_EQ(vttest::readFile(old), content);
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // An empty source gives an empty copy.
    std::string empty = dir.write("empty", "");
    // The destination still holds the 200000 bytes of the first copy; none of them may remain.
    EXPECT_TRUE(Kbx::copyFile(empty, dst));
    EXPECT_EQ(vttest::readFile(dst), "");
    EXPECT_EQ(listing(dir.path()),
              (std::vector<std::string>{".", "..", "dst.bin", "empty", "old.bin", "src.bin"}));
}

// Comparing the path strings would catch only the first of these destinations. The hard link even
// has a real path of its own, so it is known as the same file only by what it refers to.
TEST_F(KbxCopyFileTest, SameFileIsRefusedAndUntouched) {
    std::string src = dir.write("sub/file.txt", "keep me");
    symlink(src.c_str(), dir.file("link.txt").c_str());
    link(src.c_str(), dir.file("hard.txt").c_str());
    std::string const others[] = {
        src,
        dir.path() + "/sub/./file.txt",
        dir.path() + "/sub/../sub/file.txt",
        dir.file("link.txt"),
        dir.file("hard.txt"),
    };
    for (std::string const& dst : others) {
        // Starts as true, so that the check below proves the copy reported the failure.
        bool ok = true;
        std::string err = copyWithStderr(src, dst, ok);
        EXPECT_FALSE(ok) << dst;
        EXPECT_EQ(err, "Kbx::copyFile() warning: src file and dest file are the same: " + src + "\n") << dst;
        EXPECT_EQ(vttest::readFile(src), "keep me") << dst;
    }
    EXPECT_EQ(listing(dir.file("sub")), (std::vector<std::string>{".", "..", "file.txt"}));
}

// Putting a new file in the link's place would leave target.txt with its old content, so both the
// link and its target are checked.
TEST_F(KbxCopyFileTest, WritesThroughSymlinkedDestination) {
    std::string src = dir.write("src.txt", "new");
    std::string target = dir.write("target.txt", "old");
    std::string linkPath = dir.file("link.txt");
    ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
    EXPECT_TRUE(Kbx::copyFile(src, linkPath));
    struct stat st;
    // lstat describes the link itself; stat would follow it and describe the target.
    ASSERT_EQ(lstat(linkPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(vttest::readFile(target), "new");
}

TEST_F(KbxCopyFileTest, Failures) {
    std::string src = dir.write("src.txt", "data");
    std::string missing = dir.file("nope.txt");
    bool ok = true;

    std::string err = copyWithStderr(missing, dir.file("out.txt"), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "Kbx::copyFile() error: couldn't open source file: " + missing + "\n");
    // A missing source must not leave an empty destination behind.
    EXPECT_NE(access(dir.file("out.txt").c_str(), F_OK), 0);

    // Parent directories are not created for the destination.
    std::string badDst = dir.file("no/such/dir/out.txt");
    err = copyWithStderr(src, badDst, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "Kbx::copyFile() error: couldn't open destination file: " + badDst + "\n");

    err = copyWithStderr(src, dir.path(), ok);  // a directory
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "Kbx::copyFile() error: couldn't open destination file: " + dir.path() + "\n");

    // A failed write is a failure, not a success.
    if (access("/dev/full", W_OK) == 0) {
        // The device /dev/full can be opened, but writes to it fail as on a full disk, so the
        // error comes after the opening. Only the path is looked for in the message, not its exact
        // words.
        err = copyWithStderr(src, "/dev/full", ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find("/dev/full"), std::string::npos);
    }
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{".", "..", "src.txt"}));
}

// The tree mixes upper and lower case and puts matching names at different depths, so that case
// rules and recursion can be told apart.
class KbxFindFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir.write("Alpha.txt", "");
        dir.write("beta.TXT", "");
        dir.write("notes.md", "");
        dir.write("sub/gamma.txt", "");
        dir.write("sub/deeper/ALPHA2.dat", "");
        dir.write("other/delta.txt", "");
    }
    // Takes its argument by value, so the caller's list keeps its order.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    vttest::TempDir dir;
};

// The pattern may match any part of a name. The result is the directory and the name joined, and
// it is left alone when nothing is found.
TEST_F(KbxFindFilesTest, FindFileInDir) {
    std::string result = "unchanged";
    EXPECT_TRUE(Kbx::findFileInDir(dir.path(), "ALPHA", result, false));
    EXPECT_EQ(result, dir.path() + "/Alpha.txt");
    result = "unchanged";
    // With case respected no name here contains "ALPHA"; sub/deeper/ALPHA2.dat does, but
    // subdirectories are not searched.
    EXPECT_FALSE(Kbx::findFileInDir(dir.path(), "ALPHA", result, true));
    EXPECT_FALSE(Kbx::findFileInDir(dir.file("missing"), "", result, false));
    EXPECT_EQ(result, "unchanged");
    EXPECT_TRUE(Kbx::findFileInDir(dir.path(), ".md", result, true));
    EXPECT_EQ(result, dir.path() + "/notes.md");
}

// Unlike findFileInDir, this gives bare names without the directory, and it lists subdirectories
// as well as files.
TEST_F(KbxFindFilesTest, FindFilesInDir) {
    struct Case {
        char const* pattern;
        bool caseSensitive;
        std::vector<std::string> want;
    } cases[] = {
        {"", false, {".", "..", "Alpha.txt", "beta.TXT", "notes.md", "other", "sub"}},
        {".txt", false, {"Alpha.txt", "beta.TXT"}},
        {".txt", true, {"Alpha.txt"}},
        {"TXT", true, {"beta.TXT"}},
        {"zzz", false, {}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> found;
        EXPECT_EQ(Kbx::findFilesInDir(dir.path(), c.pattern, found, c.caseSensitive),
                  static_cast<int>(c.want.size()));
        EXPECT_EQ(sorted(found), c.want) << c.pattern;
    }
    std::vector<std::string> found = {"earlier"};
    // Results are appended and the return value is the size of the whole list: "earlier" and
    // notes.md make 2. A missing directory gives -1 and leaves the list as it was.
    EXPECT_EQ(Kbx::findFilesInDir(dir.path(), "notes", found, false), 2);
    EXPECT_EQ(Kbx::findFilesInDir(dir.file("missing"), "", found, false), -1);
    EXPECT_EQ(found.size(), 2u);
}

// The recursive search gives paths that start with the directory passed in, since bare names would
// not tell where a file lies.
TEST_F(KbxFindFilesTest, RecursiveSearch) {
    std::vector<std::string> found;
    EXPECT_EQ(Kbx::recFindFilesInDir(dir.path(), "alpha", found, false), 2);
    std::string const& d = dir.path();
    EXPECT_EQ(sorted(found), (std::vector<std::string>{d + "/Alpha.txt", d + "/sub/deeper/ALPHA2.dat"}));

    // Directories are searched, not listed; an empty pattern lists every file.
    found = {"earlier"};
    // Seven is the "earlier" entry plus the six files of the tree.
    EXPECT_EQ(Kbx::recFindFilesInDir(d, "", found, true), 7);
    EXPECT_EQ(std::count(found.begin(), found.end(), d + "/sub"), 0);

    // A link back up the tree does not make the walk endless.
    ASSERT_EQ(symlink("..", dir.file("sub/up").c_str()), 0);
    ASSERT_EQ(symlink(d.c_str(), dir.file("sub/deeper/root").c_str()), 0);
    found.clear();
    // Through the links gamma.txt can also be reached as sub/up/sub/gamma.txt, yet it must be
    // listed once, under its direct path.
    EXPECT_EQ(Kbx::recFindFilesInDir(d, "gamma", found, false), 1);
    EXPECT_EQ(found, (std::vector<std::string>{d + "/sub/gamma.txt"}));

    EXPECT_EQ(Kbx::recFindFilesInDir(dir.file("missing"), "", found, false), -1);
}

// Each character of delims separates on its own. Without merging, n delimiters give n + 1 tokens,
// empty ones included. Merging treats a run as one delimiter but does not trim the ends: ",,a,,"
// gives "", "a", "".
TEST(KbxStringTest, SplitString) {
    struct Case {
        char const* text;
        char const* delims;
        bool merge;
        std::vector<std::string> want;
    } cases[] = {
        {"a,,b", ",", false, {"a", "", "b"}},
        {"a,,b", ",", true, {"a", "b"}},
        {"", ",", false, {""}},
        {"", ",", true, {""}},
        {"abc", ",", false, {"abc"}},
        {",a,", ",", false, {"", "a", ""}},
        {",,a,,", ",", true, {"", "a", ""}},
        {",,a,,", ",", false, {"", "", "a", "", ""}},
        {"a b\tc", " \t", false, {"a", "b", "c"}},
        {"a \t b", " \t", true, {"a", "b"}},
        {"a \t b", " \t", false, {"a", "", "", "b"}},
        {",", ",", false, {"", ""}},
        {",,,", ",", true, {"", ""}},
        {"abc", "", false, {"abc"}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> tokens;
        EXPECT_EQ(Kbx::splitString(c.text, c.delims, tokens, c.merge), static_cast<int>(c.want.size()));
        EXPECT_EQ(tokens, c.want) << '"' << c.text << "\" merge " << c.merge;
    }
    std::vector<std::string> tokens = {"x", "y"};
    // Tokens are appended and the total is returned: two old ones plus the one empty token that an
    // empty text gives.
    EXPECT_EQ(Kbx::splitString("", ",", tokens, false), 3);
    EXPECT_EQ(tokens, (std::vector<std::string>{"x", "y", ""}));
}

// In these cases letters, digits, '/' and '.' pass unchanged, a space becomes '+', and other bytes
// become '%' with two lower-case hex digits.
TEST(KbxStringTest, UrlEncode) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"a b/c.d", "a+b/c.d"},
        {"-", "%2d"},
        {"\xE9", "%e9"},
        {"_~?&=", "%5f%7e%3f%26%3d"},
        {std::string("\0\x01\xFF", 3), "%00%01%ff"},
        {"AZaz09", "AZaz09"},
        {"", ""},
    };
    for (Case const& c : cases) {
        // The old content must vanish: encoding replaces the output, while urlDecode appends to
        // it.
        std::string out = "stale";
        Kbx::urlEncode(c.in, out);
        EXPECT_EQ(out, c.want) << c.in;
    }
}

// A '%' with fewer than two characters after it ends the decoding: "100%2" gives "100". Otherwise
// two characters are consumed, and their value stops at the first that is no hex digit: "4G" is 4,
// "G4" is 0. So "%%41" takes "%4" as 0 and leaves the "1".
TEST(KbxStringTest, UrlDecode) {
    struct Case {
        // Values with a zero byte are built with a length, or they would end there. The last one
        // is split in two literals because "\01" would be a single octal escape.
        std::string before, in, want;
    } cases[] = {
        {"", "%41B", "AB"},
        {"", "100%2", "100"},
        {"x", "a+b", "xa b"},
        {"", "%e9%E9", "\xE9\xE9"},
        {"", "%4G", "\x04"},
        {"", "%G4z", std::string("\0z", 2)},
        {"", "%", ""},
        {"", "ab%4", "ab"},
        {"", "%%41", std::string("\0" "1", 2)},
    };
    for (Case const& c : cases) {
        std::string out = c.before;
        Kbx::urlDecode(c.in, out);
        EXPECT_EQ(out, c.want) << c.in;
    }
    // Every byte survives a round trip.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string enc, dec;
    // A space travels as '+', so a real '+' has to be escaped for the round trip to hold. Both
    // outputs start empty, which matters for the appending decoder.
    Kbx::urlEncode(all, enc);
    Kbx::urlDecode(enc, dec);
    EXPECT_EQ(dec, all);
}

// CPUSpeed() reports 0 and the counter keeps its name; for the profiler calls the test asks only
// that they return.
TEST(KbxStringTest, InertHooks) {
    EXPECT_EQ(Kbx::CPUSpeed(), 0);
    KbxPerfCounter counter("frame");
    KbxProfiler::addPerfCounter(&counter);
    KbxProfiler::newFrame();
    KbxProfiler::report();
    EXPECT_STREQ(counter.name(), "frame");
}

}  // namespace
