// Start-up of the server: what it reads and logs, the port it opens, and
// the bad input that stops it.

#include <enet/enet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "EnetTestServer.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "TzxTerrainGroup.h"

namespace {

using vttest::ServerData;
using vttest::TestServer;

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

TEST(VskServerStart, ReadsSituationSceneryAndOpensThePort) {
    ServerData data;
    // Asks for more than the server gives: 40 players end as 32 slots, so the setting is capped.
    // The name drops only its last extension, so Club.cup.stn becomes Club.cup.
    data.writeSituation("Club.cup.stn", "mp_max_players = 40\nmp_comm_frq = 122.5\ntime = 14:05:09\n");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("Club.cup.stn"));
    VskServer& s = ts.server;
    EXPECT_EQ(s.server_name_, "Club.cup");
    EXPECT_EQ(s.players_.size(), 32u);
    EXPECT_EQ(s.comm_channel_, 180);
    // The clock runs in seconds since midnight: 14:05:09 is 50400 + 300 + 9 = 50709.
    EXPECT_DOUBLE_EQ(s.curr_time_, 14 * 3600 + 5 * 60 + 9);
    EXPECT_EQ(s.scenery_name_, "flat");
    // An assertion that ends the test, because the next line reads through terrain_.
    ASSERT_TRUE(s.terrain_);
    EXPECT_EQ(s.terrain_->terrains_.size(), 1u);
    EXPECT_GT(s.port(), 0);
    // 2.2 km of ground a side: one thermal grid cell.
    EXPECT_EQ(s.grid_rows_, 1);
    EXPECT_EQ(s.grid_cols_, 1);
    EXPECT_NEAR(s.calcTerrainElevation(45.01, 6.01), 500.0, 0.01);
    // Outside the scenery the lookup gives 0 rather than failing. It has to come before the log is
    // copied below, where the missing tile message is expected.
    EXPECT_EQ(s.calcTerrainElevation(30.0, 6.0), 0.0);  // no ground there

    std::string const log = data.log();
    for (char const* line :
         {"Starting Ventara server Ventara Server v1.10.01 (Linux), protocol V1.08", "server name: Club.cup",
          "situation file: Club.cup.stn", "Simulation time: 14:05:09", "BLK045N006E01/terrain", "scenery: flat (flat)",
          "Thermal grid: 1 x 1", "findTerrainTriangle: Missing tile for"})
        EXPECT_TRUE(has(log, line)) << line << "\n" << log;
    // No -nice option was given, so start-up must leave the priority alone.
    EXPECT_FALSE(has(log, "Set priority"));

    // A bot logs in on the situation's port.
    vttest::RawPeer peer;
    ASSERT_TRUE(peer.connect(ts));
    EXPECT_EQ(peer.login(ts, 0x1234, "robo"), 0);
    EXPECT_EQ(s.getNumActivePlayers(), 1);
}

TEST(VskServerStart, SceneryBlocksAndTheirFallback) {
    ServerData data;
    // Both extra blocks must be on disk before init, which opens the scenery. With the fixture's
    // own block at 45 north they make the three terrains counted below.
    vttest::buildFlatSet(data.file("scenery/flat/BLK046N006E01"), 46.0, 6.0, 700.0);
    // Any letter but S counts as north.
    vttest::buildFlatSet(data.file("scenery/flat/BLK044X006E01"), 44.0, 6.0, 300.0);
    data.writeSituation("a.stn", "");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("a.stn"));
    EXPECT_EQ(ts.server.terrain_->terrains_.size(), 3u);
    EXPECT_NEAR(ts.server.calcTerrainElevation(46.01, 6.01), 700.0, 0.01);
    EXPECT_NEAR(ts.server.calcTerrainElevation(44.01, 6.01), 300.0, 0.01);
    // 44.0 to 46.02 north-south: 225 km in rows of 20 km.
    EXPECT_EQ(ts.server.grid_rows_, 12);

    // A scenery of one file set and no blocks.
    ServerData single;
    // The set lies directly in the scenery's directory, with no BLK directory in between. This is
    // the fallback layout.
    vttest::buildFlatSet(single.file("scenery/one"), 10.0, 20.0, 100.0);
    single.writeSituation("b.stn", "terrainId = one\n");
    TestServer ts2(single);
    ASSERT_TRUE(ts2.init("b.stn"));
    EXPECT_NEAR(ts2.server.calcTerrainElevation(10.01, 20.01), 100.0, 0.01);
}

TEST(VskServerStart, MessageOfTheDay) {
    ServerData data;
    // The text has no newline at its end, yet one is expected in motd_: the blank line is kept and
    // the last line is closed.
    vttest::writeFile(data.file("servers/club.motd"), "Welcome\n\nfly safe");
    // This file exists one level above servers, so an empty message for ../secret.txt shows that
    // the name was refused, not that the file was absent.
    vttest::writeFile(data.file("secret.txt"), "not for players");
    struct Case {
        char const* name;
        char const* motd;
        char const* log;
    } const cases[] = {
        {"club.motd", "Welcome\n\nfly safe\n", nullptr},
        {"missing.motd", "", "Couldn't open MOTD file: "},
        // Names from the situation stay inside the servers directory.
        {"../secret.txt", "", "MOTD file name is not a plain file name"},
        {"/etc/passwd", "", "MOTD file name is not a plain file name"},
        {"..", "", "MOTD file name is not a plain file name"},
    };
    for (Case const& c : cases) {
        data.writeSituation("m.stn", std::string("mp_server_message_file = ") + c.name + "\n");
        TestServer ts(data);
        // A message that is missing or refused is only logged; the server must still start.
        ASSERT_TRUE(ts.init("m.stn")) << c.name;
        EXPECT_EQ(ts.server.motd_, c.motd) << c.name;
        if (c.log) {
            EXPECT_TRUE(has(data.log(), c.log)) << c.name;
        }
    }
}

// Each case has its own scope, so its server and its stderr capture are gone before the next
// begins. The capture is declared ahead of the server and therefore outlives it.
TEST(VskServerStart, BadInputStopsStartUp) {
    ServerData data;
    data.writeSituation("ok.stn", "");
    data.writeSituation("noscenery.stn", "terrainId = nowhere\n");
    {
        vttest::StderrCapture err;
        TestServer ts(data);
        EXPECT_FALSE(ts.init("ok.stn", {"-x"}));
        EXPECT_TRUE(has(err.text(), "unknown option: -x\n"));
    }
    {
        TestServer ts(data);
        EXPECT_FALSE(ts.init("missing.stn"));
        // A missing situation file is looked for in the log, with its full path, while the option
        // and scenery errors are looked for on stderr.
        EXPECT_TRUE(has(data.log(), "Couldn't open situation file: " + data.file("servers/missing.stn")));
    }
    {
        vttest::StderrCapture err;
        TestServer ts(data);
        EXPECT_FALSE(ts.init("noscenery.stn"));
        std::string const text = err.text();
        EXPECT_TRUE(has(text, "VskServer: couldn't open any of the terrains in")) << text;
        EXPECT_TRUE(has(text, "Init terrain model: nowhere failed!\n")) << text;
    }
    {
        // The port is taken.
        vttest::EnetTestServer other;
        // The other server holds its port until the scope ends, so the init below finds it in use.
        // The failure is expected both on stderr and in the log.
        int const port = other.start();
        ASSERT_GT(port, 0);
        data.writeSituation("taken.stn", "mp_server_port = " + std::to_string(port) + "\n");
        vttest::StderrCapture err;
        TestServer ts(data);
        EXPECT_FALSE(ts.init("taken.stn"));
        EXPECT_TRUE(has(err.text(), "An error occurred while trying to create an ENet server host.\n"));
        EXPECT_TRUE(has(data.log(), "An error occurred while trying to create an ENet server host."));
    }
}

TEST(VskServerStart, PriorityAboveZeroIsSet) {
    ServerData data;
    data.writeSituation("s.stn", "");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("s.stn", {"-nice=5"}));
    EXPECT_TRUE(has(data.log(), "Set priority = 5"));
    // Process 0 means the calling process. Only a lower bound is checked, since the test may
    // itself have been started with a higher nice value.
    EXPECT_GE(::getpriority(PRIO_PROCESS, 0), 5);
}

TEST(VskServerStart, StaleKillFileIsRemoved) {
    ServerData data;
    data.writeSituation("Club.stn", "");
    // Written before init, so it counts as left over from an earlier run. Its name is the
    // situation's with .kill in place of .stn.
    vttest::writeFile(data.file("servers/Club.kill"), "0\n");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("Club.stn"));
    EXPECT_NE(::access(data.file("servers/Club.kill").c_str(), F_OK), 0);
    // Five passes of a second each give the server time to act on a kill request, had it kept one
    // from the removed file.
    for (int i = 0; i < 5; ++i) ts.step(1000);
    EXPECT_EQ(ts.exits, 0);
    EXPECT_FALSE(has(data.log(), "Shutdown:"));
}

}  // namespace
