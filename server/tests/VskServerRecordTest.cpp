// The server's record of a player: the position log and its scoring,
// ground contact, speed from two states, and the shared thermals queued
// and sent to the player.

#include <enet/enet.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "TestSupport.h"

namespace {

using vttest::RawPeer;
using vttest::ServerData;
using vttest::TestServer;

constexpr double lat0 = 45.005, lon0 = 6.005;  // over the flat scenery, 500 m
constexpr double m_per_deg = 111195.0;

int count(std::string const& text, std::string const& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

VskMPFix state(double t, double north_m, double alt, double east_m = 0.0) {
    VskMPFix f;
    f.time_ = t;
    f.latitude_ = lat0 + north_m / m_per_deg;
    f.longitude_ = lon0 + east_m / (m_per_deg * std::cos(lat0 * M_PI / 180.0));
    f.altitude_ = alt;
    return f;
}

// The thermals the grid would hold.
struct Thermals : VskSrvThermalSource {
    void getAllThermals(std::vector<KbxRef<VskSrvThermal>>& out) const override {
        out.insert(out.end(), list.begin(), list.end());
    }
    std::vector<KbxRef<VskSrvThermal>> list;
};

// A thermal north of the start point, living for the given seconds more.
KbxRef<VskSrvThermal> thermal(double north_m, double left_s, double now) {
    float const duration = 1200.0f;
    return KbxRef<VskSrvThermal>(new VskSrvThermal(static_cast<float>(lat0 + north_m / m_per_deg),
                                                   static_cast<float>(lon0), 505.0f, 1600.0f, 500.0f, 3.0f, 1.5f,
                                                   duration, static_cast<float>(now + left_s) - duration));
}

// One player joined on a raw peer.
struct Player {
    explicit Player(std::vector<VskTaskPoint> task = {}, std::string const& keys = "") : ts(data) {
        data.writeSituation("s.stn", keys);
        auto t = std::make_unique<Thermals>();
        thermals = t.get();
        EXPECT_TRUE(ts.init("s.stn"));
        ts.server.setThermals(std::move(t));
        EXPECT_TRUE(peer.connect(ts));
        EXPECT_EQ(peer.login(ts, 0xBEEF, "robo"), 0);
        VskNet::Connect c;
        c.machine_id = 0xBEEF;
        c.aircraft_id = "ls4";
        c.task = std::move(task);
        peer.send(c);
        enet_host_flush(peer.host);
        for (int i = 0; i < 50 && (!slot() || slot()->idle_ || slot()->aircraft_id_ != "ls4"); ++i) {
            ts.server.processNetworkEvents(2);
            peer.pump();
        }
        EXPECT_EQ(slot()->aircraft_id_, "ls4");
        peer.clear();
    }
    VskServerAircraft* slot() { return ts.server.players_[0]; }
    // One pass of the loop (at most one thermal), then what arrived.
    std::vector<VskNet::Thermal> step() {
        ts.step(1);
        peer.pump();
        auto t = peer.all<VskNet::Thermal>();
        peer.clear();
        return t;
    }

    ServerData data;
    TestServer ts;
    RawPeer peer;
    Thermals* thermals = nullptr;
};

TEST(VskServerRecord, StatesEveryHalfSecondAreLoggedAndScoredEveryTwo) {
    VskTaskPoint a, b;
    a.name = "Start";
    a.latitude = lat0;
    a.longitude = lon0;
    b.name = "Goal";
    b.latitude = lat0 + 0.1;
    b.longitude = lon0;
    Player p({a, b});
    double const t0 = 43200.25;
    for (int k = 0; k <= 12; ++k) p.ts.server.updateAircraft(0, state(t0 + 0.5 * k, 12.5 * k, 1200.0));
    auto const& log = p.slot()->fixes_;
    ASSERT_EQ(log.size(), 4u);  // 0, 2, 4 and 6 s after the first
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_FLOAT_EQ(log[i].time, 43200.0f + 2.0f * i) << i;  // whole seconds
        EXPECT_NEAR(log[i].latitude, lat0 + 50.0 * i / m_per_deg, 1e-9) << i;
    }
    EXPECT_EQ(count(p.data.log(), "Task update: robo: d = "), 4);

    // Without a task nothing reads the log: it keeps its last entry only.
    Player q;
    for (int k = 0; k <= 12; ++k) q.ts.server.updateAircraft(0, state(t0 + 0.5 * k, 12.5 * k, 1200.0));
    ASSERT_EQ(q.slot()->fixes_.size(), 1u);
    EXPECT_FLOAT_EQ(q.slot()->fixes_[0].time, 43206.0f);
}

TEST(VskServerRecord, CompetitionGateAndTaskUpdates) {
    VskTaskPoint a, b;
    a.name = "Start";
    a.latitude = lat0;
    a.longitude = lon0;
    b.name = "Goal";
    b.latitude = lat0 + 0.1;
    b.longitude = lon0;
    Player p({a, b}, "competition_mode = true\nstart_gate_altitude = 1000\nstart_gate_altitude_ref = AGL\n");
    // The gate's height over the 500-m ground under the start.
    EXPECT_DOUBLE_EQ(p.slot()->task_.tps_[0].alt_limit, 1500.0);
    EXPECT_DOUBLE_EQ(p.slot()->task_.tps_[1].alt_limit, b.alt_limit);
    // Another player hears of the task's progress every 15 s.
    RawPeer other;
    ASSERT_TRUE(other.connect(p.ts));
    ASSERT_EQ(other.login(p.ts, 0xF00D, "other"), 1);
    for (int i = 0; i < 14; ++i) p.ts.step(1000);
    other.pump();
    EXPECT_TRUE(other.all<VskNet::TaskUpdate>().empty());
    p.ts.step(1000);
    other.pump();
    p.peer.pump();
    auto const updates = other.all<VskNet::TaskUpdate>();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].player_id, 0);
    EXPECT_EQ(updates[0].status & VskNet::TaskUpdate::FINISHED, 0);
    // None of its own, and none of the other, who has no task.
    EXPECT_TRUE(p.peer.all<VskNet::TaskUpdate>().empty());
}

TEST(VskServerRecord, OnTheGroundWhenStillAndLow) {
    struct Case {
        double height;   // above the 500 m ground
        double speed;    // km/h
        bool on_ground;
    } const cases[] = {
        {1.5, 0.0, true},
        {2.5, 0.0, false},
        {1.5, 5.0, false},
        {0.0, 2.0, true},
    };
    for (Case const& c : cases) {
        Player p;
        p.ts.server.updateAircraft(0, state(43200.0, 0.0, 500.0 + c.height));
        EXPECT_FALSE(p.slot()->on_ground_);  // one state tells no speed
        p.ts.server.updateAircraft(0, state(43201.0, c.speed / 3.6, 500.0 + c.height));
        EXPECT_EQ(p.slot()->on_ground_, c.on_ground) << c.height << " m, " << c.speed << " km/h";
        EXPECT_NEAR(p.slot()->ground_speed_ * 3.6, c.speed, 0.01 * c.speed);
    }
}

TEST(VskServerRecord, StatesWithoutTimeBetweenThemKeepSpeedAndCourse) {
    Player p;
    p.ts.server.updateAircraft(0, state(43200.0, 0.0, 1200.0));
    p.ts.server.updateAircraft(0, state(43201.0, 0.0, 1200.0, 30.0));  // 30 m/s east
    double const speed = p.slot()->ground_speed_, course = p.slot()->course_;
    ASSERT_NEAR(speed, 30.0, 0.1);
    // The same time again, then an older one: nothing to divide by.
    p.ts.server.updateAircraft(0, state(43201.0, 100.0, 1200.0, 30.0));
    EXPECT_EQ(p.slot()->ground_speed_, speed);
    EXPECT_EQ(p.slot()->course_, course);
    p.ts.server.updateAircraft(0, state(43200.5, 200.0, 1200.0));
    EXPECT_EQ(p.slot()->ground_speed_, speed);
    EXPECT_EQ(p.slot()->course_, course);
    EXPECT_FALSE(p.slot()->on_ground_);
}

TEST(VskServerRecord, FirstStateBringsTheThermalsNearestFirst) {
    Player p;
    double const now = p.ts.server.curr_time_;
    for (double north : {3000.0, 1000.0, 2000.0}) p.thermals->list.push_back(thermal(north, 900.0, now));
    EXPECT_TRUE(p.step().empty());  // nothing before a position
    p.peer.send(VskNet::AircraftUpdate{false, 0, state(now, 0.0, 1200.0), 0.0});
    enet_host_flush(p.peer.host);
    for (int i = 0; i < 20 && !p.slot()->hasPosition(); ++i) p.ts.server.processNetworkEvents(2);
    ASSERT_TRUE(p.slot()->hasPosition());
    // Later states do not queue them again.
    p.ts.server.updateAircraft(0, state(now + 1.0, 0.0, 1200.0));
    std::vector<double> sent;
    for (int i = 0; i < 5; ++i)
        for (auto const& t : p.step()) sent.push_back(std::round((t.latitude - lat0) * m_per_deg / 100.0) * 100.0);
    EXPECT_EQ(sent, (std::vector<double>{1000.0, 2000.0, 3000.0}));
}

TEST(VskServerRecord, ThermalsOutOfReachAreDropped) {
    struct Case {
        double north_m;
        double left_s;
        bool sent;
    } const cases[] = {
        {6000.0, 60.0, false},  // 300 km/h would take 72 s
        {4000.0, 60.0, true},
        {50.0, 0.0, false},  // dies now
        {50.0, 1.0, true},
        {100.0, 1.0, false},
    };
    for (Case const& c : cases) {
        Player p;
        p.ts.server.updateAircraft(0, state(p.ts.server.curr_time_, 0.0, 1200.0));
        p.slot()->insertThermalQueue(thermal(c.north_m, c.left_s, p.ts.server.curr_time_).get());
        // The step moves the clock on by a millisecond.
        EXPECT_EQ(p.step().size(), c.sent ? 1u : 0u) << c.north_m << " m, " << c.left_s << " s";
        EXPECT_TRUE(p.slot()->thermal_queue_.empty());
    }
}

TEST(VskServerRecord, NewNearThermalIsSentFirst) {
    Player p;
    double const now = p.ts.server.curr_time_;
    p.ts.server.updateAircraft(0, state(now, 0.0, 1200.0));
    for (double north : {2000.0, 3000.0}) p.slot()->insertThermalQueue(thermal(north, 900.0, now).get());
    // The grid announces one nearer; the pass it runs sends it at once.
    KbxRef<VskSrvThermal> const near = thermal(500.0, 900.0, now);
    p.ts.server.newThermal(near.get());
    p.peer.pump();
    auto const first = p.peer.all<VskNet::Thermal>();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR((first[0].latitude - lat0) * m_per_deg, 500.0, 1.0);
    EXPECT_EQ(p.slot()->thermal_queue_.size(), 2u);
}

}  // namespace
