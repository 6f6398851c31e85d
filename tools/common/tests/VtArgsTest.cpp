// The tools' command-line parser, and the tools' own command lines run as
// programs.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TestSupport.h"
#include "VtArgs.h"

namespace {

// A command line of every kind of declaration.
struct Parsed {
    // The defaults differ from the values the tests pass, so a variable that was never written
    // shows up.
    std::string out = "unset";
    int tiles = 2;
    double alt = 1000.0;
    std::string shape = "demo";
    bool verbose = false;
    std::vector<std::string> files;
    std::vector<double> speeds;
};

// The setters hold references into p, so p must outlive the returned parser. Returning it by value
// is fine, as no setter refers to the local args.
VtArgs declare(Parsed& p) {
    VtArgs args("vt_x");
    args.text("out", "DIR", p.out).required();
    args.integer("tiles", "N", p.tiles, 1, 64);
    args.number("alt", "M", p.alt, -500.0, 20000.0);
    args.choice("shape", {"demo", "plane"}, p.shape);
    args.flag("verbose", p.verbose);
    // Takes exactly one argument by default, so a second bare argument goes on to SPEED.
    args.positional("FILE", [&p](std::string const& v) {
        p.files.push_back(v);
        return true;
    });
    args.positional(
        "SPEED",
        [&p](std::string const& v) {
            double x = 0.0;
            // The range check sits in the setter, so "0" and "fast" give the same kind of "bad
            // SPEED" message.
            if (!VtArgs::toDouble(v, x) || x <= 0.0) return false;
            p.speeds.push_back(x);
            return true;
        },
        0, -1);
    // The parser leaves here unparsed, so a test can also ask it for its usage line alone.
    return args;
}

// Success needs a status of its own, -1, because 0 stands for -help, where parse() returns false
// too.
struct Case {
    std::vector<std::string> args;
    int status;           // -1: parsed
    std::string message;  // the error, after "vt_x: "
};

TEST(VtArgsTest, CommandLinesParsedOrRefusedWithTheirMessage) {
    // Most refused lines hold a single mistake, since parsing stops at the first. The last two
    // show that order decides: -help before a bad key gives 0, after it 2.
    Case const cases[] = {
        {{"-out=d", "f"}, -1, ""},
        {{"f", "-out=d", "-verbose", "80", "-tiles=64", "120.5"}, -1, ""},
        {{"-out=a", "-out=b", "f"}, -1, ""},  // the last value holds
        {{"-out=d", "--", "-f"}, -1, ""},     // a file named like an option
        {{"-out=d", "-"}, -1, ""},            // "-" is a name
        {{"-out=d", "-bogus=1", "f"}, 2, "unknown argument -bogus=1"},
        {{"-out=d", "-bogus", "f"}, 2, "unknown argument -bogus"},
        {{"-out=d", "--out=e", "f"}, 2, "unknown argument --out=e"},
        {{"-out=d", "-=1", "f"}, 2, "unknown argument -=1"},
        {{"-out=d", "-ou=1", "f"}, 2, "unknown argument -ou=1"},
        {{"-out=d", "-tiles", "f"}, 2, "-tiles needs a value: -tiles=N"},
        {{"-out=d", "-verbose=1", "f"}, 2, "-verbose takes no value"},
        {{"-out=d", "-tiles=0", "f"}, 2, "bad value for -tiles: '0'"},
        {{"-out=d", "-tiles=65", "f"}, 2, "bad value for -tiles: '65'"},
        {{"-out=d", "-tiles=3x", "f"}, 2, "bad value for -tiles: '3x'"},
        {{"-out=d", "-tiles=", "f"}, 2, "bad value for -tiles: ''"},
        {{"-out=d", "-tiles=99999999999", "f"}, 2, "bad value for -tiles: '99999999999'"},
        {{"-out=d", "-alt=nan", "f"}, 2, "bad value for -alt: 'nan'"},
        {{"-out=d", "-alt=1e9", "f"}, 2, "bad value for -alt: '1e9'"},
        {{"-out=d", "-shape=cone", "f"}, 2, "bad value for -shape: 'cone'"},
        {{"-out=", "f"}, 2, "bad value for -out: ''"},
        {{"f"}, 2, "-out=DIR is needed"},
        {{"-out=d"}, 2, "FILE is needed"},
        {{"-out=d", "f", "-5"}, 2, "unknown argument -5"},
        {{"-out=d", "f", "fast"}, 2, "bad SPEED: fast"},
        {{"-out=d", "f", "0"}, 2, "bad SPEED: 0"},
        {{"-help", "-bogus"}, 0, ""},
        {{"-bogus", "-help"}, 2, "unknown argument -bogus"},
    };
    for (Case const& c : cases) {
        std::string line;
        for (std::string const& a : c.args) line += a + " ";
        // Names the command line in a failure, as all cases share the same expectations.
        SCOPED_TRACE(line);
        // A fresh target and parser for each case, so no value or seen mark carries over.
        Parsed p;
        VtArgs args = declare(p);
        bool const ok = args.parse(c.args);
        EXPECT_EQ(ok, c.status < 0);
        if (c.status >= 0) {
            EXPECT_EQ(args.exitStatus(), c.status);
        }
        // Checked for parsed lines and for help too, where the message must be empty.
        EXPECT_EQ(args.message(), c.message.empty() ? "" : "vt_x: " + c.message);
    }
}

TEST(VtArgsTest, ValuesReachTheirVariables) {
    Parsed p;
    VtArgs args = declare(p);
    // Options stand between the positionals on purpose: "a.dat" fills FILE, and "90" and "110"
    // both reach SPEED although -verbose comes between them.
    ASSERT_TRUE(args.parse({"-alt=-12.5", "a.dat", "-shape=plane", "-out=x", "-tiles=7", "90", "-verbose", "110"}))
        << args.message();
    EXPECT_EQ(p.out, "x");
    EXPECT_EQ(p.tiles, 7);
    EXPECT_DOUBLE_EQ(p.alt, -12.5);
    EXPECT_EQ(p.shape, "plane");
    EXPECT_TRUE(p.verbose);
    // Only the first bare argument may land here; a second entry would mean FILE took more than
    // its limit of one.
    EXPECT_EQ(p.files, std::vector<std::string>{"a.dat"});
    EXPECT_EQ(p.speeds, (std::vector<double>{90.0, 110.0}));

    // Options left out keep their defaults.
    Parsed q;
    VtArgs plain = declare(q);
    ASSERT_TRUE(plain.parse({"-out=y", "b.dat"}));
    EXPECT_EQ(q.tiles, 2);
    EXPECT_DOUBLE_EQ(q.alt, 1000.0);
    EXPECT_EQ(q.shape, "demo");
    EXPECT_FALSE(q.verbose);
    EXPECT_TRUE(q.speeds.empty());
}

TEST(VtArgsTest, UsageListsEveryDeclarationWithinEightyColumns) {
    Parsed p;
    VtArgs args = declare(p);
    // The first line ends at column 76 after FILE; adding " [SPEED...]" would make 87, past the
    // limit of 79, so it moves down. Its indent is 12, the length of "usage: vt_x" plus one.
    EXPECT_EQ(args.usage(),
              "usage: vt_x -out=DIR [-tiles=N] [-alt=M] [-shape=demo|plane] [-verbose] FILE\n"
              "            [SPEED...]\n");

    VtArgs many("vt_long");
    std::string s;
    // Nine options force two breaks: the first line ends after delta at column 76, the second
    // after hotel at 74, and india stands alone on the third. They can share s because nothing is
    // parsed.
    for (char const* key : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india"})
        many.text(key, "VALUE", s);
    std::string const text = many.usage();
    std::size_t start = 0;
    int lines = 0;
    // Counts a line for each newline, so the last line is checked only because usage() ends with
    // one.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines) {
        EXPECT_LT(nl - start, 80u) << text;
        if (lines > 0) {
            // The real indent is 15 here; nine blanks are enough to tell a continuation from a
            // line that starts with text.
            EXPECT_EQ(text.substr(start, 9), "         ") << text;
        }
    }
    EXPECT_GT(lines, 1);
    // The last option must survive the final line break.
    EXPECT_NE(text.find("[-india=VALUE]"), std::string::npos);
}

TEST(VtArgsTest, StrictNumbers) {
    int n = 0;
    double x = 0.0;
    EXPECT_TRUE(VtArgs::toInt("-17", n));
    EXPECT_EQ(n, -17);
    // 2147483648 is one above INT_MAX; where long has 64 bits, strtol accepts it and only the
    // range check refuses it. "0x" stops at the x, as the base is 10.
    for (char const* bad : {"", "1.5", "12a", "0x", "2147483648"}) EXPECT_FALSE(VtArgs::toInt(bad, n)) << bad;
    EXPECT_TRUE(VtArgs::toDouble("2.5e3", x));
    EXPECT_DOUBLE_EQ(x, 2500.0);
    // "1,5" and "5 " leave text behind the number, while the others but "" are read in full and
    // refused as not finite.
    for (char const* bad : {"", "1,5", "inf", "-nan", "1e999", "5 "}) EXPECT_FALSE(VtArgs::toDouble(bad, x)) << bad;
}

// Every tool refuses an unknown key with exit status 2, the message and its
// usage line on standard error, nothing else there and nothing on standard
// output.
TEST(VtArgsTest, EveryToolRefusesAnUnknownKeyWithStatusTwo) {
    // Needs these programs built in VT_BIN_DIR. The unknown key is met before required options are
    // checked, so no tool needs its real arguments here.
    for (char const* tool : {"vt_cloudgen", "vt_demoflight", "vt_forestbuild", "vt_framepeers", "vt_modelgen",
                             "vt_polartest", "vt_terrainbuild", "vt_terrainview", "vt_mpbot", "vt_netimpair",
                             "vt_skytex"}) {
        SCOPED_TRACE(tool);
        std::string out;
        // Set up before the tool runs, so that its error output is caught.
        vttest::StderrCapture capture;
        int const status = vttest::runProgram({std::string(VT_BIN_DIR) + "/" + tool, "-bogus=1"}, out);
        std::string const err = capture.text();
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out, "");
        // The blank after the tool's name means that at least one option or positional must follow
        // in its usage line.
        std::string const head = std::string(tool) + ": unknown argument -bogus=1\nusage: " + tool + " ";
        EXPECT_EQ(err.substr(0, head.size()), head) << err;
        // Only the usage's continuation lines after that: no log line at exit.
        for (std::size_t nl = err.find('\n', head.size()); nl != std::string::npos && nl + 1 < err.size();
             nl = err.find('\n', nl + 1))
            EXPECT_EQ(err[nl + 1], ' ') << err;
        // The empty test comes first because back() on an empty string is undefined.
        EXPECT_TRUE(!err.empty() && err.back() == '\n') << err;
    }
}

TEST(VtArgsTest, ToolHelpGoesToStandardOutputWithStatusZero) {
    std::string out;
    vttest::StderrCapture capture;
    int const status = vttest::runProgram({std::string(VT_BIN_DIR) + "/vt_terrainbuild", "-help"}, out);
    std::string const err = capture.text();
    EXPECT_EQ(status, 0);
    // Compares just the first 29 characters, so options after -out can change freely. No bracket
    // before -out shows that it is required.
    EXPECT_EQ(out.substr(0, 29), "usage: vt_terrainbuild -out=D");
    // Help is not an error, so unlike a refused key it must leave standard error empty.
    EXPECT_EQ(err, "");
}

}  // namespace
