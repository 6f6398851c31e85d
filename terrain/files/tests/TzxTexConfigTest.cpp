/*
 * Checks the tile path patterns and the small config files that hold them. A pattern has to
 * contain exactly three plain integer placeholders, since it is later filled in with three
 * numbers, and its path has to be relative without climbing out of its directory. The config tests
 * write files into a temporary directory, read them back and compare both the settings and the
 * messages on stderr. A StderrCapture therefore has to exist before the call whose message it
 * should catch.
 */
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TzxTexConfig.h"

namespace {

TEST(TzxTexPattern, OnlyThreeIntegerPlaceholdersAreFilledIn) {
    struct Case {
        char const* pattern;
        // The field doubles as the expected result. In the padded case "%2d" turns 7 into " 7" and
        // "%-3d" turns 12 into "12 ".
        char const* name;  // null: refused
    } const cases[] = {
        {"L%d/%03d_%03d.dds.gz", "L3/007_012.dds.gz"},
        {"tex/%d_%d_%d.dds.gz", "tex/3_7_12.dds.gz"},
        {"%i-%2d-%-3d|", "3- 7-12 |"},
        {"100%%/%d/%d/%d", "100%/3/7/12"},
        {"%d/%d", nullptr},                 // two
        {"%d/%d/%d/%d", nullptr},           // four
        {"%s/%d/%d", nullptr},              // a string conversion
        {"%d/%d/%n", nullptr},              // writes through a pointer
        {"%d/%d/%x", nullptr},
        {"%d/%d/%ld", nullptr},             // length modifier
        {"%d/%d/%*d", nullptr},
        {"%d/%d/%100d", nullptr},           // width beyond two digits
        {"%d/%d/%d%", nullptr},             // dangling percent
    };
    for (Case const& c : cases) {
        // A refused pattern must leave the output string untouched, which this marker reveals.
        std::string name = "unchanged";
        bool const ok = Tzx::formatTexPath(c.pattern, 3, 7, 12, name);
        EXPECT_EQ(ok, c.name != nullptr) << c.pattern;
        // The check alone has to agree with the formatting, so a pattern can be judged before any
        // numbers are known.
        EXPECT_EQ(Tzx::checkTexPattern(c.pattern), c.name != nullptr) << c.pattern;
        EXPECT_EQ(name, c.name ? c.name : "unchanged") << c.pattern;
    }
    std::string name;
    EXPECT_TRUE(Tzx::formatTexPath("%03d_%d_%d", -4, 0, 0, name));
    // The sign counts towards the width of 3, so only one zero is added.
    EXPECT_EQ(name, "-04_0_0");
    // The placeholders are fine here; the 263-character result is what gets refused.
    EXPECT_FALSE(Tzx::formatTexPath(std::string(260, 'a') + "%d%d%d", 1, 2, 3, name));
}

TEST(TzxTexPattern, RelativePathsThatStayBelowTheirDirectory) {
    // Two dots matter only as a whole path component, so "..a" and "a.." are ordinary names.
    for (char const* ok : {"L%d/x", "a/b/c", "..a/b", "a../b", "./a"}) EXPECT_TRUE(Tzx::isSafeRelativePath(ok)) << ok;
    // The doubled slash in the last entry must not hide the ".." behind it.
    for (char const* bad : {"", "/abs/x", "..", "../x", "a/../b", "a/..", "a//../b"})
        EXPECT_FALSE(Tzx::isSafeRelativePath(bad)) << bad;
}

TEST(TzxTexConfig, ReadsPathRelativeToItsFileAndSize) {
    vttest::TempDir dir;
    std::string const tex = dir.write("t/b.tex", "# tiles\npath = tex/%d_%d_%d.dds.gz\nformat = DXT2\nsize = 256\n");
    Tzx::TexConfig c;
    vttest::StderrCapture err;
    ASSERT_TRUE(Tzx::readTexConfig(tex, c));
    // The path is resolved against the directory of the config file, not the working directory.
    EXPECT_EQ(c.path, dir.path() + "/t/tex/%d_%d_%d.dds.gz");
    EXPECT_EQ(c.size, 256);
    std::string const text = err.text();
    // An unsupported format costs only a warning; path and size are still taken. The text is
    // matched exactly, including the missing space.
    EXPECT_NE(text.find("warning: invalid pixel format: DXT2ignored\n"), std::string::npos);
    EXPECT_NE(text.find("tex_path_ = " + c.path), std::string::npos);

    std::string const out = dir.file("w.tex");
    // The pattern is written as given, and the directory is added only on reading.
    ASSERT_TRUE(Tzx::writeTexConfig(out, "L%d/%03d_%03d.dds.gz", "DXT1", 128));
    Tzx::TexConfig w;
    ASSERT_TRUE(Tzx::readTexConfig(out, w));
    EXPECT_EQ(w.path, dir.path() + "/L%d/%03d_%03d.dds.gz");
    EXPECT_EQ(w.size, 128);
}

TEST(TzxTexConfig, RefusesMissingSettingsAndUnsafePaths) {
    vttest::TempDir dir;
    struct Case {
        char const* text;
        // A size of 0 counts as missing, and a path that is refused is reported just like an
        // absent one.
        char const* message;
    } const cases[] = {
        {"path = a/%d/%d/%d\n", "error: missing texture size!"},
        {"path = a/%d/%d/%d\nsize = 0\n", "error: missing texture size!"},
        {"size = 64\n", "error: missing texture path!"},
        {"path=a/%d/%d/%d\nsize = 64\n", "error: missing texture path!"},  // key against '='
        {"path = /etc/%d%d%d\nsize = 64\n", "error: missing texture path!"},
        {"path = ../x/%d%d%d\nsize = 64\n", "error: missing texture path!"},
        {"path = %s%n%d\nsize = 64\n", "error: missing texture path!"},
    };
    for (Case const& c : cases) {
        std::string const tex = dir.write("c.tex", c.text);
        Tzx::TexConfig cfg;
        vttest::StderrCapture err;
        EXPECT_FALSE(Tzx::readTexConfig(tex, cfg)) << c.text;
        EXPECT_NE(err.text().find(c.message), std::string::npos) << c.text;
        // This holds even when the path was valid and only the size was missing, so a failed read
        // never hands out half a configuration.
        EXPECT_TRUE(cfg.path.empty());
    }
    vttest::StderrCapture err;
    Tzx::TexConfig cfg;
    EXPECT_FALSE(Tzx::readTexConfig(dir.file("none.tex"), cfg));
    EXPECT_NE(err.text().find("couldn't open config file!"), std::string::npos);
}

}  // namespace
