// Web status reports against a directory of our own on 127.0.0.1 that
// records the raw requests and decodes them with Python's parse_qs: the
// forms of the server and of its players, registration and then update,
// and a directory that never answers, trickles or drops the connection,
// which the main loop never waits for.

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeDirectory.h"
#include "KbxSocket.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "VskServerAircraft.h"
#include "VskUpdateThread.h"

namespace {

using vttest::FakeDirectory;
using vttest::RawPeer;
using vttest::ServerData;
using vttest::TestServer;
using Requests = std::vector<FakeDirectory::Request>;

// Names that need every kind of escape, bytes above 127 among them.
std::string const pilot = "Anna & Bob = +2 Zoë";
std::string const nick = "an na=1&x";
std::string const comp = "Ü+";

std::string fmt(char const* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// n connections done (answered or not).
auto closed(std::size_t n) {
    return [n](Requests const& r) {
        std::size_t k = 0;
        for (auto const& q : r) k += q.closed;
        return k >= n;
    };
}

// Polls every 10 ms until done() holds or the real seconds run out. The
// update thread and the directory may be held up long on a loaded
// machine; a wait that holds ends at once.
template <class F>
bool within(double seconds, F&& done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool isServerPost(FakeDirectory::Request const& r) {
    return r.request_line == "POST /multiplayer/server_update/ HTTP/1.0";
}

TEST(VskUpdateThread, RegistersUntilAnIdComesThenUpdates) {
    FakeDirectory dir;
    ASSERT_TRUE(dir.ok()) << "python3 and the fake directory are needed";
    dir.setMode("noid");
    VskUpdateThread u;
    u.setTimeouts(5000, 5000);
    u.web_host_ = "127.0.0.1";
    u.web_port_ = dir.port();
    u.srv_name_ = "Club & Co = +1";
    u.srv_scenery_ = "demo";
    u.srv_address_ = "glide.example";
    u.srv_description_ = "Zoë's race, 100%";
    u.srv_port_ = 1610;
    u.max_players_ = 32;

    VskServerAircraft a(nullptr, nullptr, 3, 0x1);
    a.pilot_name_ = pilot;
    a.nick_ = nick;
    a.aircraft_id_ = "ls 4";
    a.registration_ = "D-1234";
    a.comp_id_ = comp;
    a.fix_.altitude_ = 1234.7;
    a.fix_.latitude_ = 45.123456;
    a.fix_.longitude_ = 6.654321;
    a.course_ = 271.9;
    a.ground_speed_ = 33.33;
    a.crashed_ = true;
    a.task_.tps_.resize(2);
    a.task_.dist_achieved_ = 12345.0;
    a.task_.task_time_ = 600.9;
    a.task_.finished_ = true;
    {
        std::lock_guard<KbxMutex> lock(u.mutex_);
        u.num_players_ = 1;
        u.uptime_ = 5;
        u.newPlayer(a);
        u.updatePlayer(a);
    }
    ASSERT_TRUE(u.start());

    // No id in the answers: both register again in the next cycle, which
    // gets its ids.
    u.semaphore_->post();
    ASSERT_TRUE(dir.waitFor(closed(2)));
    dir.setMode("answer");
    u.semaphore_->post();
    ASSERT_TRUE(dir.waitFor(closed(4)));
    Requests r = dir.requests();
    ASSERT_EQ(r.size(), 4u);
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(isServerPost(r[i]));
        EXPECT_EQ(r[i].headers["Content-Length"], std::to_string(r[i].body.size()));
        EXPECT_EQ(r[i].headers["Content-Type"], "application/x-www-form-urlencoded");
        EXPECT_EQ(r[i].headers["Host"], "127.0.0.1");
        EXPECT_EQ(r[i].field("Name"), "Club & Co = +1");
        EXPECT_EQ(r[i].field("Scenery"), "demo");
        EXPECT_EQ(r[i].field("Address"), "glide.example");
        EXPECT_EQ(r[i].field("Task"), "Free Flight");
        EXPECT_EQ(r[i].field("TaskDist"), "0.0");
        EXPECT_EQ(r[i].field("Port"), "1610");
        EXPECT_EQ(r[i].field("NumPlayers"), "1");
        EXPECT_EQ(r[i].field("MaxPlayers"), "32");
        EXPECT_EQ(r[i].field("Uptime"), "5");
        EXPECT_EQ(r[i].field("Description"), "Zoë's race, 100%");
        EXPECT_FALSE(r[i].has("TP0"));
    }
    for (int i : {1, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].request_line, "POST /multiplayer/player_update/ HTTP/1.0");
        EXPECT_EQ(r[i].field("Name"), pilot);
        EXPECT_EQ(r[i].field("Nick"), nick);
        EXPECT_EQ(r[i].field("Aircraft"), "ls 4");
        EXPECT_EQ(r[i].field("Reg"), "D-1234");
        EXPECT_EQ(r[i].field("CompID"), comp);
        EXPECT_EQ(r[i].fields.size(), 6u);
    }
    // Before the server has its id, its players' posts carry -1.
    EXPECT_EQ(r[1].field("ServerID"), "-1");
    EXPECT_EQ(r[3].field("ServerID"), "17");
    EXPECT_EQ(u.serverId(), 17);

    // Short updates from now on.
    {
        std::lock_guard<KbxMutex> lock(u.mutex_);
        u.uptime_ = 6;
    }
    u.semaphore_->post();
    ASSERT_TRUE(dir.waitFor(closed(6)));
    r = dir.requests();
    EXPECT_EQ(r[4].body, "ID=17&NumPlayers=1&Uptime=6");
    EXPECT_EQ(r[5].body, "ID=100&ServerID=17&Crashed=1&OnGround=0&Idle=0&Altitude=1234&Latitude=" +
                             fmt("%.5f", static_cast<float>(45.123456)) +
                             "&Longitude=" + fmt("%.5f", static_cast<float>(6.654321)) +
                             "&Speed=33.3&Heading=271&TaskDist=12.3&TaskTime=600&Finished=1");
    EXPECT_TRUE(within(120, [&] { return u.cycles() >= 3; }));
    std::lock_guard<KbxMutex> lock(u.mutex_);
    EXPECT_EQ(u.player(3)->web_id, 100);
}

TEST(VskUpdateThread, ADirectoryThatTakesNoConnectionIsGivenUp) {
    // A listener whose queue is full: further connections are never taken.
    KbxSocketServer full(0, 0, KbxSocket::Blocking);
    std::vector<std::unique_ptr<KbxSocketClient>> queued;
    for (int i = 0; i < 3; ++i) {
        try {
            queued.push_back(std::make_unique<KbxSocketClient>("127.0.0.1", full.port(), 300));
        } catch (char const*) {
        }
    }
    ASSERT_FALSE(queued.empty());
    bool refused = false;
    try {
        KbxSocketClient probe("127.0.0.1", full.port(), 300);
    } catch (char const* what) {
        refused = std::string(what) == "Connect timed out";
    }
    if (!refused) GTEST_SKIP() << "this system takes connections beyond a full queue";

    vttest::TempDir tmp;
    ASSERT_TRUE(VskServer::startLog(tmp.file("web.log"), Kbx::LOG_DEBUG));
    {
        VskUpdateThread u;
        u.setTimeouts(500, 500);
        u.web_host_ = "127.0.0.1";
        u.web_port_ = full.port();
        ASSERT_TRUE(u.start());
        u.semaphore_->post();
        within(120, [&] { return u.cycles() >= 1; });
        EXPECT_EQ(u.cycles(), 1);
        EXPECT_EQ(u.serverId(), -1);
    }
    VskServer::stopLog();
    EXPECT_NE(vttest::readFile(tmp.file("web.log")).find("sendServerData(): open client socket failed: Connect timed out"),
              std::string::npos);
}

// A server whose web reports go to the fake directory, with its players
// joined on raw peers.
struct WebServer {
    explicit WebServer(FakeDirectory const& dir, std::string const& keys = "",
                       std::vector<std::string> extra = {}) : ts(data) {
        data.writeSituation("s.stn", keys);
        ts.server.update_thread_.setTimeouts(3000, 3000);
        extra.push_back("-web=127.0.0.1:" + std::to_string(dir.port()));
        EXPECT_TRUE(ts.init("s.stn", extra));
    }
    int join(RawPeer& rp, std::uint32_t machine, std::string const& name) {
        EXPECT_TRUE(rp.connect(ts));
        int const id = rp.login(ts, machine, name);
        EXPECT_GE(id, 0);
        VskNet::Connect c;
        c.machine_id = machine;
        c.player_id = static_cast<std::uint8_t>(id);
        c.aircraft_id = "ls4";
        rp.send(c);
        enet_host_flush(rp.host);
        // Up to five seconds: a loaded machine delivers late.
        for (int i = 0; i < 2500 && ts.server.players_[static_cast<std::size_t>(id)]->aircraft_id_ != "ls4"; ++i) {
            ts.server.processNetworkEvents(2);
            rp.pump();
        }
        rp.clear();
        return id;
    }
    // One pass that is due to post. The thread may still be reading the
    // last answer and hold its lock; the loop then hands over at a later
    // pass, so keep passing (no time on) until it does.
    void cycle(int advance_ms) {
        ts.step(advance_ms);
        bool const taken = within(120, [&] {
            if (ts.server.web_timer_ > 1e-6) return true;
            ts.step(0);
            return false;
        });
        EXPECT_TRUE(taken) << "the thread never took the data";
    }
    ServerData data;
    TestServer ts;
};

TEST(VskServerWeb, TheSituationsTaskInTheServersForm) {
    FakeDirectory dir;
    ASSERT_TRUE(dir.ok());
    auto tp = [](char const* name, double lat) {
        return std::string("turnpoint {\nname = ") + name + "\nlat = " + std::to_string(lat) +
               "\nlon = 6.0\nelev = 500\nradius = 1000\nangle1 = 90\nangle2 = 45\noz = 1\n}\n";
    };
    struct Case {
        char const* what;
        std::string task;
        char const* desc;
        int points;
    } const cases[] = {
        {"one point", "task {\n" + tp("Home", 45.0) + "}\n", "Free Flight", 0},
        {"three points", "task {\n" + tp("Home", 45.0) + tp("North & Co", 45.1) + tp("Far", 45.2) + "}\n",
         "Home - North & Co - Far", 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDirectory d;
        ASSERT_TRUE(d.ok());
        WebServer s(d, "mp_server_name = Club = One\nflight_desc = Evening + race\nmp_server_address = glide.example\n" +
                           c.task);
        RawPeer p;
        s.join(p, 0xBEEF, "robo");
        s.cycle(1);  // the first pass hands the data over
        ASSERT_TRUE(d.waitFor(closed(2)));
        Requests const r = d.requests();
        ASSERT_TRUE(isServerPost(r[0]));
        EXPECT_EQ(r[0].field("Name"), "Club = One");
        EXPECT_EQ(r[0].field("Description"), "Evening + race");
        EXPECT_EQ(r[0].field("Address"), "glide.example");
        EXPECT_EQ(r[0].field("Scenery"), "flat");
        EXPECT_EQ(r[0].field("Port"), "0");
        EXPECT_EQ(r[0].field("NumPlayers"), "1");
        EXPECT_EQ(r[0].field("Task"), c.desc);
        if (c.points == 0) {
            EXPECT_EQ(r[0].field("TaskDist"), "0.0");
        } else {
            // Two legs of 0.1 degree north.
            double const km = std::stod(r[0].field("TaskDist"));
            EXPECT_GT(km, 22.0);
            EXPECT_LT(km, 22.5);
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[0].has("TP" + std::to_string(i)), i < c.points) << i;
        if (c.points == 3) {
            EXPECT_EQ(r[0].field("TP1"), "North & Co,45.100000,6.000000,500.000000,1000,90,45,1");
        }
        EXPECT_EQ(r[1].field("Nick"), "robo");
        EXPECT_EQ(r[1].field("Name"), "Pilot robo");
        EXPECT_EQ(r[1].field("ServerID"), "17");
    }
}

TEST(VskServerWeb, PlayersRegisterThenUpdateAndLeave) {
    FakeDirectory dir;
    ASSERT_TRUE(dir.ok());
    WebServer s(dir, "", {"-web_interval=10"});
    RawPeer a, b;
    s.join(a, 0xA, "alpha");
    s.join(b, 0xB, "bravo");
    s.cycle(1);
    ASSERT_TRUE(dir.waitFor(closed(3)));
    Requests r = dir.requests();
    EXPECT_EQ(r[1].field("Nick"), "alpha");
    EXPECT_EQ(r[2].field("Nick"), "bravo");

    // Ten seconds on: updates with their ids.
    s.cycle(10000);
    ASSERT_TRUE(dir.waitFor(closed(6)));
    r = dir.requests();
    EXPECT_EQ(r[3].body.rfind("ID=17&NumPlayers=2&Uptime=", 0), 0u) << r[3].body;
    EXPECT_EQ(r[4].field("ID"), "100");
    EXPECT_EQ(r[5].field("ID"), "101");
    EXPECT_EQ(r[5].field("ServerID"), "17");

    // Bravo leaves: no more posts for it; another player in its slot
    // registers anew.
    b.send(VskNet::PlayerNotice{VskNet::LOGOUT, 1});
    enet_host_flush(b.host);
    for (int i = 0; i < 2500 && s.ts.server.players_[1]; ++i) s.ts.server.processNetworkEvents(2);
    ASSERT_FALSE(s.ts.server.players_[1]);
    s.cycle(10000);
    ASSERT_TRUE(dir.waitFor(closed(8)));
    RawPeer c;
    s.join(c, 0xC, "charlie");
    s.cycle(10000);
    ASSERT_TRUE(dir.waitFor(closed(11)));
    r = dir.requests();
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[7].field("ID"), "100");
    EXPECT_EQ(r[8].field("NumPlayers"), "2");
    EXPECT_EQ(r[9].field("ID"), "100");
    EXPECT_EQ(r[10].field("Nick"), "charlie");

    // Charlie leaves and delta takes the slot before the next cycle: the
    // old record goes and delta registers in that very cycle.
    c.send(VskNet::PlayerNotice{VskNet::LOGOUT, 1});
    enet_host_flush(c.host);
    for (int i = 0; i < 2500 && s.ts.server.players_[1]; ++i) s.ts.server.processNetworkEvents(2);
    RawPeer d;
    EXPECT_EQ(s.join(d, 0xD, "delta"), 1);
    s.cycle(10000);
    ASSERT_TRUE(dir.waitFor(closed(14)));
    r = dir.requests();
    EXPECT_EQ(r[12].field("ID"), "100");
    EXPECT_EQ(r[13].field("Nick"), "delta");
    EXPECT_NE(s.data.log().find("sendWebUpdate: bogus player: delta, old nick = charlie"), std::string::npos);
}

// The directory misbehaves from the first post on.
class VskServerWebBadDirectory : public ::testing::TestWithParam<char const*> {};

TEST_P(VskServerWebBadDirectory, NeverDelaysTheLoopAndPostsResumeWhenItAnswers) {
    std::string const mode = GetParam();
    FakeDirectory dir;
    ASSERT_TRUE(dir.ok());
    dir.setMode(mode);
    WebServer s(dir, "", {"-web_interval=1"});
    RawPeer a, b;
    int const ida = s.join(a, 0xA, "alpha");
    s.join(b, 0xB, "bravo");
    s.ts.step(1);
    ASSERT_TRUE(dir.waitFor([](Requests const& r) { return !r.empty(); }));

    // States go on being relayed while the thread waits for the directory.
    int relayed = 0;
    for (int k = 0; k < 10; ++k) {
        VskNet::AircraftUpdate u;
        u.player_id = static_cast<std::uint8_t>(ida);
        u.state.time_ = s.ts.server.curr_time_;
        u.state.latitude_ = 45.01;
        u.state.longitude_ = 6.01;
        u.state.altitude_ = 1000.0 + k;
        a.send(u);
        enet_host_flush(a.host);
        s.ts.step(100);
        b.pump();
        relayed += static_cast<int>(b.all<VskNet::AircraftUpdate>().size());
        b.clear();
    }
    EXPECT_GE(relayed, 8);
    if (mode != "drop") {
        // All that within the wait for the first answer: it is still open,
        // and the thread still holds its data.
        EXPECT_FALSE(dir.requests()[0].closed);
        EXPECT_FALSE(s.ts.server.sendWebUpdate());
    }

    // The directory answers again; the waits end within their time-out
    // and the next posts register.
    dir.setMode("answer");
    bool const registered = within(120, [&] {
        s.ts.step(1000);
        if (s.ts.server.update_thread_.serverId() == 17) return true;
        // A server second a pass, ten passes a real second at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(90));
        return false;
    });
    EXPECT_TRUE(registered);
    // The first wait ended (a trickling directory notices at its next byte).
    EXPECT_TRUE(dir.waitFor([](Requests const& r) { return r[0].closed; }));
    // Both players register; which of them asks first after the outage
    // is up to the thread, so either may get the first player id.
    auto registeredNick = [](std::string const& nick) {
        return [nick](Requests const& r) {
            for (auto const& q : r)
                if (q.field("Nick") == nick && q.answer.find("ID=10") != std::string::npos) return true;
            return false;
        };
    };
    EXPECT_TRUE(dir.waitFor(registeredNick("alpha")));
    EXPECT_TRUE(dir.waitFor(registeredNick("bravo")));
}

INSTANTIATE_TEST_SUITE_P(Modes, VskServerWebBadDirectory, ::testing::Values("silent", "trickle", "drop"));

}  // namespace
