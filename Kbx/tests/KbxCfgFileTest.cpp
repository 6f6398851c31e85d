/*
 * Tests a reader for line-based configuration files: which lines it delivers, how it follows
 * includes, and how values, lists, blocks and sections are taken from a line. The usual path is to
 * write a small file into a temporary directory, fetch a line with getLine and hand that buffer to
 * a getter. List and block getters may read further lines from the same reader, so several tests
 * check the buffer and the next line as well as the value. Messages on stderr are part of the
 * expected behaviour and are compared through StderrCapture.
 */
#include "KbxCfgFile.h"

#include <climits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Lines = std::vector<std::string>;

// Every line getLine delivers until it returns false.
Lines readAll(KbxCfgFile& cfg) {
    // Reading stops at the first false, which is not always the end of the input: an include
    // without a name also makes getLine return false once. A test that has to read past that must
    // call getLine itself.
    Lines out;
    char buf[KbxCfgFile::bufsize];
    // The bound keeps a faulty reader from hanging the test.
    while (out.size() < 10000 && cfg.getLine(buf, KbxCfgFile::bufsize)) out.push_back(buf);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening, fail state, rewinding

TEST(KbxCfgFile, DirectoryIsTakenFromThePath) {
    struct Case {
        char const* path;
        char const* dir;
    };
    // The directory is expected from the path text alone, cut at the last slash; no file is
    // created for these cases. A path without a slash gives ".", while a file directly under the
    // root gives an empty string.
    Case const cases[] = {
        {"planes/glider1/parts.cfg", "planes/glider1"},
        {"parts.cfg", "."},
        {"/parts.cfg", ""},
        {"/a/b/parts.cfg", "/a/b"},
        {"./x.cfg", "."},
    };
    for (Case const& c : cases) {
        KbxCfgFile byCtor(c.path);
        EXPECT_EQ(byCtor.dir(), c.dir) << c.path;
        KbxCfgFile byOpen;
        // A reader that has not opened anything already reports the current directory.
        EXPECT_EQ(byOpen.dir(), ".");
        byOpen.open(c.path);
        EXPECT_EQ(byOpen.dir(), c.dir) << c.path;
    }
}

TEST(KbxCfgFile, MissingFileSetsFailStateAndReadsNothing) {
    vttest::TempDir tmp;
    KbxCfgFile cfg(tmp.file("nope.cfg").c_str());
    EXPECT_TRUE(cfg.fail());
    char buf[KbxCfgFile::bufsize];
    EXPECT_FALSE(cfg.getLine(buf, KbxCfgFile::bufsize));

    // A later open of an existing file clears the state, a failing one sets it.
    std::string const good = tmp.write("good.cfg", "a = 1\n");
    // The same reader is used again, so the fail state left by the missing file must not stick to
    // the next one.
    cfg.open(good.c_str());
    EXPECT_FALSE(cfg.fail());
    EXPECT_THAT(readAll(cfg), ElementsAre("a = 1"));
    cfg.open(tmp.file("other-missing.cfg").c_str());
    EXPECT_TRUE(cfg.fail());
    EXPECT_FALSE(cfg.getLine(buf, KbxCfgFile::bufsize));
}

TEST(KbxCfgFile, ReaderCanBeRewoundAfterTheEnd) {
    vttest::TempDir tmp;
    tmp.write("common.cfg", "c = 3\nd = 4\n");
    // The last line has no line feed, so the end of the file is met while "b = 2" is being read.
    // The line must still be delivered, and the rewinding below starts from a stream that has hit
    // its end.
    std::string const path = tmp.write("top.cfg", "a = 1\ninclude = common.cfg\nb = 2");
    KbxCfgFile cfg(path);
    vttest::StderrCapture err;
    Lines const first = readAll(cfg);
    EXPECT_THAT(first, ElementsAre("a = 1", "c = 3", "d = 4", "b = 2"));
    // clear() has to come first: seekg does nothing on a standard stream whose failbit is set.
    cfg.clear();
    cfg.seekg(0);
    EXPECT_EQ(readAll(cfg), first);

    // Stopped inside the include file: rewind() goes back to the top file.
    char buf[KbxCfgFile::bufsize];
    cfg.rewind();
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    // The first call gives "a = 1" and this one follows the include, so the reader now stands in
    // common.cfg with "d = 4" still unread.
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    EXPECT_STREQ(buf, "c = 3");
    cfg.rewind();
    EXPECT_EQ(readAll(cfg), first);

    // Also after a failed include.
    tmp.write("top.cfg", "a = 1\ninclude = gone.cfg\nb = 2\n");
    cfg.open(path);
    EXPECT_THAT(readAll(cfg), ElementsAre("a = 1"));
    // Reading ended in an error here, not at the end of the file. rewind() must remove that state
    // too, or the second pass would deliver nothing instead of "a = 1".
    cfg.rewind();
    EXPECT_THAT(readAll(cfg), ElementsAre("a = 1"));
}

// ---------------------------------------------------------------------------
// Significant lines

TEST(KbxCfgFile, DeliversSignificantLinesOnly) {
    vttest::TempDir tmp;
    std::string const path = tmp.write("t.cfg",
                                       "# comment\n"
                                       "\n"
                                       "a = 1\n"
                                       "   # indented hash is not a comment\n"
                                       "  \t\n"
                                       "b = 2\r\n"
                                       "#last comment\n"
                                       "c = 3");  // no line feed at the end
    KbxCfgFile cfg(path);
    // Only a hash in column one makes a comment, and only a truly empty line is dropped. Lines of
    // blanks and indented hashes reach the caller, and a carriage return stays at the end of its
    // line, so the getters have to cope with all three.
    EXPECT_THAT(readAll(cfg), ElementsAre("a = 1", "   # indented hash is not a comment", "  \t",
                                          "b = 2\r", "c = 3"));
    char buf[KbxCfgFile::bufsize];
    EXPECT_FALSE(cfg.getLine(buf, KbxCfgFile::bufsize)) << "stays at the end";
}

TEST(KbxCfgFile, LongLinesAreCutAndTheRestIsNeverDelivered) {
    // The lengths sit around 511, the most characters delivered from one line: l511 must come
    // through whole and l512 must lose exactly its last character. X, Y and Z mark the parts that
    // may not turn up anywhere.
    std::string const l511(511, 'a');
    std::string const l512 = std::string(511, 'b') + "X";
    std::string const l2000 = std::string(511, 'c') + std::string(1489, 'Y');
    std::string const tail = std::string(511, 'd') + "ZZZ";  // last line, no line feed
    vttest::TempDir tmp;
    std::string const path =
        tmp.write("long.cfg", l511 + "\n" + l512 + "\nnext = 1\n" + l2000 + "\n#c\nafter = 2\n" + tail);
    // The lines after the cut ones show that the leftover is skipped up to its own line feed and
    // no further: "next = 1" survives, and "#c" is still seen as a comment in column one.
    KbxCfgFile cfg(path);
    EXPECT_THAT(readAll(cfg), ElementsAre(l511, std::string(511, 'b'), "next = 1", std::string(511, 'c'),
                                          "after = 2", std::string(511, 'd')));
}

TEST(KbxCfgFile, ListOnACutLineEndsThereAndSparesTheNextLines) {
    // The cut took the closing bracket: the list must not take the keys of
    // the following lines as its elements.
    std::string list = "colors = [";
    while (list.size() < 600) list += " 1.5";
    // The loop ends at 10 + 148 * 4 = 602 characters, so this bracket lies far behind the cut at
    // 511. The cut falls after 125 whole elements and one blank, so no number is split.
    list += " ]";
    vttest::TempDir tmp;
    KbxCfgFile cfg(tmp.write("cut.cfg", list + "\nwidth = 800\n"));
    char buf[KbxCfgFile::bufsize];
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    std::vector<double> values;
    vttest::StderrCapture err;
    EXPECT_FALSE(cfg.getRealArray(buf, "colors", values));
    EXPECT_NE(err.text().find("list line too long"), std::string::npos);
    // "width = 800" must still be the next line, which proves that the list getter did not read on
    // in search of its bracket.
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    int width = 0;
    EXPECT_TRUE(cfg.getIntVal(buf, "width", width));
    EXPECT_EQ(width, 800);
}

TEST(KbxCfgFile, SmallerBufferCutsTheLineTheSameWay) {
    vttest::TempDir tmp;
    KbxCfgFile cfg(tmp.write("t.cfg", "abcdefghij\nk = 1\n"));
    char buf[8];
    // A buffer of 8 holds 7 characters and the terminator. The remaining "hij" is dropped and must
    // not appear as a line of its own.
    ASSERT_TRUE(cfg.getLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "abcdefg");
    ASSERT_TRUE(cfg.getLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "k = 1");
}

// ---------------------------------------------------------------------------
// Key rule and scalar values

TEST(KbxCfgFile, KeyRule) {
    struct Case {
        char const* line;
        char const* key;
        bool matches;
    };
    // The key must stand at the start or after whitespace and must be followed by whitespace, so
    // "mass= 5" fails where "mass =5" passes. It need not be the first word of the line, which is
    // why an indented comment can match. Callers that need the stricter test have isFirstWordKey.
    Case const cases[] = {
        {"mass = 5", "mass", true},
        {"mass\t= 5", "mass", true},
        {"mass =5", "mass", true},
        {"  mass = 5", "mass", true},
        {"   # mass = 5", "mass", true},
        {"mass= 5", "mass", false},
        {"mass=5", "mass", false},
        {"Mass = 5", "mass", false},
        {"xmass = 5", "mass", false},
        {"mass_2 = 5", "mass", false},
        {"mass2 = 5", "mass", false},
        {"delta_position = 5", "position", false},
        // Only the first occurrence counts, even if a later one would fit.
        {"massive = 1 mass = 5", "mass", false},
        // A value word equal to the key, followed by a blank, matches too.
        {"name = mass ", "mass", true},
        {"mass\r= 5", "mass", true},
        {"a = 5", "", false},
    };
    KbxCfgFile cfg;
    for (Case const& c : cases) {
        // The preset text shows whether a failed lookup writes to the caller's buffer; it must
        // not, because callers try one key after another on the same line.
        char value[KbxCfgFile::bufsize] = "unchanged";
        EXPECT_EQ(cfg.getStringVal(c.line, c.key, value), c.matches) << '"' << c.line << "\" key " << c.key;
        if (!c.matches) {
            EXPECT_STREQ(value, "unchanged") << c.line;
        }
    }
}

TEST(KbxCfgFile, FirstWordKey) {
    struct Case {
        char const* line;
        char const* key;
        bool matches;
    };
    // Unlike the rule above, the key has to be the first word, and '=' or the end of the line may
    // follow it directly. So "pos=[1 2 3]" and a bare "pos" match, while "name = pos " does not.
    Case const cases[] = {
        {"pos = [1 2 3]", "pos", true},
        {"  \tpos\t= 1", "pos", true},
        {"pos=[1 2 3]", "pos", true},
        {"pos", "pos", true},
        {"pos\r", "pos", true},
        {"pos\v= 1", "pos", true},
        {"position = [1 2 3]", "pos", false},
        {"pos[1 2 3]", "pos", false},
        {"Pos = 1", "pos", false},
        {"xpos = 1", "pos", false},
        // A value word equal to the key is not the line's key.
        {"name = pos ", "pos", false},
        {"po", "pos", false},
        {"   ", "pos", false},
        {"", "pos", false},
        {"= 1", "", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(KbxCfgFile::isFirstWordKey(c.line, c.key), c.matches) << '"' << c.line << "\" key " << c.key;
    }
    // Null for either argument is a plain mismatch, not an error.
    EXPECT_FALSE(KbxCfgFile::isFirstWordKey(nullptr, "pos"));
    EXPECT_FALSE(KbxCfgFile::isFirstWordKey("pos = 1", nullptr));
}

TEST(KbxCfgFile, IntValues) {
    struct Case {
        char const* line;
        bool found;
        int value;
    };
    // Once the key matches and something other than whitespace follows the '=', the value counts
    // as found, even if it is no number: "n = abc" gives true and 0. Parsing stops at the first
    // character that does not fit, so 12.7 gives 12 and 3-4 gives 3. Numbers out of range are held
    // at INT_MAX or INT_MIN.
    Case const cases[] = {
        {"n = 42", true, 42},
        {"n =-5", true, -5},
        {"n = +7", true, 7},
        {"n = 12.7", true, 12},
        {"n = abc", true, 0},
        {"n = 80 # comment", true, 80},
        {"n = 80# comment", true, 80},
        {"n = 3-4", true, 3},
        {"n = --3", true, 0},
        {"n = 99999999999", true, INT_MAX},
        {"n = -99999999999", true, INT_MIN},
        {"n = 123456789012345678901234567890", true, INT_MAX},
        {"n = -2147483648", true, INT_MIN},
        {"n =   ", false, -1},
        {"n = \r", false, -1},
        {"n 5", false, -1},
    };
    KbxCfgFile cfg;
    for (Case const& c : cases) {
        // -1 is not the value of any found case, so it shows that an unsuccessful call left v
        // alone.
        int v = -1;
        EXPECT_EQ(cfg.getIntVal(c.line, "n", v), c.found) << c.line;
        EXPECT_EQ(v, c.value) << c.line;
    }
}

TEST(KbxCfgFile, RealValues) {
    struct Case {
        char const* line;
        bool found;
        double value;
    };
    // Only plain decimal notation counts: "0x10" is read up to the x and gives 0, and "inf" gives
    // 0 as well. An exponent without digits is ignored, so "7e" is 7. A comma ends the number, so
    // "1,5" is 1.
    Case const cases[] = {
        {"x = 120.5", true, 120.5},
        {"x = 1.5e3", true, 1500.0},
        {"x = 2E-2", true, 0.02},
        {"x = -0.25", true, -0.25},
        {"x = +3", true, 3.0},
        {"x = 1,5", true, 1.0},
        {"x = 1.2.3", true, 1.2},
        {"x = x", true, 0.0},
        {"x = 0x10", true, 0.0},
        {"x = inf", true, 0.0},
        {"x = 80 # kg", true, 80.0},
        {"x = 5#kg", true, 5.0},
        {"x = 7e", true, 7.0},
        {"   # x = 5", true, 5.0},
        {"x =", false, -1.0},
        {"x= 5", false, -1.0},
    };
    KbxCfgFile cfg;
    for (Case const& c : cases) {
        double v = -1.0;
        EXPECT_EQ(cfg.getRealVal(c.line, "x", v), c.found) << c.line;
        EXPECT_DOUBLE_EQ(v, c.value) << c.line;
    }
}

TEST(KbxCfgFile, BoolValues) {
    struct Case {
        char const* line;
        bool found;
        bool value;  // expected afterwards; starts as the opposite of a found value
    };
    // Case does not matter, and a digit right after the word is accepted, whereas a letter is not:
    // "true1" passes here and "truex" is refused below.
    Case const cases[] = {
        {"b = true", true, true},   {"b = TRUE", true, true},  {"b =False", true, false},
        {"b = true1", true, true},  {"b = true # c", true, true},
    };
    KbxCfgFile cfg;
    for (Case const& c : cases) {
        // Starting from the opposite value makes sure that the getter really wrote the result.
        bool v = !c.value;
        EXPECT_EQ(cfg.getBoolVal(c.line, "b", v), c.found) << c.line;
        EXPECT_EQ(v, c.value) << c.line;
    }
    for (char const* line : {"b = 1", "b = yes", "b = truex", "b = ", "b = \"true\"", "b= true"}) {
        // Two variables with opposite values are needed, since a wrong write of true would go
        // unseen in t and a wrong write of false would go unseen in f.
        bool t = true, f = false;
        EXPECT_FALSE(cfg.getBoolVal(line, "b", t)) << line;
        EXPECT_FALSE(cfg.getBoolVal(line, "b", f)) << line;
        EXPECT_TRUE(t);
        EXPECT_FALSE(f);
    }
}

TEST(KbxCfgFile, StringValues) {
    struct Case {
        char const* line;
        bool found;
        char const* value;
    };
    // The value runs from the first character after the blanks behind '=' to the hash, with
    // whitespace at its end removed. Quotes and further '=' signs are kept as text. A value that
    // is only a comment is found but empty; one that is only blanks is not found and leaves the
    // buffer unchanged.
    Case const cases[] = {
        {"s = LS 4  # comment", true, "LS 4"},
        {"s = # only a comment", true, ""},
        {"s =Fuselage", true, "Fuselage"},
        {"s = \"quoted\" text ", true, "\"quoted\" text"},
        {"s = a=b", true, "a=b"},
        {"s = trailing\t \r", true, "trailing"},
        {"s =   ", false, "unchanged"},
        {"s", false, "unchanged"},
    };
    KbxCfgFile cfg;
    for (Case const& c : cases) {
        char v[KbxCfgFile::bufsize] = "unchanged";
        EXPECT_EQ(cfg.getStringVal(c.line, "s", v), c.found) << c.line;
        EXPECT_STREQ(v, c.value) << c.line;
    }

    // A positive size limits what is copied.
    char small[4];
    // Size 4 leaves room for three characters and the terminator, and a value that had to be cut
    // still counts as found.
    EXPECT_TRUE(cfg.getStringVal("s = abcdef", "s", small, sizeof small));
    EXPECT_STREQ(small, "abc");
}

// ---------------------------------------------------------------------------
// Includes

TEST(KbxCfgFile, IncludeKeyRule) {
    struct Case {
        char const* line;
        bool include;
    };
    // "include" must be the first word, but it may touch the '=', unlike the keys of the value
    // getters. A bare "include" with nothing behind it is delivered as an ordinary line.
    Case const cases[] = {
        {"include = inc.cfg", true},
        {"include=inc.cfg", true},
        {"include\t= inc.cfg", true},
        {"   include = inc.cfg", true},
        {"include_gear = 1", false},
        {"includes = inc.cfg", false},
        {"gear = include", false},
        {"name = my include = inc.cfg", false},
        {"xinclude = inc.cfg", false},
        {"include", false},
    };
    vttest::TempDir tmp;
    tmp.write("inc.cfg", "from include\n");
    for (Case const& c : cases) {
        // t.cfg is written anew for each case while inc.cfg stays. The line "last" shows that
        // reading returns to the including file.
        std::string const path = tmp.write("t.cfg", std::string(c.line) + "\nlast\n");
        KbxCfgFile cfg(path);
        // Created inside the loop so that each case is compared with its own messages only.
        vttest::StderrCapture err;
        Lines const lines = readAll(cfg);
        if (c.include) {
            EXPECT_THAT(lines, ElementsAre("from include", "last")) << c.line;
            EXPECT_EQ(err.text(), "include inc.cfg\ninclude path = " + tmp.file("inc.cfg") + "\n") << c.line;
        } else {
            EXPECT_THAT(lines, ElementsAre(c.line, "last")) << c.line;
            // A line that merely resembles an include must not cause a message either.
            EXPECT_EQ(err.text(), "") << c.line;
        }
    }
}

TEST(KbxCfgFile, NestedIncludesResolveAgainstTheTopDirectory) {
    vttest::TempDir tmp;
    vttest::TempDir other;
    // An absolute name is used as it stands. It points into a second directory, so it could not be
    // found by putting the top directory in front.
    std::string const abs = other.write("abs.cfg", "abs 1\n");
    tmp.write("sub/a.cfg", "a 1\ninclude = sub/b.cfg\na 2\n");
    tmp.write("sub/b.cfg", "b 1\ninclude = " + abs + "\n#\nb 2\n");
    // Would be taken if paths were relative to the including file.
    tmp.write("sub/sub/b.cfg", "wrong\n");
    tmp.write("empty.cfg", "# nothing significant\n\n");
    std::string const top =
        tmp.write("top.cfg", "top 1\ninclude = sub/a.cfg\ntop 2\ninclude = empty.cfg\ntop 3");
    KbxCfgFile cfg(top);
    vttest::StderrCapture err;
    // Each file goes on right after its include line once the inner file is used up, which is why
    // "b 2" precedes "a 2" and "a 2" precedes "top 2". empty.cfg adds no line, and getLine moves
    // on to "top 3" within the same call.
    EXPECT_THAT(readAll(cfg), ElementsAre("top 1", "a 1", "b 1", "abs 1", "b 2", "a 2", "top 2", "top 3"));
    std::string const log = err.text();
    EXPECT_THAT(log, HasSubstr("include sub/a.cfg\ninclude path = " + tmp.file("sub/a.cfg") + "\n"));
    EXPECT_THAT(log, HasSubstr("include sub/b.cfg\ninclude path = " + tmp.file("sub/b.cfg") + "\n"));
    EXPECT_THAT(log, HasSubstr("include " + abs + "\ninclude path = " + abs + "\n"));
    EXPECT_THAT(log, Not(HasSubstr("failed")));
}

TEST(KbxCfgFile, FailedIncludeEndsTheReading) {
    vttest::TempDir tmp;
    tmp.write("sub/a.cfg", "a 1\ninclude = missing.cfg\na 2\n");
    std::string const top = tmp.write("top.cfg", "top 1\ninclude = sub/a.cfg\ntop 2\n");
    KbxCfgFile cfg(top);
    vttest::StderrCapture err;
    // The failure sits one level down, yet it ends the whole input: neither "a 2" nor "top 2" is
    // delivered. A half-read configuration thus stops at the gap instead of continuing without the
    // missing part.
    EXPECT_THAT(readAll(cfg), ElementsAre("top 1", "a 1"));
    char buf[KbxCfgFile::bufsize];
    EXPECT_FALSE(cfg.getLine(buf, KbxCfgFile::bufsize)) << "every later call fails as well";
    EXPECT_THAT(err.text(),
                HasSubstr("include missing.cfg\nKbxCfgFile: include: " + tmp.file("missing.cfg") + " failed!\n"));
}

TEST(KbxCfgFile, IncludeWithoutNameIsReportedAndReadingGoesOn) {
    vttest::TempDir tmp;
    // Both forms count as lacking a name: nothing but blanks after the '=', and a word that
    // follows without any '='.
    KbxCfgFile cfg(tmp.write("t.cfg", "a 1\ninclude =  \t\nb 2\ninclude foo\nc 3\n"));
    vttest::StderrCapture err;
    char buf[KbxCfgFile::bufsize];
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    EXPECT_STREQ(buf, "a 1");
    // This false is not the end of the input. The reader stays usable and the next call delivers
    // "b 2", so a caller that loops while getLine is true stops early here.
    EXPECT_FALSE(cfg.getLine(buf, KbxCfgFile::bufsize));
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    EXPECT_STREQ(buf, "b 2");
    EXPECT_FALSE(cfg.getLine(buf, KbxCfgFile::bufsize));
    ASSERT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    EXPECT_STREQ(buf, "c 3");
    EXPECT_EQ(err.text(), "KbxCfgFile: include: missing filename!\nKbxCfgFile: include: missing filename!\n");
}

TEST(KbxCfgFile, SelfIncludeStopsAtTheDepthLimit) {
    vttest::TempDir tmp;
    std::string const path = tmp.write("self.cfg", "a = 1\ninclude = self.cfg\nb = 2\n");
    KbxCfgFile cfg(path);
    vttest::StderrCapture err;
    // Each level delivers "a = 1" and then opens the file again. When the limit is hit the reading
    // ends, so the "b = 2" lines waiting on all levels never come.
    Lines const lines = readAll(cfg);
    // The top file plus the deepest allowed nesting, then the failure.
    EXPECT_EQ(lines, Lines(KbxCfgFile::max_include_depth + 1, "a = 1"));
    std::string const log = err.text();
    EXPECT_THAT(log, HasSubstr("KbxCfgFile: include: " + path + " failed!\n"));
    // The first and the last match are at the same place, so the failure is reported once and not
    // again by each level on the way out.
    EXPECT_EQ(log.find("failed!"), log.rfind("failed!"));
}

TEST(KbxCfgFile, IncludeDepthLimitAllowsTheLastLevel) {
    vttest::TempDir tmp;
    int const depth = KbxCfgFile::max_include_depth;
    for (int i = 1; i <= depth; ++i) {
        std::string text = "level " + std::to_string(i) + "\n";
        // The last file has no include, so the chain f1 to f<depth> uses the allowed nesting
        // exactly and must not trip the limit.
        if (i < depth) text += "include = f" + std::to_string(i + 1) + ".cfg\n";
        tmp.write("f" + std::to_string(i) + ".cfg", text);
    }
    KbxCfgFile cfg(tmp.write("top.cfg", "include = f1.cfg\nend\n"));
    vttest::StderrCapture err;
    Lines const lines = readAll(cfg);
    // One line from each level plus "end" from the top file. This has to be an ASSERT, because the
    // checks below index into lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(depth + 1));
    EXPECT_EQ(lines[depth - 1], "level " + std::to_string(depth));
    EXPECT_EQ(lines.back(), "end");
    EXPECT_THAT(err.text(), Not(HasSubstr("failed")));
}

// ---------------------------------------------------------------------------
// Lists

namespace {

// A reader on a file whose first significant line is in buf.
struct FirstLine {
    // Declared before cfg, so the directory object is destroyed after the reader that has a file
    // open in it.
    vttest::TempDir tmp;
    KbxCfgFile cfg;
    char buf[KbxCfgFile::bufsize] = {};

    explicit FirstLine(std::string const& text) {
        cfg.open(tmp.write("list.cfg", text).c_str());
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(cfg.getLine(buf, KbxCfgFile::bufsize));
    }
    // The line that follows in the input, or "<end>".
    std::string next() {
        // A buffer of its own, so that buf still shows what the getter left in it.
        char line[KbxCfgFile::bufsize];
        return cfg.getLine(line, KbxCfgFile::bufsize) ? line : "<end>";
    }
};

}  // namespace

TEST(KbxCfgFile, NumberListsOverSeveralLines) {
    {
        FirstLine f("v = [ 1 2\n  3 ]\nafter\n");
        // The old elements must be gone afterwards: a list that is found replaces the contents of
        // the vector and does not append.
        std::vector<int> v{9, 9};
        EXPECT_TRUE(f.cfg.getIntArray(f.buf, "v", v));
        EXPECT_THAT(v, ElementsAre(1, 2, 3));
        EXPECT_STREQ(f.buf, "  3 ]") << "the buffer holds the last line of the list";
        EXPECT_EQ(f.next(), "after");
    }
    {
        FirstLine f("v = [ 1.5 -2e1 # comment\n# column-one comment\n\n   # indented comment\n  3.25]tail\n");
        std::vector<double> v;
        // Comments and empty lines may stand between elements, also an indented comment that
        // getLine itself delivers. Text behind the closing bracket is ignored, even if it touches
        // it.
        EXPECT_TRUE(f.cfg.getRealArray(f.buf, "v", v));
        EXPECT_THAT(v, ElementsAre(1.5, -20.0, 3.25));
    }
    {
        FirstLine f("v = [\n  1\n  2\n]\n");
        std::vector<int> v;
        EXPECT_TRUE(f.cfg.getIntArray(f.buf, "v", v));
        EXPECT_THAT(v, ElementsAre(1, 2));
    }
    {
        vttest::TempDir inc;
        std::string const more = inc.write("more.cfg", "2\n");
        FirstLine f("v = [ 1\ninclude = " + more + "\n 3 ]\n");
        vttest::StderrCapture err;
        std::vector<int> v;
        // The list getter fetches its lines through getLine, so an include in the middle of a list
        // is followed and its numbers are placed in order. The constructor of f read only the
        // first line, so the include messages fall into err.
        EXPECT_TRUE(f.cfg.getIntArray(f.buf, "v", v));
        EXPECT_THAT(v, ElementsAre(1, 2, 3));
    }
}

TEST(KbxCfgFile, NumberListsOnOneLine) {
    struct Case {
        char const* line;
        bool found;
        std::vector<double> values;
    };
    Case const cases[] = {
        {"v = [1 2 3]", true, {1, 2, 3}},
        {"v = [ 0.35\t0.0 -0.12 ] ignored", true, {0.35, 0.0, -0.12}},
        {"v =[4]", true, {4}},
        {"v = [ 1.5e3 1.2.3 ]", true, {1500, 1.2}},
        // An empty number list reads as one 0.
        {"v = [ ]", true, {0}},
        {"v = []", true, {0}},
        // Not this key's list: the vector is left alone.
        {"v = 1 2 3", false, {7}},
        {"v= [1]", false, {7}},
        {"w = [1]", false, {7}},
    };
    for (Case const& c : cases) {
        FirstLine f(std::string(c.line) + "\n");
        // The 7 tells the two outcomes apart: it is replaced when the list is found and remains
        // when the line does not hold this key's list. An empty list also counts as found, and its
        // single 0 cannot be told from a written 0.
        std::vector<double> v{7};
        EXPECT_EQ(f.cfg.getRealArray(f.buf, "v", v), c.found) << c.line;
        EXPECT_EQ(v, c.values) << c.line;
    }
}

TEST(KbxCfgFile, StringLists) {
    struct Case {
        char const* text;
        bool found;
        std::vector<std::string> values;
    };
    // Elements are split at whitespace, and quotes hold several words together when they open an
    // element. The closing bracket must stand apart from an unquoted element but may follow a
    // closing quote, so "b]" is an element while ["a b" "c"] ends as expected.
    Case const cases[] = {
        {"v = [ a b ]\nnext\n", true, {"a", "b"}},
        {"v = [ \"two words\" plain ]\n", true, {"two words", "plain"}},
        {"v = [\"a b\" \"c\"]\n", true, {"a b", "c"}},
        {"v = [ x\"y z ]\n", true, {"x\"y", "z"}},
        {"v = [ a # comment\n   # indented comment\n b\n ]\n", true, {"a", "b"}},
        // An unquoted element keeps a touching bracket; reading goes on.
        {"v = [ a b]\n c ]\n", true, {"a", "b]", "c"}},
        {"v = [ ]\n x ]\n", true, {"]", "x"}},
        // A quote that is not closed ends with its line.
        {"v = [ \"open quote\n c ]\n", true, {"open quote", "c"}},
        {"v = [ a\n   \t\n b ]\n", false, {"a"}},
    };
    for (Case const& c : cases) {
        FirstLine f(c.text);
        std::vector<std::string> v{"old"};
        vttest::StderrCapture err;
        // The last case returns false because a line of blanks breaks off the list. The elements
        // read so far are kept, and nothing is written to stderr.
        EXPECT_EQ(f.cfg.getStringArray(f.buf, "v", v), c.found) << c.text;
        EXPECT_EQ(v, c.values) << c.text;
        EXPECT_EQ(err.text(), "") << c.text;
    }
}

TEST(KbxCfgFile, ListWithoutClosingBracketAtTheEnd) {
    {
        FirstLine f("v = [ 1 2\n 3\n# the end");
        std::vector<int> v;
        vttest::StderrCapture err;
        // The input ends before a bracket is found. The result is false, but the vector holds the
        // elements read so far, so a caller must check the return value and not the size.
        EXPECT_FALSE(f.cfg.getIntArray(f.buf, "v", v));
        EXPECT_EQ(err.text(), "missing end tag for int array in config file\n");
        EXPECT_THAT(v, ElementsAre(1, 2, 3));
    }
    {
        FirstLine f("v = [ 0.5\n");
        std::vector<double> v;
        vttest::StderrCapture err;
        EXPECT_FALSE(f.cfg.getRealArray(f.buf, "v", v));
        // Integer, real and string lists share this one message text.
        EXPECT_EQ(err.text(), "missing end tag for int array in config file\n");
        EXPECT_THAT(v, ElementsAre(0.5));
    }
    {
        // The bracket touches b and so belongs to the element, which leaves the list open until
        // the input ends.
        FirstLine f("v = [ a b]");
        std::vector<std::string> v;
        vttest::StderrCapture err;
        EXPECT_FALSE(f.cfg.getStringArray(f.buf, "v", v));
        EXPECT_EQ(err.text(), "missing end tag for int array in config file\n");
        EXPECT_THAT(v, ElementsAre("a", "b]"));
    }
    {
        // A line of whitespace where elements are expected: false, no message.
        FirstLine f("v = [ 1\n  \r\n 2 ]\n");
        std::vector<int> v;
        vttest::StderrCapture err;
        EXPECT_FALSE(f.cfg.getIntArray(f.buf, "v", v));
        EXPECT_EQ(err.text(), "");
        EXPECT_THAT(v, ElementsAre(1));
    }
}

TEST(KbxCfgFile, NumberListStopsAtTextThatCannotBeAnElement) {
    struct Case {
        char const* text;
        std::vector<int> values;
        char const* buffer;  // line left in the caller's buffer
        char const* next;    // line the caller reads next
    };
    // The element before the offending character is kept: "1," gives 1 and then stops at the
    // comma. An integer list also stops at the point in 1.5 and returns false, whereas getIntVal
    // accepts such a number and cuts it.
    Case const cases[] = {
        {"v = [1, 2, 3]\nnext\n", {1}, "v = [1, 2, 3]", "next"},
        {"v = [ 1 x ]\nnext\n", {1}, "v = [ 1 x ]", "next"},
        {"v = [ 1.5 ]\nnext\n", {1}, "v = [ 1.5 ]", "next"},
        {"v = [ \"1\" ]\nnext\n", {}, "v = [ \"1\" ]", "next"},
        // A forgotten bracket: the list stops at the next key's line and
        // leaves the rest of the block to the caller.
        {"v = [ 1 2 3\nmass = 5\n}\n", {1, 2, 3}, "mass = 5", "}"},
        {"v = [ 1 2\n}\nafter\n", {1, 2}, "}", "after"},
    };
    for (Case const& c : cases) {
        FirstLine f(c.text);
        std::vector<int> v{9};
        vttest::StderrCapture err;
        EXPECT_FALSE(f.cfg.getIntArray(f.buf, "v", v)) << c.text;
        EXPECT_THAT(err.text(), HasSubstr("unexpected text in array")) << c.text;
        EXPECT_EQ(v, c.values) << c.text;
        // After a forgotten bracket the next key's line has already been read and lies in the
        // buffer. A caller that simply fetches another line would lose "mass = 5", as the check of
        // next() shows.
        EXPECT_STREQ(f.buf, c.buffer) << c.text;
        EXPECT_EQ(f.next(), c.next) << c.text;
    }
    // Real lists take '.', 'e' and 'E' as number characters, but not ','.
    FirstLine f("v = [ 1,5 ]\n");
    std::vector<double> v;
    vttest::StderrCapture err;
    EXPECT_FALSE(f.cfg.getRealArray(f.buf, "v", v));
    EXPECT_THAT(v, ElementsAre(1.0));
}

// ---------------------------------------------------------------------------
// Blocks and sections

TEST(KbxCfgFile, StartBlock) {
    struct Case {
        char const* text;
        bool starts;
        char const* next;  // line delivered after getStartBlock
    };
    // Whitespace must follow the name, and the '{' may stand on the same line or open the next
    // significant one. "mass \n{" therefore starts a block, while "mass\n{" does not, because
    // getLine strips the line feed and nothing is left behind the name.
    Case const cases[] = {
        {"mass {\na\n", true, "a"},
        {"  mass{ x = 1\na\n", false, "a"},  // key followed by '{', no whitespace
        {"mass { }\na\n", true, "a"},
        {"mass \n{\na\n", true, "a"},
        {"mass\r\n  {\na\n", true, "a"},
        {"mass\t\n# comment\n\n{\na\n", true, "a"},
        {"mass\n{\na\n", false, "{"},   // no whitespace after the name: not this block
        {"mass \nx = 1\na\n", false, "a"},  // the line after the name is consumed
        {"mass ", false, "<end>"},
        {"massive {\na\n", false, "a"},
    };
    for (Case const& c : cases) {
        FirstLine f(c.text);
        EXPECT_EQ(f.cfg.getStartBlock(f.buf, "mass"), c.starts) << c.text;
        // Shows how far the getter read. On a name without '{' it fetches one more line and does
        // not give it back, so "x = 1" is gone; if the name itself does not match, no line is
        // consumed.
        EXPECT_EQ(f.next(), c.next) << c.text;
    }
}

TEST(KbxCfgFile, EndBlock) {
    KbxCfgFile cfg;
    // A closing brace anywhere in the line is enough, even behind a hash or after an opening
    // brace. A value inside a block therefore must not contain one.
    for (char const* line : {"}", "  }  ", "a = x # }", "mass { }"}) EXPECT_TRUE(cfg.getEndBlock(line)) << line;
    for (char const* line : {"a = 1", "{", ""}) EXPECT_FALSE(cfg.getEndBlock(line)) << line;
}

TEST(KbxCfgFile, FindSection) {
    vttest::TempDir tmp;
    std::string const path = tmp.write("s.cfg",
                                       "a = 1\n"
                                       "[wind]\n"        // no whitespace after the bracket
                                       "[windy] \n"
                                       "[wind] \n"
                                       "speed = 4\n");
    {
        KbxCfgFile cfg(path);
        // Both "[wind]" without whitespace behind it and "[windy] " have to be passed over. Had
        // the first one matched, readAll would also deliver the two headers that follow it. The
        // reader is left on the line after the header.
        EXPECT_TRUE(cfg.findSection("wind"));
        EXPECT_THAT(readAll(cfg), ElementsAre("speed = 4"));
    }
    {
        KbxCfgFile cfg(path);
        // The search only runs forward, and a section that does not exist uses up the input.
        EXPECT_FALSE(cfg.findSection("rain"));
        EXPECT_THAT(readAll(cfg), IsEmpty());
    }
}

// ---------------------------------------------------------------------------
// Whitespace helpers

TEST(KbxCfgFile, SkipWhiteSpace) {
    char text[] = " \t\r\v\f x y";
    // Six whitespace characters precede the x, among them vertical tab and form feed, so the
    // result is text + 6; the blank after x is not touched.
    EXPECT_EQ(KbxCfgFile::skipWhiteSpace(text), text + 6);
    char blank[] = " \t\r\n";
    // Text without anything but whitespace gives null, not a pointer to the terminator, so callers
    // have to test the result before using it.
    EXPECT_EQ(KbxCfgFile::skipWhiteSpace(blank), nullptr);
    char empty[] = "";
    EXPECT_EQ(KbxCfgFile::skipWhiteSpace(empty), nullptr);

    vttest::TempDir tmp;
    KbxCfgFile cfg(tmp.write("w.cfg", " \n\t z = 1\n"));
    // This overload works on the stream and, unlike getLine, crosses line ends. It stops in front
    // of the first other character, which get() then returns.
    cfg.skipWhiteSpace();
    EXPECT_EQ(cfg.get(), 'z');
}

// ---------------------------------------------------------------------------
// A mass block file with an include, read the way block readers do.

TEST(KbxCfgFile, MassFileWithInclude) {
    vttest::TempDir tmp;
    tmp.write("planes/glider1/common.cfg", "# shared values\nwing_span = 15.0\nclass = Std \n");
    // The include is named relative to the directory of parts.cfg, and the position list is spread
    // over two lines, so one pass covers includes, comments, blocks and lists together.
    std::string const path = tmp.write("planes/glider1/parts.cfg",
                                       "# structure of the glider\n"
                                       "include = common.cfg\n"
                                       "mass {\n"
                                       "  name = Fuselage   # text after the hash is not part of the name\n"
                                       "  mass = 120.5\n"
                                       "  position = [ 0.35 0.0\n"
                                       "               -0.12 ]\n"
                                       "}\n");
    KbxCfgFile cfg(path);
    ASSERT_FALSE(cfg.fail());
    EXPECT_EQ(cfg.dir(), tmp.file("planes/glider1"));

    vttest::StderrCapture err;
    char line[KbxCfgFile::bufsize];
    double span = 0;
    char cls[KbxCfgFile::bufsize] = "";
    char name[KbxCfgFile::bufsize] = "";
    double mass = 0;
    std::vector<double> position;
    int blocks = 0;
    bool closed = false;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        // Each getter returns false and leaves its target alone when the line is not its own,
        // which is what allows this chain of attempts on one buffer.
        if (cfg.getRealVal(line, "wing_span", span)) continue;
        if (cfg.getStringVal(line, "class", cls)) continue;
        if (cfg.getStartBlock(line, "mass")) {
            ++blocks;
            // The inner loop shares reader and buffer with the outer one. It ends at the brace or
            // at the end of the input, and only the brace sets closed, so an unfinished block
            // would be noticed below.
            while (cfg.getLine(line, KbxCfgFile::bufsize)) {
                if (cfg.getEndBlock(line)) {
                    closed = true;
                    break;
                }
                if (cfg.getStringVal(line, "name", name)) continue;
                if (cfg.getRealVal(line, "mass", mass)) continue;
                if (cfg.getRealArray(line, "position", position)) {
                    // The getter fetched the second line of the list into the caller's buffer, so
                    // the next getLine goes on with the closing brace.
                    EXPECT_STREQ(line, "               -0.12 ]");
                    continue;
                }
            }
        }
    }
    EXPECT_DOUBLE_EQ(span, 15.0);
    // The line in common.cfg ends in a blank, which must not become part of the value.
    EXPECT_STREQ(cls, "Std");
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(closed);
    EXPECT_STREQ(name, "Fuselage");
    EXPECT_DOUBLE_EQ(mass, 120.5);
    EXPECT_THAT(position, ElementsAre(0.35, 0.0, -0.12));
    EXPECT_EQ(err.text(), "include common.cfg\ninclude path = " + tmp.file("planes/glider1/common.cfg") + "\n");
}
