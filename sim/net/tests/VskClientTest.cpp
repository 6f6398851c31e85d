// The client transport against a small ENet server on 127.0.0.1: bandwidth
// limits, a failed connect, a connect whose first attempt is lost, the two
// channels, the receive queue, the
// reconnect after the server died and came back (with the greeting first),
// a disconnect from a dead server, packets ENet refuses, buffers reused
// from packet to packet, and the frame side calling everything while the
// client's thread serves traffic.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "EnetTestServer.h"
#include "TestSupport.h"
#include "VskClient.h"
#include "VskNetMessages.h"
#include "VskOptions.h"

namespace {

KbxDataBuf bytes(std::vector<unsigned char> b) { return KbxDataBuf(std::move(b)); }

// Passes without the thread, as the launcher polls, until pred holds or
// max passes are done.
template <class Pred>
bool poll(VskClient& c, Pred pred, int max = 2000, unsigned timeout_ms = 5) {
    for (int i = 0; i < max; ++i) {
        if (pred()) return true;
        c.processEvents(timeout_ms);
    }
    return pred();
}

// Packet number n: its number, then a fill of its own; sizes from 2 bytes
// to past the buffers the client keeps.
std::vector<unsigned char> numbered(int n) {
    static constexpr std::size_t sizes[] = {2, 61, 5000, 300, 9, 1400};
    std::vector<unsigned char> b(sizes[n % 6], static_cast<unsigned char>(n * 7 + 1));
    b[0] = static_cast<unsigned char>(n);
    b[1] = static_cast<unsigned char>(n >> 8);
    return b;
}

// A port where nobody listens: taken by a server that is gone again.
int deadPort() {
    vttest::EnetTestServer s;
    int const port = s.start(0);
    s.kill();
    return port;
}

// A client at the given rates, connected to a test server that echoes.
::testing::AssertionResult connectToEcho(vttest::EnetTestServer& server, VskClient& c, int in = 0, int out = 0) {
    if (server.start() <= 0) return ::testing::AssertionFailure() << "no test server";
    server.setEcho(true);
    if (!c.init(in, out)) return ::testing::AssertionFailure() << "init";
    if (!c.connect("127.0.0.1", server.port(), 2000)) return ::testing::AssertionFailure() << "connect";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The options' budgets are bytes per second, as ENet takes them; 0 or
// less is no limit.
TEST(VskClient, InitPassesTheBudgetsAsBytesPerSecond) {
    VskClient c;
    std::uint32_t in = 9, out = 9;
    EXPECT_FALSE(c.bandwidthLimits(in, out));
    struct Case {
        int in, out;
        std::uint32_t enet_in, enet_out;
    } const cases[] = {{7200, 1800, 7200, 1800}, {125000, 32000, 125000, 32000}, {0, 0, 0, 0}, {-5, 7, 0, 7}};
    for (Case const& k : cases) {
        ASSERT_TRUE(c.init(k.in, k.out));
        ASSERT_TRUE(c.bandwidthLimits(in, out));
        EXPECT_EQ(in, k.enet_in) << k.in;
        EXPECT_EQ(out, k.enet_out) << k.out;
    }
}

TEST(VskClient, ConnectToNobodyFailsAndStaysDisconnected) {
    int const port = deadPort();
    ASSERT_GT(port, 0);
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    vttest::StderrCapture log;
    EXPECT_FALSE(c.connect("127.0.0.1", port, 300));
    EXPECT_EQ(c.getStatus(), VskClient::DISCONNECTED);
    EXPECT_NE(log.text().find("Connection to 127.0.0.1:" + std::to_string(port) + " failed!"), std::string::npos);
}

TEST(VskClient, ConnectSurvivesALostFirstAttempt) {
    // The first attempt goes nowhere: the server comes up a little later.
    int const port = deadPort();
    ASSERT_GT(port, 0);
    vttest::EnetTestServer server;
    int started = 0;
    std::thread late([&] {
        KbxThread::usleep(300000);
        started = server.start(port);
    });
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    bool const ok = c.connect("127.0.0.1", port, 4000);
    late.join();
    ASSERT_EQ(started, port);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.getStatus(), VskClient::CONNECTED);
}

TEST(VskClient, PacketsTakeTheirChannelsAndComeBackInOrder) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    ASSERT_TRUE(c.connect("127.0.0.1", server.port(), 2000));
    EXPECT_EQ(c.getStatus(), VskClient::CONNECTED);

    c.sendData(bytes({1, 1}), 1);
    c.sendData(bytes({2, 2}), 2);  // only 1 selects the reliable queue
    c.sendData(bytes({3, 3}), 0);
    ASSERT_TRUE(poll(c, [&] { return server.received().size() == 3; }));
    auto const got = server.received();
    EXPECT_EQ(got[0].bytes, (std::vector<unsigned char>{1, 1}));
    EXPECT_EQ(got[0].channel, 0);
    EXPECT_TRUE(got[0].reliable);
    for (int i : {1, 2}) {
        EXPECT_EQ(got[i].channel, 1);
        EXPECT_FALSE(got[i].reliable);
    }
    EXPECT_EQ(c.bytesOut(), 6);

    KbxDataBuf untouched(std::vector<unsigned char>{9, 9, 9});
    untouched.setPos(2);
    EXPECT_FALSE(c.dataWaiting());
    EXPECT_FALSE(c.popData(untouched));
    EXPECT_EQ(untouched.bytes(), (std::vector<unsigned char>{9, 9, 9}));
    EXPECT_EQ(untouched.getPos(), 2);

    for (unsigned char k = 1; k <= 5; ++k) server.send({7, k}, k % 2 == 0);
    ASSERT_TRUE(poll(c, [&] { return c.bytesIn() == 10; }));
    // Reliable and unreliable arrive on two channels; each keeps its order.
    std::vector<unsigned char> reliable, unreliable;
    KbxDataBuf b;
    while (c.dataWaiting()) {
        ASSERT_TRUE(c.popData(b));
        EXPECT_EQ(b.getPos(), 0);
        ASSERT_EQ(b.size(), 2);
        (b.bytes()[1] % 2 == 0 ? reliable : unreliable).push_back(b.bytes()[1]);
    }
    EXPECT_EQ(reliable, (std::vector<unsigned char>{2, 4}));
    EXPECT_EQ(unreliable, (std::vector<unsigned char>{1, 3, 5}));

    c.disconnect();
    EXPECT_EQ(c.getStatus(), VskClient::DISCONNECTED);
}

TEST(VskClient, ReconnectsAfterTheServerCameBackGreetingFirst) {
    vttest::EnetTestServer server;
    int const port = server.start();
    ASSERT_GT(port, 0);
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    c.setPeerTimeout(4, 300, 800);  // notice the loss in under a second
    ASSERT_TRUE(c.connect("127.0.0.1", port, 2000));
    c.setGreeting(bytes({1, 42}));

    vttest::StderrCapture log;
    server.kill();  // gone without a word
    ASSERT_EQ(server.start(port), port);
    // Passes with time-out 0 and a pause between, as the thread makes them,
    // so the attempt (status 1) is seen before its answer.
    std::vector<int> seen{c.getStatus()};
    for (int i = 0; i < 5000 && !(seen.size() > 1 && seen.back() == VskClient::CONNECTED); ++i) {
        c.processEvents(0);
        KbxThread::usleep(2000);
        if (seen.back() != c.getStatus()) seen.push_back(c.getStatus());
    }
    // 2 -> 0 -> 1 -> 2. On a slow machine an attempt may time out and be
    // made again (0 -> 1 once more), or the answer may come within the pass
    // that made the attempt, so that 1 is never seen between passes; the
    // log below shows it was passed through ("reconnect OK" comes only
    // from status 1).
    std::string trace;
    for (int s : seen) trace += std::to_string(s) + " ";
    ASSERT_GE(seen.size(), 3u) << trace;
    EXPECT_EQ(seen[0], 2) << trace;
    EXPECT_EQ(seen[1], 0) << trace;
    EXPECT_EQ(seen.back(), 2) << trace;
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i], 2) << trace;
    if (seen.size() > 3) {
        EXPECT_EQ(seen[2], 1) << trace;
    }
    c.sendData(bytes({4, 5}), 1);
    ASSERT_TRUE(poll(c, [&] { return server.received().size() == 2; }));
    auto const got = server.received();
    EXPECT_EQ(got[0].bytes, (std::vector<unsigned char>{1, 42}));
    EXPECT_EQ(got[1].bytes, (std::vector<unsigned char>{4, 5}));
    std::string const text = log.text();
    auto const lost = text.find("VskClient: Peer disconnected unexpectedly!");
    auto const retry = text.find("VskClient reconnecting...");
    auto const ok = text.find("VskClient: reconnect OK");
    ASSERT_NE(lost, std::string::npos) << text;
    ASSERT_NE(retry, std::string::npos) << text;
    ASSERT_NE(ok, std::string::npos) << text;
    EXPECT_LT(lost, retry);
    EXPECT_LT(retry, ok);
}

TEST(VskClient, DisconnectFromADeadServerGivesUpAndResets) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    ASSERT_TRUE(c.connect("127.0.0.1", server.port(), 2000));
    server.kill();
    vttest::StderrCapture log;
    c.disconnect();
    EXPECT_EQ(c.getStatus(), VskClient::DISCONNECTED);
    EXPECT_NE(log.text().find("VskClient disconnect failed - force disconnect"), std::string::npos);
}

TEST(VskClient, DisconnectFromALiveServerIsOrderly) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    ASSERT_TRUE(c.connect("127.0.0.1", server.port(), 2000));
    vttest::StderrCapture log;
    c.disconnect();
    EXPECT_EQ(c.getStatus(), VskClient::DISCONNECTED);
    EXPECT_EQ(log.text().find("force disconnect"), std::string::npos);
    EXPECT_TRUE(server.waitFor([&] { return server.disconnects() == 1; }, 5000));
}

// Packets ENet refuses (not connected, too large) are freed: under VT_ASAN a
// leak fails this test.
TEST(VskClient, RefusedPacketsAreFreed) {
    int const port = deadPort();
    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    {
        vttest::StderrCapture quiet;
        ASSERT_FALSE(c.connect("127.0.0.1", port, 100));
    }
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    VskClient d;
    ASSERT_TRUE(d.init(0, 0));
    ASSERT_TRUE(d.connect("127.0.0.1", server.port(), 2000));
    for (int i = 0; i < 10; ++i) {
        c.sendData(bytes({1, 2, 3}), i % 2);
        d.sendData(KbxDataBuf(std::vector<unsigned char>(VskClient::max_packet_size + 1, 7)), i % 2);
    }
    {
        vttest::StderrCapture quiet;
        c.processEvents(0);
    }
    d.processEvents(0);
    EXPECT_EQ(c.bytesOut(), 30);  // counted though lost
    d.sendData(bytes({8}), 1);
    ASSERT_TRUE(poll(d, [&] { return !server.received().empty(); }));
    EXPECT_EQ(server.received().size(), 1u);  // the large ones never left
}

// Sent and popped buffers go round between the frame side and the thread:
// a packet must never keep a byte of the one its buffer carried before,
// whatever the sizes, and the order must survive the receive ring growing
// while packets are still waiting in it.
TEST(VskClient, ReusedBuffersCarryEachPacketWholeAndInOrder) {
    vttest::EnetTestServer server;
    VskClient c;
    ASSERT_TRUE(connectToEcho(server, c));
    int sent = 0, popped = 0, bytes = 0;
    // A buffer larger than any packet, with a read position, as a caller's.
    KbxDataBuf b(std::vector<unsigned char>(9000, 0xEE));
    b.setPos(17);
    auto pop = [&](int n) {
        for (int i = 0; i < n; ++i, ++popped) {
            ASSERT_TRUE(c.popData(b)) << popped;
            EXPECT_EQ(b.getPos(), 0);
            ASSERT_EQ(b.bytes(), numbered(popped)) << popped;
        }
    };
    // Rounds of different sizes, some packets left waiting before the next.
    for (int const n : {1, 20, 3, 40, 17, 64, 5}) {
        for (int i = 0; i < n; ++i, ++sent) {
            bytes += static_cast<int>(numbered(sent).size());
            c.sendData(KbxDataBuf(numbered(sent)), 1);
        }
        ASSERT_TRUE(poll(c, [&] { return c.bytesIn() == bytes; })) << sent;
        pop((sent - popped) / 2);
    }
    pop(sent - popped);
    EXPECT_FALSE(c.dataWaiting());
    EXPECT_FALSE(c.popData(b));
    ASSERT_EQ(server.received().size(), static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i) EXPECT_EQ(server.received()[i].bytes, numbered(i)) << i;
}

// Once the buffers have grown to the traffic, a frame's calls ask nothing
// of the allocator.
TEST(VskClient, FrameSideCallsAllocateNothingOnceWarm) {
    if (!vttest::AllocationWatch::available()) GTEST_SKIP() << "the sanitizer owns the allocator";
    vttest::EnetTestServer server;
    VskClient c;
    // Half the packets are unreliable and every one is counted: ENet must
    // not start dropping them when a busy machine slows the round trips.
    c.setThrottle(5000, 2, 0);
    ASSERT_TRUE(connectToEcho(server, c));
    KbxDataBuf const update(std::vector<unsigned char>(61, 7));
    KbxDataBuf b;
    int bytes = 0;
    auto round = [&] {
        for (int i = 0; i < 8; ++i) {
            c.sendData(update, i % 2 ? 1 : 2);
            bytes += update.size();
        }
    };
    for (int warm = 0; warm < 3; ++warm) {
        round();
        ASSERT_TRUE(poll(c, [&] { return c.bytesIn() == bytes; }));
        while (c.popData(b)) ASSERT_EQ(b.bytes(), update.bytes());
    }
    round();
    ASSERT_TRUE(poll(c, [&] { return c.bytesIn() == bytes; }));
    server.kill();  // its thread would be counted too
    int popped = 0;
    std::size_t asked = 0;
    {
        vttest::AllocationWatch watch;
        while (c.dataWaiting() && c.popData(b)) ++popped;
        round();
        c.calcBandwidth();
        c.getStatus();
        asked = watch.total();
    }
    EXPECT_EQ(popped, 8);
    EXPECT_EQ(asked, 0u);
}

// The HUD's window: the first call closes one at once with the totals, the
// next within 5 s leaves it.
TEST(VskClient, FirstBandwidthCallClosesAWindow) {
    vttest::EnetTestServer server;
    VskClient c;
    ASSERT_TRUE(connectToEcho(server, c));
    c.sendData(bytes({1, 2, 3}), 1);
    ASSERT_TRUE(poll(c, [&] { return c.bytesIn() == 3; }));
    c.calcBandwidth();
    EXPECT_EQ(c.bytesOutAtWindow(), 3);
    EXPECT_EQ(c.bytesInAtWindow(), 3);
    EXPECT_GE(c.rateOut(), 0.0);
    c.sendData(bytes({4}), 1);
    ASSERT_TRUE(poll(c, [&] { return c.bytesIn() == 4; }));
    c.calcBandwidth();
    EXPECT_EQ(c.bytesOutAtWindow(), 3);
    EXPECT_EQ(c.bytesInAtWindow(), 3);
}

// Manoeuvring gliders send a state every 0.1 s. Over the options' default
// budgets the player's own states must reach the server, and eight peers'
// states relayed by the server must reach the player: ENet weighs each
// budget once a second and drops the unreliable packets over it. (A budget
// taken for bits per second lets through about half of them.)
TEST(VskClient, StatesAtTenHertzFitTheDefaultBudgets) {
    VskOptions const defaults;
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    VskClient c;
    // As vtserver sets its peers: no slowing down as round trips grow, so
    // only the budgets can thin the states.
    c.setThrottle(5000, 2, 0);
    ASSERT_TRUE(c.init(defaults.bandwidth_in, defaults.bandwidth_out));
    ASSERT_TRUE(c.connect("127.0.0.1", server.port(), 2000));
    ASSERT_TRUE(c.start());
    auto state = [](int player, int step) {
        VskNet::AircraftUpdate u;
        u.player_id = static_cast<std::uint8_t>(player);
        u.state.time_ = 36000.0 + 0.1 * step;
        u.state.latitude_ = 45.0;
        u.state.longitude_ = 6.0 + 1e-5 * step;
        u.state.altitude_ = 1200.0;
        u.state.v_north_ = 25.0;
        u.state.acc_down_ = step % 2 ? 10.0 : -10.0;
        KbxDataBuf b;
        EXPECT_TRUE(u.build(b));
        return b;
    };
    constexpr int steps = 60, peers = 8;
    int down = 0;
    KbxDataBuf b;
    auto drain = [&] {
        while (c.dataWaiting())
            if (c.popData(b)) ++down;
    };
    for (int step = 0; step < steps; ++step) {
        c.sendData(state(3, step), 0);
        for (int p = 0; p < peers; ++p) {
            KbxDataBuf const s = state(10 + p, step);
            server.send(s.bytes(), false);
        }
        KbxThread::usleep(100000);
        drain();
    }
    auto up = [&] { return server.receivedCount(false); };
    server.waitFor([&] { return up() >= steps; }, 2000);
    for (int i = 0; i < 200 && down < steps * peers; ++i) {
        KbxThread::usleep(10000);
        drain();
    }
    EXPECT_GE(up(), steps * 9 / 10) << "own states reaching the server";
    EXPECT_GE(down, steps * peers * 9 / 10) << "peers' states reaching the player";
    c.stop();
    c.disconnect();
}

// The simulator's way: the thread serves while the frame side queues,
// polls and reads the rates; then the logout, flush, stop and disconnect.
TEST(VskClient, FrameSideCallsWhileTheThreadServes) {
    vttest::EnetTestServer server;
    VskClient c;
    ASSERT_TRUE(connectToEcho(server, c, 7200, 1800 * 100));
    ASSERT_TRUE(c.start());
    // Every tenth frame queues a packet, reliable and unreliable in turn
    // (an even number marks the reliable ones); every frame polls.
    int reliable = 0, unreliable = 0;
    KbxDataBuf b;
    auto drain = [&] {
        while (c.dataWaiting())
            if (c.popData(b) && b.size() == 2) ++(b.bytes()[1] % 2 == 0 ? reliable : unreliable);
    };
    for (int frame = 0; frame < 3000; ++frame) {
        if (frame % 10 == 0) {
            auto const k = static_cast<unsigned char>(frame / 10);
            c.sendData(bytes({7, k}), k % 2 == 0 ? 1 : 2);
        }
        drain();
        c.calcBandwidth();
        c.getStatus();
        KbxThread::usleep(200);
    }
    // The last packets may still wait for the thread's next pass.
    for (int i = 0; i < 1000 && (reliable < 150 || c.bytesOut() < 600); ++i) {
        KbxThread::usleep(5000);
        drain();
    }
    EXPECT_EQ(reliable, 150);
    // ENet may hold unreliable ones back when round trips grow (a busy
    // machine); some come back all the same.
    EXPECT_GT(unreliable, 0);
    EXPECT_EQ(c.getStatus(), VskClient::CONNECTED);
    EXPECT_EQ(c.bytesOut(), 600);
    c.sendData(bytes({4, 0}), 1);
    c.flush();
    for (int i = 0; i < 20; ++i) {
        c.flush();
        KbxThread::usleep(10000);
    }
    c.stop();
    c.disconnect();
    // The logout travels on the reliable channel: an unreliable packet may
    // overtake it or follow it.
    EXPECT_TRUE(server.waitFor(
        [&] {
            for (auto const& p : server.received())
                if (!p.bytes.empty() && p.bytes[0] == 4) return true;
            return false;
        },
        2000));
}

TEST(VskClient, ClientsComeAndGoOneAfterAnother) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    for (int round = 0; round < 3; ++round) {
        VskClient login;
        ASSERT_TRUE(login.init(0, 0));
        ASSERT_TRUE(login.connect("127.0.0.1", server.port(), 2000));
        login.sendData(bytes({3, static_cast<unsigned char>(round)}), 1);
        ASSERT_TRUE(poll(login, [&] { return server.received().size() == static_cast<std::size_t>(round + 1); }));
        login.disconnect();
    }
}
