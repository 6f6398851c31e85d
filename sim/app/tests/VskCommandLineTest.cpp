// The simulator's command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VskCommandLine.h"

namespace {

// Puts a program name in front, as the real argv has one at index 0; the vector is taken by value,
// so the caller's list stays unchanged.
bool parse(std::vector<char const*> args, Vsk::CommandLine& line) {
    args.insert(args.begin(), "ventsim");
    return Vsk::parseCommandLine(static_cast<int>(args.size()), args.data(), line);
}

TEST(CommandLine, OptionsAndDefaults) {
    Vsk::CommandLine line;
    ASSERT_TRUE(parse({}, line));
    EXPECT_EQ(line.data_dir, "");
    EXPECT_EQ(line.situation, "");
    EXPECT_FALSE(line.resume);
    EXPECT_EQ(line.gui, "vt_gui");
    EXPECT_FALSE(line.movie_path_set);
    EXPECT_DOUBLE_EQ(line.movie_fps, 20.0);

    line = {};
    ASSERT_TRUE(parse({"-datadir=/d=x", "-stn=demo.stn", "-resume", "-gui=none", "-movie_path=/m", "-movie_fps=12.5"},
                      line));
    EXPECT_EQ(line.data_dir, "/d=x");  // everything after the first '='
    EXPECT_EQ(line.situation, "demo.stn");
    EXPECT_TRUE(line.resume);
    EXPECT_EQ(line.gui, "none");
    EXPECT_TRUE(line.movie_path_set);
    EXPECT_EQ(line.movie_path, "/m");
    EXPECT_DOUBLE_EQ(line.movie_fps, 12.5);

    // A first argument without '-' ends the options: nothing is read.
    line = {};
    // Read as an option, -bogus would be refused, so success shows that parsing stopped at
    // demo.stn.
    ASSERT_TRUE(parse({"demo.stn", "-stn=other.stn", "-bogus"}, line));
    EXPECT_EQ(line.situation, "");
    // An empty -datadir= is no data directory.
    line = {};
    ASSERT_TRUE(parse({"-datadir="}, line));
    EXPECT_EQ(line.data_dir, "");
}

TEST(CommandLine, RefusedArguments) {
    // Besides unknown names, -resumed shows that -resume must match whole, not as a prefix. A
    // frame rate must be finite, above 0 and a number to its end: 10x fails although it begins
    // with 10.
    for (char const* bad : {"-wx=weather.dat", "-resumed", "-x", "-", "-movie_fps=0", "-movie_fps=-5",
                            "-movie_fps=abc", "-movie_fps=", "-movie_fps=nan", "-movie_fps=inf", "-movie_fps=10x"}) {
        Vsk::CommandLine line;
        // The valid -stn comes first, so bad_argument must name the argument that failed.
        EXPECT_FALSE(parse({"-stn=a.stn", bad}, line)) << bad;
        EXPECT_EQ(line.bad_argument, bad);
    }
}

}  // namespace
