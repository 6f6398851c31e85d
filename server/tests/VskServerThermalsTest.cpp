// The shared thermals in the server: born on sceneries of vt_terrainbuild
// (a cone, a ridge, level ground) around a joined player, and
// handed to the players nearest first, one a pass.

#include <enet/enet.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "TzxHeightField.h"
#include "RunProgram.h"

namespace {

using vttest::RawPeer;
using vttest::ServerData;
using vttest::TestServer;

constexpr double clat = 45.3, clon = 6.3;  // the scenery's centre
constexpr double h0 = 500.0;               // level ground around the shapes

// A server over a 4-km scenery of a shape made by vt_terrainbuild (its
// further arguments given), a player joined on a raw peer.
struct ShapeServer {
    ShapeServer(std::vector<std::string> const& shape, std::string const& keys) : ts(data) {
        std::vector<std::string> argv{std::string(VT_BIN_DIR) + "/vt_terrainbuild",
                                      "-out=" + data.file("scenery/shape"),
                                      "-lat=" + std::to_string(clat),
                                      "-lon=" + std::to_string(clon),
                                      "-size=4000",
                                      "-levels=4",
                                      "-tin-levels=4",
                                      "-tex-size=0",
                                      "-seed=1"};
        argv.insert(argv.end(), shape.begin(), shape.end());
        std::string out;
        EXPECT_EQ(vttest::runProgram(argv, out), 0) << out;
        data.writeSituation("s.stn", "terrainId = shape\n" + keys);
        EXPECT_TRUE(ts.init("s.stn"));
        join(peer, 0xBEEF, "robo");
    }

    void join(RawPeer& rp, std::uint32_t machine, std::string const& nick) {
        ASSERT_TRUE(rp.connect(ts));
        int const id = rp.login(ts, machine, nick);
        ASSERT_GE(id, 0);
        VskNet::Connect c;
        c.machine_id = machine;
        c.player_id = static_cast<std::uint8_t>(id);
        c.aircraft_id = "ls4";
        rp.send(c);
        enet_host_flush(rp.host);
        for (int i = 0; i < 50 && ts.server.players_[id]->aircraft_id_ != "ls4"; ++i) {
            ts.server.processNetworkEvents(2);
            rp.pump();
        }
        rp.clear();
    }

    void fly(int id, double lat, double lon) {
        VskMPFix f;
        f.time_ = ts.server.curr_time_;
        f.latitude_ = lat;
        f.longitude_ = lon;
        f.altitude_ = 1500.0;
        ts.server.updateAircraft(id, f);
    }

    // The 2-s work with the generator seeded.
    void stock(unsigned seed) {
        srandom(seed);
        ts.server.connect_event_ = true;
        ts.step(1);
    }

    std::vector<KbxRef<VskSrvThermal>> thermals() const {
        std::vector<KbxRef<VskSrvThermal>> v;
        ts.server.thermal_grid_.getAllThermals(v);
        return v;
    }

    ServerData data;
    TestServer ts;
    RawPeer peer;
};

TEST(VskServerThermals, ThermalsOnAConesFlankEndOnItsTop) {
    double const top = 1200.0, radius = 1500.0;  // flanks of 39 degrees
    TzxConeField const cone(clat, clon, h0, top, radius);
    ShapeServer s({"-shape=cone", "-h0=500", "-top=1200", "-width=1500"}, "weather {\nthermal_dist = 1000\n}\n");
    s.fly(0, clat, clon);
    s.stock(5);
    auto const v = s.thermals();
    ASSERT_EQ(v.size(), 16u);
    int on_top = 0;
    for (auto const& t : v) {
        double const d = std::hypot(cone.north(t->latitude), cone.east(t->longitude));
        if (d <= 50.0) {
            ++on_top;
            EXPECT_GT(t->base, h0 + top - 50.0);
        } else {
            // Born on the level ground around the cone: where it was drawn.
            EXPECT_GE(d, radius) << t->latitude << " " << t->longitude;
            EXPECT_NEAR(t->base, h0 + 5.0, 0.01);
        }
    }
    EXPECT_GE(on_top, 4);
    EXPECT_LT(on_top, 16);
}

TEST(VskServerThermals, ThermalsOnARidgesFlankEndOnItsCrest) {
    double const top = 600.0, half_width = 1000.0;  // flanks of 31 degrees
    TzxRidgeField const ridge(clat, clon, h0, top, half_width);
    ShapeServer s({"-shape=ridge", "-h0=500", "-top=600", "-width=1000"}, "weather {\nthermal_dist = 1000\n}\n");
    s.fly(0, clat, clon);
    s.stock(9);
    auto const v = s.thermals();
    ASSERT_EQ(v.size(), 16u);
    int on_crest = 0;
    for (auto const& t : v) {
        double const north = std::fabs(ridge.north(t->latitude));
        if (north <= 50.0) {
            ++on_crest;
            EXPECT_GT(t->base, h0 + top - 35.0);
        } else {
            EXPECT_GE(north, half_width) << t->latitude;
            EXPECT_NEAR(t->base, h0 + 5.0, 0.01);
        }
    }
    EXPECT_GE(on_crest, 4);
    EXPECT_LT(on_crest, 16);
}

TEST(VskServerThermals, OnLevelGroundAThermalStandsAtItsRandomPoint) {
    ShapeServer s({"-shape=plane", "-h0=500"}, "weather {\nthermal_dist = 3000\n}\n");  // one thermal in the one cell
    VskSrvThermalGrid const& g = s.ts.server.thermal_grid_;
    ASSERT_EQ(g.thermals_per_cell_, 1);
    s.fly(0, clat, clon);
    // The first two draws place it.
    srandom(21);
    float const u_lat = VskSrvThermalGrid::fraction(), u_lon = VskSrvThermalGrid::fraction();
    s.stock(21);
    auto const v = s.thermals();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->latitude, static_cast<float>(g.origin_lat_ + u_lat * g.cell_height_));
    EXPECT_EQ(v[0]->longitude, static_cast<float>(g.origin_lon_ + u_lon * g.cell_width_));
    EXPECT_NEAR(v[0]->base, h0 + 5.0, 0.01);
    // Its tile's mean elevation lifts its top.
    EXPECT_NEAR(v[0]->height, 2100.0 - (h0 + 5.0) + 0.3 * h0, 0.01);
}

TEST(VskServerThermals, PlayersGetThermalsNearestFirstOneAPass) {
    ShapeServer s({"-shape=plane", "-h0=500"}, "weather {\nthermal_dist = 1300\n}\n");  // 9 thermals
    double const a_lat = clat - 0.015, a_lon = clon - 0.02;
    s.fly(0, a_lat, a_lon);

    // Made during the 2-s work, queued for the player by distance; one goes
    // out with the pass that ends the work, one with each pass after it.
    s.stock(2);
    auto const made = s.thermals();
    ASSERT_EQ(made.size(), 9u);
    std::vector<VskNet::Thermal> got;
    for (int pass = 0; pass < 12; ++pass) {
        s.peer.pump();
        auto const t = s.peer.all<VskNet::Thermal>();
        s.peer.clear();
        EXPECT_LE(t.size(), 1u) << pass;
        got.insert(got.end(), t.begin(), t.end());
        s.ts.step(1);
    }
    ASSERT_GE(got.size(), 5u);  // old ones out of reach before they die are dropped
    auto key = [](VskNet::Thermal const& t, double lat, double lon) {
        return (t.latitude - lat) * (t.latitude - lat) + (t.longitude - lon) * (t.longitude - lon);
    };
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(key(got[i - 1], a_lat, a_lon), key(got[i], a_lat, a_lon)) << i;
    // As the grid made them.
    bool found = false;
    for (auto const& m : made)
        found |= m->latitude == got[0].latitude && m->longitude == got[0].longitude &&
                 m->start == got[0].start_time && static_cast<float>(got[0].radius) == std::trunc(m->radius);
    EXPECT_TRUE(found);

    // A newcomer gets every living thermal with its first position, nearest
    // to it first, one a pass, while the first player's queue is empty.
    RawPeer b;
    s.join(b, 0xCAFE, "bobo");
    double const b_lat = clat + 0.015, b_lon = clon + 0.02;
    s.fly(1, b_lat, b_lon);
    std::vector<VskNet::Thermal> got_b;
    for (int pass = 0; pass < 12; ++pass) {
        s.ts.step(1);
        b.pump();
        s.peer.pump();
        auto const t = b.all<VskNet::Thermal>();
        b.clear();
        EXPECT_LE(t.size(), 1u) << pass;
        got_b.insert(got_b.end(), t.begin(), t.end());
        EXPECT_TRUE(s.peer.all<VskNet::Thermal>().empty());
        s.peer.clear();
    }
    ASSERT_GE(got_b.size(), 5u);
    for (std::size_t i = 1; i < got_b.size(); ++i)
        EXPECT_LE(key(got_b[i - 1], b_lat, b_lon), key(got_b[i], b_lat, b_lon)) << i;
}

}  // namespace
