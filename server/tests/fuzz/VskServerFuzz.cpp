// Damaged packets and control files against the server: every packet of a
// seeded random run is handled or refused without harm, and the server
// still takes a clean login afterwards. Over the network, a joined player
// sending damaged packets gets no answer to garbage and does not disturb
// the players beside it.

#include <enet/enet.h>

#include <memory>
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

// Puts damaged packets and control files into a TestServer, driven by seeded random numbers, and
// checks that its slots, answers and shutdown timer stay within bounds. Packets begin as valid
// messages turned into bytes here and are then cut, altered or overwritten. One test hands them to
// parsePacket directly, another sends them through ENet beside two well-behaved players and counts
// what comes back, and the last writes random kill files. The packet tests log a peer in first, so
// that the damage meets a server with an occupied slot.
std::vector<unsigned char> bytesOf(VskNet::Message const& m) {
    KbxDataBuf b;
    VskNet::build(m, b);
    return b.bytes();
}

// One valid packet for each of seven kinds of message, from which the damage starts. The Connect
// packet carries a winch launch and a task of two points, so cuts and changed bytes also hit its
// nested parts.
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
    // The server's own end of the connection, which parsePacket takes as the sender; the first
    // login holds slot 0.
    ENetPeer* sp = ts.server.players_[0]->peer_;
    ASSERT_NE(sp, nullptr);

    std::mt19937 rng(vttest::fuzzSeed(77));
    auto const base = samples();
    int const rounds = vttest::fuzzRounds(20000);
    for (int i = 0; i < rounds; ++i) {
        std::vector<unsigned char> p = base[rng() % base.size()];
        switch (rng() % 4) {
        case 0:  // cut short
            // The new size runs from 0 to the full size, so a 10-byte packet keeps 0 to 10 bytes;
            // empty and uncut packets are both tried.
            p.resize(rng() % (p.size() + 1));
            break;
        case 1:  // bytes changed
            // One to four writes at random places, which may coincide. An empty packet is left
            // alone, as a remainder by zero is undefined.
            for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !p.empty(); ++k)
                p[rng() % p.size()] = static_cast<unsigned char>(rng());
            break;
        case 2:  // random bytes after a valid opcode
            // Byte 0 survives the resize, so the opcode stays valid while 0 to 63 random bytes
            // follow it.
            p.resize(1 + rng() % 64);
            for (std::size_t k = 1; k < p.size(); ++k) p[k] = static_cast<unsigned char>(rng());
            break;
        default:  // whole packets of noise
            p.resize(rng() % 80);
            for (auto& b : p) b = static_cast<unsigned char>(rng());
        }
        // With flags 0 ENet copies the bytes, and the packet stays the test's own to destroy after
        // parsePacket.
        ENetPacket* packet = enet_packet_create(p.empty() ? nullptr : p.data(), p.size(), 0);
        ts.server.parsePacket(packet, sp);
        enet_packet_destroy(packet);
        if (i % 500 == 0) ts.step(100);
    }
    // Damaged logins may take slots, but not more than the mp_max_players of 4 set above.
    EXPECT_LE(ts.server.getNumConnectedPlayers(), 4);
    // Still serving: a clean login from another computer.
    RawPeer other;
    ASSERT_TRUE(other.connect(ts));
    EXPECT_GE(other.login(ts, 0xF00D, "late"), 0);
}

// Damages one packet: cut, bytes changed, noise after the opcode, or noise.
void damage(std::vector<unsigned char>& p, std::mt19937& rng) {
    // The same four kinds of damage as in the test above. A cut or pure noise can leave the packet
    // empty, which the caller has to handle.
    switch (rng() % 4) {
    case 0:
        p.resize(rng() % (p.size() + 1));
        break;
    case 1:
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !p.empty(); ++k)
            p[rng() % p.size()] = static_cast<unsigned char>(rng());
        break;
    case 2:
        p.resize(1 + rng() % 64);
        for (std::size_t k = 1; k < p.size(); ++k) p[k] = static_cast<unsigned char>(rng());
        break;
    default:
        p.resize(rng() % 80);
        for (auto& b : p) b = static_cast<unsigned char>(rng());
    }
}

bool isAnswer(std::uint8_t op) {
    return op == VskNet::SERVER_INFO || op == VskNet::CONNECT_OK || op == VskNet::SERVER_FULL ||
           op == VskNet::UNKNOWN_PLAYER || op == VskNet::VERSION_TOO_OLD;
}

// Whether the server may answer the packet: a login it can read, or a join
// it can read far enough to refuse or take.
bool mayBeAnswered(std::vector<unsigned char> const& p) {
    if (p.empty()) return false;
    KbxDataBuf const b(p.data(), static_cast<int>(p.size()));
    VskNet::Message m;
    VskNet::ReadStatus const st = VskNet::read(b, m);
    // For a login any read failure rules an answer out; for a join INVALID still allows one, and
    // the other failures do not.
    if (p[0] == VskNet::LOGIN) return static_cast<bool>(st);
    if (p[0] == VskNet::CONNECT) return st || st.code == VskNet::ReadStatus::INVALID;
    return false;
}

TEST(VskServerFuzz, DamagedPacketsFromAPlayerOverTheNetwork) {
    ServerData data;
    data.writeSituation("s.stn", "");
    TestServer ts(data);
    ASSERT_TRUE(ts.init("s.stn", {"-per_address=64"}));
    // Two players beside the one sending garbage.
    std::vector<std::unique_ptr<RawPeer>> peers;
    // The order matters: the checks below take the first two to hold slots 0 and 1, and the sender
    // of garbage slot 2.
    for (std::uint32_t mid : {0x1001u, 0x1002u, 0xBEEFu}) {
        peers.push_back(std::make_unique<RawPeer>());
        RawPeer& p = *peers.back();
        ASSERT_TRUE(p.connect(ts));
        int const id = p.login(ts, mid, "p" + std::to_string(mid));
        ASSERT_GE(id, 0);
        VskNet::Connect c;
        c.machine_id = mid;
        c.player_id = static_cast<std::uint8_t>(id);
        c.aircraft_id = "ls4";
        p.send(c);
        enet_host_flush(p.host);
        // Polls up to 50 times until the server has taken the join, pumping the peer so that its
        // side of the connection advances too.
        for (int i = 0; i < 50 && ts.server.players_[static_cast<std::size_t>(id)]->aircraft_id_ != "ls4"; ++i) {
            ts.server.processNetworkEvents(2);
            p.pump();
        }
    }
    RawPeer& a = *peers[0];
    RawPeer& b = *peers[1];
    RawPeer& bad = *peers[2];
    ASSERT_EQ(ts.server.getNumActivePlayers(), 3);
    // The last answers of the set-up, out of the way.
    for (int n = 0; n < 20; ++n) ts.server.processNetworkEvents(1);
    for (auto& p : peers) p->pump();
    // Only answers that arrive after this point may count, or those to the set-up logins would
    // upset the bound at the end.
    for (auto& p : peers) p->clear();

    VskNet::Connect c;
    c.machine_id = 0xBEEF;
    c.player_id = 2;
    c.aircraft_id = "ls4";
    c.launch.method = VskNet::LaunchData::AEROTOW;
    c.launch.towplane_id = "dr400";
    VskNet::AircraftUpdate u;
    u.player_id = 2;
    u.state.latitude_ = 45.005;
    u.state.longitude_ = 6.005;
    u.state.altitude_ = 1200.0;
    u.state.time_ = 43200.0;
    VskNet::AircraftUpdate tow = u;
    tow.towplane = true;
    std::vector<std::vector<unsigned char>> const base{
        bytesOf(VskNet::Login{1, 8, 0xBEEF, "Pilot", "bad"}), bytesOf(c), bytesOf(u), bytesOf(tow),
        bytesOf(VskNet::PlayerNotice{VskNet::AIRCRAFT_INACTIVE, 2}),
        bytesOf(VskNet::PlayerNotice{VskNet::TOWPLANE_INACTIVE, 2}), bytesOf(VskNet::Chat{2, "hello"}),
        bytesOf(VskNet::Voice{2, 218, {{1, 1, 0, 0, 1, 3, 0, 9, 9, 9}}}), bytesOf(VskNet::CommFrq{2, 218})};

    std::mt19937 rng(vttest::fuzzSeed(79));
    int answerable = 0;
    int const rounds = vttest::fuzzRounds(3000);
    for (int i = 0; i < rounds; ++i) {
        std::vector<unsigned char> p = base[rng() % base.size()];
        damage(p, rng);
        bool const reliable = rng() % 2 == 0;
        if (!p.empty()) {  // ENet sends no empty packet
            // Judged on exactly the bytes that are sent, so the sum is an upper bound for the
            // replies.
            answerable += mayBeAnswered(p) ? 1 : 0;
            bad.sendRaw(p, reliable);
        }
        if (i % 20 == 19) {
            // The honest players keep flying meanwhile.
            for (std::uint8_t id : {0, 1}) {
                VskNet::AircraftUpdate mine = u;
                mine.player_id = id;
                // One state per 20 damaged packets: i is 19, 39, 59 here, and the integer division
                // makes time_ 43200, 43201, 43202.
                mine.state.time_ = 43200.0 + i / 20;
                peers[id]->send(mine);
            }
            enet_host_flush(bad.host);
            enet_host_flush(a.host);
            enet_host_flush(b.host);
            for (int k = 0; k < 30; ++k) ts.server.processNetworkEvents(0);
            a.pump();
            b.pump();
            ts.step(100);
        }
    }
    // Drains what is still under way, so that the last relayed states are counted too.
    for (int k = 0; k < 3; ++k) {
        for (int n = 0; n < 50; ++n) ts.server.processNetworkEvents(1);
        for (auto& p : peers) p->pump();
    }

    int answers = 0;
    for (auto const& m : bad.received) answers += isAnswer(VskNet::opcodeOf(m)) ? 1 : 0;
    EXPECT_LE(answers, answerable);

    // The others: still in their slots, told of no departure but of slots
    // the garbage sender took, and each other's states relayed.
    for (int id : {0, 1}) {
        VskServerAircraft const* s = ts.server.players_[static_cast<std::size_t>(id)];
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->idle_);
        EXPECT_EQ(s->aircraft_id_, "ls4");
        RawPeer const& p = *peers[static_cast<std::size_t>(id)];
        for (auto const& m : p.received) {
            if (auto const* n = std::get_if<VskNet::PlayerNotice>(&m); n && n->op == VskNet::AIRCRAFT_DISCONNECT) {
                // Slots 0 and 1 belong to the good players; a damaged login may have taken a later
                // slot and left it again.
                EXPECT_GE(n->player_id, 2);
            }
        }
        int from_other = 0;
        for (auto const& m : p.received)
            if (auto const* up = std::get_if<VskNet::AircraftUpdate>(&m); up && up->player_id == 1 - id) ++from_other;
        // Each block of 20 rounds relays one state, so 3000 rounds must give exactly 150; a lost
        // or doubled one fails the test.
        EXPECT_EQ(from_other, rounds / 20) << id;
    }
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
        // Zero to seven pieces, so an empty file is tried too; one time in three a run of up to
        // 2999 letters follows.
        for (int k = 0, m = static_cast<int>(rng() % 8); k < m; ++k) text += pieces[rng() % std::size(pieces)];
        if (rng() % 3 == 0) text += std::string(rng() % 3000, 'x');
        vttest::writeFile(data.file("servers/s.kill"), text);
        ts.step(1001);
        // Whatever the file holds, the timer stays between 0 and max_kill_minutes in seconds; the
        // long run of nines tries the upper end.
        EXPECT_GE(ts.server.shutdown_timer_, 0.0) << text;
        EXPECT_LE(ts.server.shutdown_timer_, VskServer::max_kill_minutes * 60.0) << text;
    }
}

}  // namespace
