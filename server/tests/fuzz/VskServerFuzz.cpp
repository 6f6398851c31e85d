// Damaged packets and control files against the server: every packet of a
// seeded random run is handled or refused without harm, and the server
// still takes a clean login afterwards.

#include <enet/enet.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "TestSupport.h"

namespace {

using vttest::RawPeer;
using vttest::ServerData;
using vttest::TestServer;

std::vector<unsigned char> bytesOf(VskNet::Message const& m) {
    KbxDataBuf b;
    VskNet::build(m, b);
    return b.bytes();
}

std::vector<std::vector<unsigned char>> samples() {
    VskNet::Connect c;
    c.machine_id = 0xBEEF;
    c.aircraft_id = "ls4";
    c.registration = "D-1234";
    c.comp_id = "XY";
    c.launch.method = VskNet::LaunchData::WINCH;
    c.launch.winch_model = "winch";
    VskTaskPoint tp;
    tp.name = "Start";
    c.task = {tp, tp};
    VskNet::AircraftUpdate u;
    u.state.latitude_ = 45.01;
    u.state.longitude_ = 6.01;
    u.state.time_ = 43200.0;
    return {bytesOf(VskNet::Login{1, 8, 0xBEEF, "Pilot", "nick"}),
            bytesOf(c),
            bytesOf(u),
            bytesOf(VskNet::PlayerNotice{VskNet::LOGOUT, 0}),
            bytesOf(VskNet::Chat{0, "hello"}),
            bytesOf(VskNet::CommFrq{0, 218}),
            bytesOf(VskNet::Code{VskNet::NOOP})};
}

TEST(VskServerFuzz, DamagedPacketsAreHandledOrRefused) {
    ServerData data;
    data.writeSituation("s.stn", "mp_max_players = 4\n");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("s.stn"));
    RawPeer peer;
    ASSERT_TRUE(peer.connect(ts));
    ASSERT_EQ(peer.login(ts, 0xBEEF, "nick"), 0);
    ENetPeer* sp = ts.server.players_[0]->peer_;
    ASSERT_NE(sp, nullptr);

    std::mt19937 rng(vttest::fuzzSeed(77));
    auto const base = samples();
    int const rounds = vttest::fuzzRounds(20000);
    for (int i = 0; i < rounds; ++i) {
        std::vector<unsigned char> p = base[rng() % base.size()];
        switch (rng() % 4) {
        case 0:  // cut short
            p.resize(rng() % (p.size() + 1));
            break;
        case 1:  // bytes changed
            for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !p.empty(); ++k)
                p[rng() % p.size()] = static_cast<unsigned char>(rng());
            break;
        case 2:  // random bytes after a valid opcode
            p.resize(1 + rng() % 64);
            for (std::size_t k = 1; k < p.size(); ++k) p[k] = static_cast<unsigned char>(rng());
            break;
        default:  // whole packets of noise
            p.resize(rng() % 80);
            for (auto& b : p) b = static_cast<unsigned char>(rng());
        }
        ENetPacket* packet = enet_packet_create(p.empty() ? nullptr : p.data(), p.size(), 0);
        ts.server.parsePacket(packet, sp);
        enet_packet_destroy(packet);
        if (i % 500 == 0) ts.step(100);
    }
    EXPECT_LE(ts.server.getNumConnectedPlayers(), 4);
    // Still serving: a clean login from another computer.
    RawPeer other;
    ASSERT_TRUE(other.connect(ts));
    EXPECT_GE(other.login(ts, 0xF00D, "late"), 0);
}

TEST(VskServerFuzz, DamagedControlFiles) {
    std::mt19937 rng(vttest::fuzzSeed(78));
    std::string const pieces[] = {"0", "5", "-", "99999999999999999999", " ", "\n", "\r\n", "abc", "\t7", "\0"};
    for (int i = 0, n = vttest::fuzzRounds(200); i < n; ++i) {
        ServerData data;
        data.writeSituation("s.stn", "");
        TestServer ts(data);
        ASSERT_TRUE(ts.init("s.stn"));
        std::string text;
        for (int k = 0, m = static_cast<int>(rng() % 8); k < m; ++k) text += pieces[rng() % std::size(pieces)];
        if (rng() % 3 == 0) text += std::string(rng() % 3000, 'x');
        vttest::writeFile(data.file("servers/s.kill"), text);
        ts.step(1001);
        EXPECT_GE(ts.server.shutdown_timer_, 0.0) << text;
        EXPECT_LE(ts.server.shutdown_timer_, VskServer::max_kill_minutes * 60.0) << text;
    }
}

}  // namespace
