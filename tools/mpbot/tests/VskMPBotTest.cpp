// The test bot against a scripted ENet server: its login and the keys it
// writes into a situation, its join with its own machine identifier, the
// sending rules of its flight, chat, voice and logout, and the record of
// what it received.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "EnetTestServer.h"
#include "IGC.h"
#include "TestSupport.h"
#include "VskMPBot.h"
#include "VskMachineId.h"
#include "VskNetMessages.h"
#include "VskNetState.h"
#include "VskSituation.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes built(VskNet::Message const& m) {
    KbxDataBuf b;
    VskNet::build(m, b);
    return b.bytes();
}

VskNet::Message parsed(Bytes const& b) {
    VskNet::Message m;
    VskNet::read(KbxDataBuf(b), m);
    return m;
}

// The server's side of a login and a join, as far as the bot needs it.
vttest::EnetTestServer::Replies answer(vttest::EnetTestServer::Packet const& p, int player) {
    VskNet::Message m = parsed(p.bytes);
    if (auto const* login = std::get_if<VskNet::Login>(&m)) {
        if (!VskNet::versionAccepted(login->major, login->minor)) return {{{VskNet::VERSION_TOO_OLD}, true}};
        VskNet::ServerInfo info;
        info.player_id = static_cast<std::uint8_t>(player);
        info.scenery = "demo";
        return {{built(info), true}};
    }
    if (auto const* c = std::get_if<VskNet::Connect>(&m)) {
        if (c->player_id != player) return {{{VskNet::UNKNOWN_PLAYER}, true}};
        return {{built(VskNet::ConnectOk{0x21, 7, 14, 43200.0f, 1, 218}), true},
                {built(VskNet::Chat{3, "welcome aboard"}), true}};
    }
    return {};
}

}  // namespace

// A server that takes player 5's CONNECT, and the options of a bot that
// joins it.
class MPBotJoin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.start(), 0);
        server.setResponder([](auto const& p) { return answer(p, 5); });
        o.port = server.port();
        o.data_dir = dir.path();
        o.player_id = 5;
    }
    vttest::EnetTestServer server;
    vttest::TempDir dir;
    VskMPBotOptions o;
};

TEST(MPBot, LoginTakesThePlayerIdAndWritesTheSituation) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    server.setResponder([](auto const& p) { return answer(p, 7); });
    vttest::TempDir dir;
    VskMPBotOptions o;
    o.port = server.port();
    o.data_dir = dir.path();
    o.nick = "robo";
    VskMPBot bot(o);
    VskNet::ServerInfo info;
    ASSERT_TRUE(bot.login(&info));
    EXPECT_EQ(bot.options().player_id, 7);
    EXPECT_EQ(info.scenery, "demo");

    // Its own machine identifier, made in its data directory.
    std::uint32_t id = 0;
    ASSERT_TRUE(Vsk::getMachineId(dir.path(), id));
    auto const got = server.received();
    ASSERT_EQ(got.size(), 1u);
    VskNet::Message m = parsed(got[0].bytes);
    ASSERT_TRUE(std::holds_alternative<VskNet::Login>(m));
    EXPECT_EQ(std::get<VskNet::Login>(m).machine_id, id);
    EXPECT_EQ(std::get<VskNet::Login>(m).nick, "robo");
    EXPECT_TRUE(got[0].reliable);

    std::string const stn = dir.file("VTLauncher.stn");
    VskSituation before;
    before.aircraftId = "ka8";
    ASSERT_TRUE(before.save(stn));
    ASSERT_TRUE(VskMPBot::writeSituation(stn, "127.0.0.1", server.port(), "robo", 7));
    VskSituation after;
    ASSERT_TRUE(after.load(stn));
    EXPECT_TRUE(after.multiplayer);
    EXPECT_EQ(after.mp_server, "127.0.0.1");
    EXPECT_EQ(after.mp_port, server.port());
    EXPECT_EQ(after.mp_nick, "robo");
    EXPECT_EQ(after.mp_player_id, 7);
    EXPECT_EQ(after.aircraftId, "ka8");  // the rest of the situation kept
}

TEST(MPBot, ARefusalEndsTheLogin) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    server.setResponder([](auto const&) { return vttest::EnetTestServer::Replies{{{VskNet::SERVER_FULL}, true}}; });
    vttest::TempDir dir;
    VskMPBotOptions o;
    o.port = server.port();
    o.data_dir = dir.path();
    VskMPBot bot(o);
    EXPECT_FALSE(bot.login());
    ASSERT_FALSE(bot.received().empty());
    EXPECT_EQ(bot.received().back().text, "SERVER_FULL");
}

// A server that takes the login and never answers: the bot gives up after
// its time-out, as the launcher would.
TEST(MPBot, AnUnansweredLoginEndsAfterItsTimeout) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    vttest::TempDir dir;
    VskMPBotOptions o;
    o.port = server.port();
    o.data_dir = dir.path();
    o.timeout_ms = 300;
    VskMPBot bot(o);
    vttest::StderrCapture log;
    EXPECT_FALSE(bot.login());
    EXPECT_NE(log.text().find("mpbot: no answer to the login within 300 ms"), std::string::npos) << log.text();
    EXPECT_EQ(bot.options().player_id, -1);
    EXPECT_EQ(server.receivedCount(true), 1);
}

TEST_F(MPBotJoin, FliesByTheSendingRulesAndLogsOut) {
    o.radius = 0.0;  // straight and steady
    o.duration = 2.5;
    o.chats = {{0.5, "hello"}};
    o.voice_interval = 1.0;
    VskMPBot bot(o);
    ASSERT_TRUE(bot.fly());

    // Steady flight: the first step, then each step more than 1 s after the
    // last sent state.
    auto const& times = bot.updateTimes();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.1, 1e-9);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 1.0 - 1e-9);
        EXPECT_LE(times[i] - times[i - 1], 1.1 + 1e-9);
    }

    auto const got = server.received();
    ASSERT_GE(got.size(), 1u + 2u + 1u);
    VskNet::Message first = parsed(got.front().bytes);
    ASSERT_TRUE(std::holds_alternative<VskNet::Connect>(first));
    std::uint32_t id = 0;
    ASSERT_TRUE(Vsk::getMachineId(dir.path(), id));
    EXPECT_EQ(std::get<VskNet::Connect>(first).machine_id, id);
    EXPECT_EQ(std::get<VskNet::Connect>(first).player_id, 5);
    VskNet::Message last = parsed(got.back().bytes);
    ASSERT_TRUE(std::holds_alternative<VskNet::PlayerNotice>(last));
    EXPECT_EQ(std::get<VskNet::PlayerNotice>(last).op, VskNet::LOGOUT);
    EXPECT_TRUE(got.back().reliable);

    int updates = 0, chats = 0, voices = 0;
    for (auto const& p : got) {
        VskNet::Message m = parsed(p.bytes);
        if (std::holds_alternative<VskNet::AircraftUpdate>(m)) {
            ++updates;
            EXPECT_FALSE(p.reliable);
        } else if (auto const* c = std::get_if<VskNet::Chat>(&m)) {
            ++chats;
            EXPECT_EQ(c->text, "hello");
            EXPECT_TRUE(p.reliable);
        } else if (auto const* v = std::get_if<VskNet::Voice>(&m)) {
            ++voices;
            EXPECT_EQ(v->channel, 218);  // the server's channel from CONNECT_OK
            EXPECT_EQ(v->packets.size(), 5u);
            EXPECT_TRUE(p.reliable);
        }
    }
    // Updates travel unreliable: ENet may hold one back on a busy machine,
    // never send more. Chat and voice are reliable.
    EXPECT_GE(updates, 1);
    EXPECT_LE(updates, 3);
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(voices, 2);

    // What the server sent, in order, with time stamps.
    ASSERT_GE(bot.received().size(), 2u);
    EXPECT_EQ(bot.received()[0].text.rfind("CONNECT_OK", 0), 0u);
    EXPECT_EQ(bot.received()[1].text, "CHAT_MSG player=3 text=welcome aboard");
    EXPECT_LE(bot.received()[0].time, bot.received()[1].time);
    std::string const file = dir.file("record.txt");
    ASSERT_TRUE(bot.writeRecord(file));
    EXPECT_NE(vttest::readFile(file).find(" CHAT_MSG player=3 text=welcome aboard\n"), std::string::npos);
}

TEST_F(MPBotJoin, AnAerotowStartFliesATugAheadUntilItsRelease) {
    o.radius = 0.0;
    o.duration = 1.5;
    o.every_step = true;
    o.tow_release = 0.5;
    VskMPBot bot(o);
    ASSERT_TRUE(bot.fly());
    auto const got = server.received();
    VskNet::Message const first = parsed(got.front().bytes);
    auto const& connect = std::get<VskNet::Connect>(first);
    EXPECT_EQ(connect.launch.method, VskNet::LaunchData::AEROTOW);
    EXPECT_EQ(connect.launch.towplane_id, "pawnee");
    EXPECT_DOUBLE_EQ(connect.launch.rope_length, 40.0);
    // Tug states until the release, then one reliable notice.
    int tug_states = 0, releases = 0;
    for (auto const& p : got) {
        VskNet::Message m = parsed(p.bytes);
        if (auto const* u = std::get_if<VskNet::AircraftUpdate>(&m)) {
            if (u->towplane) {
                ++tug_states;
                EXPECT_EQ(releases, 0) << "a tug state after the release";
            }
        } else if (auto const* n = std::get_if<VskNet::PlayerNotice>(&m); n && n->op == VskNet::TOWPLANE_INACTIVE) {
            ++releases;
            EXPECT_TRUE(p.reliable);
        }
    }
    EXPECT_GE(tug_states, 1);
    EXPECT_LE(tug_states, 5);
    EXPECT_EQ(releases, 1);
}

TEST(MPBot, CirclingSendsMoreOftenThanCruising) {
    VskMPBotOptions o;
    o.radius = 100.0;
    o.speed = 30.0;
    VskMPBot circling(o);
    o.radius = 0.0;
    VskMPBot cruising(o);
    auto count = [](VskMPBot const& bot) {
        VskMPFix last;
        int n = 0;
        for (int k = 1; k <= 100; ++k) {
            VskMPFix const f = bot.stateAt(k * 0.1, 1000.0 + k * 0.1);
            if (VskNet::needUpdate(f, last)) {
                last = f;
                ++n;
            }
        }
        return n;
    };
    EXPECT_EQ(count(cruising), 10);
    EXPECT_GT(count(circling), 12);
}

TEST_F(MPBotJoin, AnUnknownPlayerIsRefused) {
    o.player_id = 6;
    VskMPBot bot(o);
    EXPECT_FALSE(bot.fly());
    ASSERT_FALSE(bot.received().empty());
    EXPECT_EQ(bot.received().back().text, "UNKNOWN_PLAYER");
}

namespace {

// An IGC file of fixes (h, m, s, lat, lon, GNSS altitude) written by the
// IGC library.
struct IgcFix {
    int h, m, s;
    double lat, lon;
    int alt;
};
std::string writeIgc(vttest::TempDir const& dir, std::string const& name, std::vector<IgcFix> const& fixes) {
    IGC::LogFile log;
    for (auto const& f : fixes) log.addFix(f.h, f.m, f.s, f.lat, f.lon, f.alt - 10, f.alt);
    std::string const path = dir.file(name);
    EXPECT_TRUE(log.save(path));
    return path;
}

}  // namespace

// A track of an IGC file: north for 10 s, then east for 10 s, over midnight.
TEST(MPBot, ARecordedTrackIsFlownFromItsStartOffset) {
    vttest::TempDir dir;
    double const north = 250.0 / 111195.0, east = 250.0 / (111195.0 * std::cos(46.0 * M_PI / 180.0));
    std::string const path = writeIgc(dir, "t.igc",
                                      {{23, 59, 50, 46.0, 7.0, 1000},
                                       {0, 0, 0, 46.0 + north, 7.0, 1020},
                                       {0, 0, 0, 46.5, 7.5, 3000},  // the same second again: left out
                                       {0, 0, 10, 46.0 + north, 7.0 + east, 1020}});
    VskMPBotOptions o;
    ASSERT_TRUE(VskMPBot::loadIgcTrack(path, o.track));
    ASSERT_EQ(o.track.size(), 3u);
    EXPECT_DOUBLE_EQ(o.track[2].t, 20.0);
    o.track_start = 5.0;
    VskMPBot const bot(o);
    struct Case {
        double t;  // s after joining
        double north_m, east_m, alt, heading_deg, v_north, v_east;
    };
    for (Case const& c : {Case{0.0, 125.0, 0.0, 1010.0, 0.0, 25.0, 0.0},    // half-way up the first leg
                          Case{10.0, 250.0, 125.0, 1020.0, 90.0, 0.0, 25.0},  // half-way along the second
                          Case{30.0, 250.0, 250.0, 1020.0, 90.0, 0.0, 0.0}}) { // past the end: standing
        SCOPED_TRACE(c.t);
        VskMPFix const f = bot.stateAt(c.t, 100.0 + c.t);
        EXPECT_NEAR((f.latitude_ - 46.0) * 111195.0, c.north_m, 0.5);
        EXPECT_NEAR((f.longitude_ - 7.0) * 111195.0 * std::cos(46.0 * M_PI / 180.0), c.east_m, 0.5);
        EXPECT_NEAR(f.altitude_, c.alt, 0.01);
        EXPECT_NEAR(f.heading_ * 180.0 / M_PI, c.heading_deg, 0.5);
        EXPECT_NEAR(f.v_north_, c.v_north, 0.1);
        EXPECT_NEAR(f.v_east_, c.v_east, 0.1);
        EXPECT_DOUBLE_EQ(f.time_, 100.0 + c.t);
    }
    // The first leg turns right into the second: banked right.
    EXPECT_GT(bot.stateAt(0.0, 0.0).roll_, 0.1);
}

TEST(MPBot, ATrackNeedsTwoFixesOfAReadableFile) {
    vttest::TempDir dir;
    std::vector<VskMPBotTrackPoint> track;
    EXPECT_FALSE(VskMPBot::loadIgcTrack(dir.file("missing.igc"), track));
    EXPECT_FALSE(VskMPBot::loadIgcTrack(writeIgc(dir, "one.igc", {{12, 0, 0, 46.0, 7.0, 900}}), track));
    EXPECT_FALSE(VskMPBot::loadIgcTrack(
        writeIgc(dir, "same.igc", {{12, 0, 0, 46.0, 7.0, 900}, {12, 0, 0, 46.1, 7.0, 900}}), track));
}

// Damaged files: refused, or a track whose times only grow, flown without
// leaving the fixes' area.
TEST(MPBot, DamagedIgcFilesGiveNoBackwardTrack) {
    vttest::TempDir dir;
    std::vector<IgcFix> fixes;
    for (int i = 0; i < 40; ++i) fixes.push_back({13, i / 6, (i % 6) * 10, 46.0 + i * 1e-3, 7.0 + (i % 7) * 1e-3, 900 + i});
    std::string const path = writeIgc(dir, "good.igc", fixes);
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::mt19937 rng(83);
    for (int round = 0; round < 300; ++round) {
        std::string bad = text;
        int const hits = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < hits; ++k) bad[rng() % bad.size()] = static_cast<char>(rng() % 256);
        if (rng() % 4 == 0) bad.resize(rng() % bad.size());
        std::string const p = dir.write("bad.igc", bad);
        VskMPBotOptions o;
        if (!VskMPBot::loadIgcTrack(p, o.track)) continue;
        ASSERT_GE(o.track.size(), 2u);
        for (std::size_t i = 1; i < o.track.size(); ++i) ASSERT_GT(o.track[i].t, o.track[i - 1].t) << round;
        VskMPBot const bot(o);
        for (double t : {0.0, 7.5, 100.0, 1e6}) {
            VskMPFix const f = bot.stateAt(t, 0.0);
            ASSERT_TRUE(std::isfinite(f.latitude_) && std::isfinite(f.roll_) && std::isfinite(f.v_north_)) << round;
        }
    }
}
