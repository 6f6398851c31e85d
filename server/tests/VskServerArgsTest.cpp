// The server's command line and the name its situation file gives it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VskServerArgs.h"

namespace {

struct Parsed {
    bool ok;
    VskServerArgs args;
    std::string bad;
};

Parsed parse(std::vector<char const*> v) {
    // Options start at index 1 of an argv, so the program name goes in front. The list is taken by
    // value, which lets it grow here.
    v.insert(v.begin(), "vtserver");
    Parsed p;
    p.ok = parseServerArgs(static_cast<int>(v.size()), v.data(), p.args, p.bad);
    return p;
}

TEST(VskServerArgs, OptionsAndTheirValues) {
    Parsed p = parse({"-datadir=/srv/vt=data", "-stn=Club.cup.stn", "-log=/tmp/s.log", "-web=example.org:8080",
                      "-web_interval=30.5", "-nice=5", "-debug"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.args.data_dir, "/srv/vt=data");  // after the first '='
    EXPECT_EQ(p.args.stn, "Club.cup.stn");
    EXPECT_EQ(p.args.log_path, "/tmp/s.log");
    EXPECT_EQ(p.args.web_host, "example.org");
    EXPECT_EQ(p.args.web_port, 8080);
    EXPECT_DOUBLE_EQ(p.args.web_interval, 30.5);
    EXPECT_EQ(p.args.nice, 5);

    // With no arguments parsing succeeds and leaves the defaults: empty strings, 60 seconds
    // between web reports and a nice value of 0.
    p = parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.args.data_dir.empty() && p.args.stn.empty() && p.args.log_path.empty() && p.args.web_host.empty());
    EXPECT_EQ(p.args.web_interval, 60.0);
    EXPECT_EQ(p.args.nice, 0);
}

TEST(VskServerArgs, UnknownOptionsAndTheEndOfOptions) {
    // The unknown option stops the parse with a failure, and bad holds that argument as it was
    // written.
    Parsed p = parse({"-stn=a.stn", "-x", "-log=b"});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.bad, "-x");
    // The first argument without "-" ends the options, unknown ones after it too.
    p = parse({"stray", "-x", "-stn=a.stn"});
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.args.stn.empty());
    p = parse({"-stn=a.stn", "stray", "-x"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.args.stn, "a.stn");
    // Found anywhere in the argument.
    p = parse({"--stn=b.stn"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.args.stn, "b.stn");
}

// Numbers outside the range move to its nearest end: -5 becomes an interval of 1, 1e9 becomes
// 86400, and a nice of 99 becomes 19. Text that is no number, and nan, leave the default in place.
TEST(VskServerArgs, NumbersHeldInRange) {
    struct Case {
        char const* arg;
        double interval;
        int nice;
        // Rows about other options leave this out and so also check that per_address keeps its
        // default of 4.
        int per_address = 4;
    } const cases[] = {
        {"-web_interval=0", 1.0, 0},       {"-web_interval=-5", 1.0, 0}, {"-web_interval=nan", 60.0, 0},
        {"-web_interval=1e9", 86400.0, 0}, {"-nice=99", 60.0, 19},       {"-nice=-3", 60.0, -3},
        {"-nice=many", 60.0, 0},           {"-per_address=40", 60.0, 0, 40},
        {"-per_address=0", 60.0, 0, 1},    {"-per_address=9999", 60.0, 0, 255},
        {"-per_address=all", 60.0, 0, 4},
    };
    for (Case const& c : cases) {
        Parsed p = parse({c.arg});
        ASSERT_TRUE(p.ok) << c.arg;
        EXPECT_EQ(p.args.web_interval, c.interval) << c.arg;
        EXPECT_EQ(p.args.nice, c.nice) << c.arg;
        EXPECT_EQ(p.args.per_address, c.per_address) << c.arg;
    }
}

TEST(VskServerArgs, WebHostAndPort) {
    struct Case {
        char const* value;
        bool ok;
        char const* host;
        int port;
    } const cases[] = {
        {"example.org", true, "example.org", 80},      {"example.org:8080", true, "example.org", 8080},
        {"10.0.0.1:1", true, "10.0.0.1", 1},           {"example.org:", false, "example.org", 80},
        {"example.org:0", false, "example.org", 80},   {"example.org:65536", false, "example.org", 80},
        {"example.org:80x", false, "example.org", 80}, {"", true, "", 80},
    };
    for (Case const& c : cases) {
        std::string host;
        // Starts at a value no row expects, so a port of 80 after a refusal shows that
        // splitWebHost wrote it. On failure the host is still set: "example.org:65536" gives
        // false, example.org and 80.
        int port = -1;
        EXPECT_EQ(splitWebHost(c.value, host, port), c.ok) << c.value;
        EXPECT_EQ(host, c.host) << c.value;
        EXPECT_EQ(port, c.port) << c.value;
    }
}

TEST(VskServerArgs, ServerName) {
    std::pair<char const*, char const*> const cases[] = {
        {"Club.cup.stn", "Club.cup"}, {".stn", ".stn"},   {"VTServer.stn", "VTServer"}, {"dir/x.y/Club.stn", "Club"},
        {"dir.d/noext", "noext"},     {"plain", "plain"}, {"a/.hidden", ".hidden"},
    };
    for (auto const& [stn, name] : cases) EXPECT_EQ(serverNameOf(stn), name) << stn;
}

}  // namespace
