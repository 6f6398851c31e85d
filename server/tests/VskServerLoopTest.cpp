// The main loop on a clock the test drives: time synchronisation, idle
// players, the empty server's clock, passes nested by ground lookups, and
// shutdown by control file.

#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "VskMPBot.h"

namespace {

using vttest::RawPeer;
using vttest::ServerData;
using vttest::TestServer;

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

int count(std::string const& text, std::string const& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

bool exists(std::string const& path) { return ::access(path.c_str(), F_OK) == 0; }

std::vector<std::uint8_t> syncBatch() {
    return {VskNet::NOOP, VskNet::NOOP, VskNet::NOOP, VskNet::NOOP, VskNet::NOOP, VskNet::SERVER_SYNC};
}

// A server with one player logged in on a raw peer.
struct OnePlayer {
    explicit OnePlayer(std::string const& keys = "") : ts(data) {
        data.writeSituation("s.stn", keys);
        EXPECT_TRUE(ts.init("s.stn"));
        EXPECT_TRUE(peer.connect(ts));
        EXPECT_EQ(peer.login(ts, 0xBEEF, "robo"), 0);
        peer.clear();
    }
    ServerData data;
    TestServer ts;
    RawPeer peer;
};

TEST(VskServerLoop, SyncAfterOneSecondThenEveryFive) {
    OnePlayer p;
    p.ts.step(999);
    p.peer.pump();
    EXPECT_TRUE(p.peer.received.empty());
    p.ts.step(1);
    p.peer.pump();
    ASSERT_EQ(p.peer.opcodes(), syncBatch());
    // The server's time, advanced by half the round trip.
    ENetPeer const* sp = p.ts.server.players_[0]->peer_;
    double const want = p.ts.server.curr_time_ + sp->roundTripTime * 0.5 / 1000.0;
    EXPECT_EQ(std::get<VskNet::ServerSync>(p.peer.received.back()).server_time, static_cast<float>(want));
    EXPECT_NEAR(p.ts.server.curr_time_, 12 * 3600 + 1.0, 1e-9);
    EXPECT_TRUE(has(p.data.log(), "Player 0 (robo): RTT = "));

    p.peer.clear();
    for (int i = 0; i < 4999; ++i) p.ts.step(1);
    p.peer.pump();
    EXPECT_TRUE(p.peer.received.empty());
    p.ts.step(1);
    p.peer.pump();
    EXPECT_EQ(p.peer.opcodes(), syncBatch());
}

TEST(VskServerLoop, ClockCountsMillisecondsAtMiddayAndAcrossMidnight) {
    OnePlayer p;
    double const t0 = p.ts.server.curr_time_;
    // A float second of the day steps about 4 ms here: 1 ms passes must add up.
    for (int i = 0; i < 1000; ++i) p.ts.step(1);
    EXPECT_NEAR(p.ts.server.curr_time_ - t0, 1.0, 1e-6);
    // The local clock wraps at midnight; the server's time goes on.
    p.ts.now_ms = 24 * 3600 * 1000 - 500;
    p.ts.server.clock_.ms_ = p.ts.now_ms;
    double const t1 = p.ts.server.curr_time_;
    p.ts.step(1000);
    EXPECT_EQ(p.ts.now_ms, 500);
    EXPECT_NEAR(p.ts.server.curr_time_ - t1, 1.0, 1e-6);
}

TEST(VskServerLoop, DroppedPlayerIdlesThenTimesOut) {
    ServerData data;
    data.writeSituation("s.stn", "");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("s.stn"));
    // The launcher's login: the bot logs in and disconnects.
    vttest::TempDir home;
    VskMPBotOptions o;
    o.port = ts.server.port();
    o.data_dir = home.path();
    o.nick = "launcher";
    VskMPBot bot(o);
    bool logged_in = false;
    std::thread t([&] { logged_in = bot.login(); });
    while (!logged_in || ts.server.getNumActivePlayers() > 0) {
        ts.server.processNetworkEvents(5);
        if (ts.server.getNumConnectedPlayers() == 1 && ts.server.getNumActivePlayers() == 0) break;
    }
    t.join();
    ASSERT_TRUE(logged_in);
    ASSERT_EQ(ts.server.getNumConnectedPlayers(), 1);
    EXPECT_TRUE(ts.server.players_[0]->idle_);
    EXPECT_DOUBLE_EQ(ts.server.players_[0]->idle_time_, 360.0);
    EXPECT_TRUE(has(data.log(), "Player 0 (launcher) is idle (360.000000 seconds left)"));

    for (int i = 0; i < 359; ++i) ts.step(1000);
    EXPECT_EQ(ts.server.getNumConnectedPlayers(), 1);
    EXPECT_FALSE(has(data.log(), "Idle timeout"));
    ts.step(1000);
    EXPECT_EQ(ts.server.getNumConnectedPlayers(), 0);
    EXPECT_EQ(count(data.log(), "Idle timeout for player 0, disconnecting"), 1);
}

TEST(VskServerLoop, EmptyServerClockGoesBackToTheStart) {
    struct Case {
        char const* keys;
        bool player;
        bool reset;
    } const cases[] = {
        {"", false, true},
        {"", true, false},                                 // a slot is taken
        {"start_gate_open_time = 50000\n", false, false},  // the gate opens later
    };
    for (Case const& c : cases) {
        ServerData data;
        data.writeSituation("s.stn", c.keys);
        TestServer ts(data);
        ASSERT_TRUE(ts.init("s.stn"));
        RawPeer peer;
        if (c.player) {
            ASSERT_TRUE(peer.connect(ts));
            ASSERT_EQ(peer.login(ts, 7, "p"), 0);
        }
        for (int i = 0; i < 19; ++i) ts.step(100);
        EXPECT_NEAR(ts.server.curr_time_, 43201.9, 1e-6);
        ts.step(100);  // 2 s
        EXPECT_NEAR(ts.server.curr_time_, c.reset ? 43200.1 : 43202.0, 1e-6) << c.keys << c.player;
        EXPECT_EQ(has(data.log(), "Timer reset: curr_time = 43200"), c.reset);
    }
}

// Ground that takes its time: each lookup moves the test's clock on by six
// seconds, so every timer is due in any pass that runs meanwhile.
struct SlowGround : VskServerGround {
    SlowGround(TestServer& ts) : ts_(ts) {}
    bool findTriangle(double, double, TzxSearchTriangle& tri) override {
        ++calls;
        max_nested = std::max(max_nested, ts_.server.nestedPasses());
        ts_.now_ms += 6000;
        tri.height_ = 500.0;
        return true;
    }
    void cacheCleanup(std::int64_t& before, std::int64_t& after, std::int64_t& limit) override {
        before = after = limit = 0;
    }
    TestServer& ts_;
    int calls = 0;
    int max_nested = 0;
};

VskNet::AircraftUpdate update(int id, double t) {
    VskNet::AircraftUpdate u;
    u.player_id = static_cast<std::uint8_t>(id);
    u.state.time_ = t;
    u.state.latitude_ = 45.01;
    u.state.longitude_ = 6.01;
    u.state.altitude_ = 1200.0;
    return u;
}

TEST(VskServerLoop, PlayerLeavingDuringAGroundLookup) {
    OnePlayer p("start_gate_open_time = 86000\n");  // no clock reset when the slot is gone
    auto ground = std::make_unique<SlowGround>(p.ts);
    SlowGround* g = ground.get();
    p.ts.server.setGround(std::move(ground));
    // A first state, so that the next one works on the slot after its
    // lookup (ground speed, ground contact).
    p.ts.server.updateAircraft(0, update(0, 43199.0).state);
    p.ts.server.clock_.ms_ = p.ts.now_ms;
    p.ts.step(500);  // the first sync is not due yet
    // A state and the logout in one datagram: the logout is served by the
    // pass nested in the state's ground lookup.
    p.peer.send(update(0, 43200.5));
    p.peer.send(VskNet::PlayerNotice{VskNet::LOGOUT, 0});
    enet_host_flush(p.peer.host);
    p.ts.step(0, 200);
    EXPECT_EQ(g->calls, 2);
    EXPECT_EQ(g->max_nested, 0);
    EXPECT_EQ(p.ts.server.getNumConnectedPlayers(), 0);
    EXPECT_TRUE(has(p.data.log(), "Player 0 (robo) logged out"));
    // The nested pass ran no timers: the six seconds are counted by the
    // next pass, which syncs nobody, as nobody is left.
    EXPECT_NEAR(p.ts.server.curr_time_, 43200.5, 1e-9);
    p.ts.step(0);
    EXPECT_NEAR(p.ts.server.curr_time_, 43206.5, 1e-9);
}

TEST(VskServerLoop, NestedPassesDoNotSyncOrNestFurther) {
    OnePlayer p;
    auto ground = std::make_unique<SlowGround>(p.ts);
    SlowGround* g = ground.get();
    p.ts.server.setGround(std::move(ground));
    p.ts.step(500);
    // Three states in one datagram: the second is served inside the first
    // one's lookup, the third only by the next pass.
    for (int i = 0; i < 3; ++i) p.peer.send(update(0, 43200.5 + i));
    enet_host_flush(p.peer.host);
    p.ts.step(0, 200);
    EXPECT_EQ(g->calls, 2);
    EXPECT_EQ(g->max_nested, 1);  // a lookup inside the nested pass serves nothing more
    p.peer.pump();
    EXPECT_TRUE(p.peer.received.empty());
    // 12 s of lookups: the next pass syncs once.
    p.ts.step(0);
    p.peer.pump();
    EXPECT_EQ(p.peer.opcodes(), syncBatch());
    EXPECT_EQ(count(p.data.log(), "Player 0 (robo): RTT = "), 1);
    EXPECT_NEAR(p.ts.server.sync_timer_, 5.0, 1e-9);
}

TEST(VskServerLoop, KillFileWithMinutesAndMessage) {
    OnePlayer p;
    std::string const kill = p.data.file("servers/s.kill");
    vttest::writeFile(p.data.file("servers/s.pid"), "1234\n");
    vttest::writeFile(kill, "5\nServer goes down for the night\n");
    p.ts.step(1001);
    p.peer.pump();
    // The message at once, to the player.
    bool told = false;
    for (auto const& m : p.peer.received)
        if (auto const* s = std::get_if<VskNet::SystemMsg>(&m)) told = s->text == "Server goes down for the night";
    EXPECT_TRUE(told);
    EXPECT_TRUE(has(p.data.log(), "Shutdown: 5 min, msg = Server goes down for the night"));
    EXPECT_TRUE(exists(kill));  // left until the shutdown
    for (int i = 0; i < 299; ++i) p.ts.step(1000);
    EXPECT_EQ(p.ts.exits, 0);
    // Read once: no second announcement while the shutdown is pending.
    EXPECT_EQ(count(p.data.log(), "Shutdown: 5 min"), 1);
    p.ts.step(1000);
    EXPECT_EQ(p.ts.exits, 1);
    EXPECT_EQ(p.ts.exit_status, 0);
    EXPECT_FALSE(exists(kill));
    EXPECT_FALSE(exists(p.data.file("servers/s.pid")));
    EXPECT_TRUE(has(p.data.log(), "Server Shutdown"));
    EXPECT_EQ(p.ts.server.port(), 0);
    p.ts.step(1000);  // nothing runs after the end
    EXPECT_EQ(p.ts.exits, 1);
}

TEST(VskServerLoop, KillFileMinutes) {
    struct Case {
        char const* text;
        int minutes;
        char const* log;
    } const cases[] = {
        {"0\n", 0, "Shutdown: 0 min, msg = (no message)"},
        {"soon\n", 0, "Shutdown: 0 min, msg = (no message)"},
        {"-5\nbye\n", 0, "Shutdown: 0 min, msg = bye"},
        {"2 minutes\n", 2, "Shutdown: 2 min"},
        // Held before it is turned into seconds.
        {"99999999999999999999\n", VskServer::max_kill_minutes, "Shutdown: minutes held at"},
    };
    for (Case const& c : cases) {
        ServerData data;
        data.writeSituation("s.stn", "");
        TestServer ts(data);
        ASSERT_TRUE(ts.init("s.stn"));
        vttest::writeFile(data.file("servers/s.kill"), c.text);
        ts.step(1001);
        EXPECT_TRUE(has(data.log(), c.log)) << c.text << data.log();
        EXPECT_DOUBLE_EQ(ts.server.shutdown_timer_, c.minutes * 60.0) << c.text;
        ts.step(1);
        EXPECT_EQ(ts.exits, c.minutes == 0 ? 1 : 0) << c.text;
    }
}

}  // namespace
