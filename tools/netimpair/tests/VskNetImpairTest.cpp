// The loss proxy between our client and an echoing ENet server: at 5 % loss
// each way every reliable packet still arrives, in order, and about 0.95^2
// of the unreliable ones come back; the proxy's own report matches its
// settings. Then: delays and jitter as measured, datagrams held at the
// stop, the bind address, each direction on its own, the client past the
// cap, and quiet clients' slots given back.

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "EnetTestServer.h"
#include "KbxThread.h"
#include "VskClient.h"
#include "VskNetImpair.h"

namespace {

KbxDataBuf numbered(unsigned char kind, int n) {
    return KbxDataBuf(std::vector<unsigned char>{kind, static_cast<unsigned char>(n & 0xff),
                                                 static_cast<unsigned char>(n >> 8 & 0xff)});
}

int numberOf(std::vector<unsigned char> const& b) { return b.size() == 3 ? b[1] | b[2] << 8 : -1; }

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

int portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A UDP socket bound to a free loopback port, standing in for a server
// that only has to exist; -1 when none is to be had.
int boundLoopbackSocket() {
    int const fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in const any = loopback(0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr const*>(&any), sizeof any) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

TEST(NetImpair, FivePercentEachWayKeepsReliableWholeAndLosesTheRest) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    server.setEcho(true);
    VskNetImpairOptions o;
    o.server_port = server.port();
    o.up.loss = o.down.loss = 0.05;
    o.up.delay_ms = o.down.delay_ms = 2.0;
    o.seed = 7501;
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());

    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    // A lost handshake datagram only delays the connection.
    ASSERT_TRUE(c.connect("127.0.0.1", proxy.port(), 5000));
    // ENet would send fewer unreliable packets whenever a round trip comes
    // late (a busy machine): here only the proxy may lose them.
    c.setThrottle(5000, 2, 0);
    int const n = 10000;  // of each kind: 20 000 packets
    int echoed = 0;
    KbxDataBuf in;
    auto drain = [&] {
        while (c.popData(in))
            if (in.size() == 3 && in.bytes()[0] == 2) ++echoed;
    };
    // One packet per pass, so each travels in a datagram of its own and
    // the draws stay independent. Paced by the reliable packets still on
    // their way: when a thread on the way stalls (a busy machine), no socket
    // buffer fills up and overflows, which would be loss the proxy did not
    // draw.
    for (int i = 0; i < n; ++i) {
        while (i - server.receivedCount(true) > 32) {
            c.processEvents(1);
            drain();
        }
        c.sendData(numbered(2, i), 2);
        c.processEvents(0);
        c.sendData(numbered(1, i), 1);
        c.processEvents(0);
        drain();
        KbxThread::usleep(100);
    }
    for (int i = 0; i < 20000 && server.receivedCount(true) < n; ++i) {
        c.processEvents(1);
        drain();
    }
    for (int i = 0; i < 200; ++i) {
        c.processEvents(1);
        drain();
    }

    std::vector<int> reliable;
    int unreliable = 0;
    for (auto const& p : server.received()) {
        if (p.reliable)
            reliable.push_back(numberOf(p.bytes));
        else if (p.bytes.size() == 3 && p.bytes[0] == 2)
            ++unreliable;
    }
    ASSERT_EQ(static_cast<int>(reliable.size()), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(reliable[i], i) << "out of order";
    double const back = static_cast<double>(echoed) / n;
    EXPECT_GE(back, 0.89) << unreliable << " reached the server\n" << proxy.report();
    EXPECT_LE(back, 0.915) << unreliable << " reached the server";

    c.disconnect();
    proxy.stop();
    for (VskNetImpair::Stats const& s : {proxy.upstream(), proxy.downstream()}) {
        EXPECT_GT(s.received, 2 * n / 2);
        EXPECT_NEAR(s.loss(), 0.05, 0.01);
        EXPECT_NEAR(s.meanDrawnMs(), 2.0, 1e-9);
        // Measured, the proxy's own lateness comes on top.
        EXPECT_GE(s.meanDelayMs(), 2.0);
        // Datagrams on their way at the stop (the disconnect's) are held.
        EXPECT_EQ(s.forwarded + s.dropped + s.held, s.received);
    }
    std::string const report = proxy.report();
    EXPECT_NE(report.find("up: received"), std::string::npos) << report;
    EXPECT_NE(report.find("down: received"), std::string::npos) << report;
}

TEST(NetImpair, DelayAndJitterAsSetEachWay) {
    vttest::EnetTestServer server;
    ASSERT_GT(server.start(), 0);
    server.setEcho(true);
    VskNetImpairOptions o;
    o.server_port = server.port();
    o.up.delay_ms = 8.0;
    o.up.jitter_ms = 3.0;
    o.down.loss = 1.0;  // nothing comes back
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());

    VskClient c;
    ASSERT_TRUE(c.init(0, 0));
    EXPECT_FALSE(c.connect("127.0.0.1", proxy.port(), 300));  // the answer never arrives
    // The server's answer reaches the proxy when its thread gets to it,
    // which on a loaded machine may be after the client gave up.
    for (auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         proxy.downstream().received < 1 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    proxy.stop();
    VskNetImpair::Stats const up = proxy.upstream(), down = proxy.downstream();
    EXPECT_GE(up.forwarded, 1);
    EXPECT_EQ(up.dropped, 0);
    // 8 +- 3 ms evenly: a mean of the few handshake datagrams near 8 ms.
    EXPECT_GE(up.meanDrawnMs(), 5.0);
    EXPECT_LE(up.meanDrawnMs(), 11.0);
    EXPECT_GE(up.meanDelayMs(), up.meanDrawnMs());
    EXPECT_GE(down.received, 1);
    EXPECT_EQ(down.dropped, down.received);
    EXPECT_EQ(down.forwarded, 0);
}

// Stopped while datagrams wait out their delay: they are counted as held,
// so what was received is all accounted for.
TEST(NetImpair, DatagramsHeldAtTheStopAreCounted) {
    int const sink = boundLoopbackSocket();
    ASSERT_GE(sink, 0);
    VskNetImpairOptions o;
    o.server_port = portOf(sink);
    o.up.delay_ms = 60000;
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());
    sockaddr_in const to = loopback(proxy.port());
    int const fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (unsigned char b = 0; b < 3; ++b)
        EXPECT_EQ(sendto(fd, &b, 1, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to), 1);
    for (auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         proxy.upstream().received < 3 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    proxy.stop();
    VskNetImpair::Stats const up = proxy.upstream(), down = proxy.downstream();
    EXPECT_EQ(up.received, 3);
    EXPECT_EQ(up.held, 3);
    EXPECT_EQ(up.forwarded + up.dropped, 0);
    EXPECT_EQ(down.held, 0);
    EXPECT_NE(proxy.report().find("up: received 3, dropped 0, forwarded 0, held 3;"), std::string::npos)
        << proxy.report();
    close(fd);
    close(sink);
}

TEST(NetImpair, ListensOnTheLoopbackUnlessToldOtherwise) {
    VskNetImpairOptions o;
    o.server_port = 9;
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());
    EXPECT_GT(proxy.port(), 0);
    proxy.stop();
    VskNetImpairOptions bad;
    bad.bind = "no.such.host.invalid";
    bad.server_port = 9;
    VskNetImpair none(bad);
    EXPECT_FALSE(none.start());
    // An unknown server is refused by start(), not found later on the
    // serving thread behind a proxy that forwards nothing.
    VskNetImpairOptions nowhere;
    nowhere.server = "no.such.host.invalid";
    nowhere.server_port = 9;
    VskNetImpair lost(nowhere);
    EXPECT_FALSE(lost.start());
}

// Past the cap a new client's datagrams are dropped uncounted, and it is
// named once on standard error however often it sends.
TEST(NetImpair, ClientPastTheCapIsNamedOnceAndDropped) {
    // The server only has to exist: nothing answers.
    int const sink = boundLoopbackSocket();
    ASSERT_GE(sink, 0);
    VskNetImpairOptions o;
    o.server_port = portOf(sink);
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());
    sockaddr_in const to = loopback(proxy.port());
    std::vector<int> clients;
    for (int i = 0; i <= VskNetImpair::max_clients; ++i) clients.push_back(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    auto sendFrom = [&](int fd) {
        unsigned char const b = 1;
        EXPECT_EQ(sendto(fd, &b, 1, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to), 1);
    };
    auto received = [&](long n) {
        for (int i = 0; i < 5000 && proxy.upstream().received < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return proxy.upstream().received;
    };

    testing::internal::CaptureStderr();
    for (int i = 0; i < VskNetImpair::max_clients; ++i) sendFrom(clients[i]);
    long const admitted = received(VskNetImpair::max_clients);
    int const late = clients.back();
    sendFrom(late);
    sendFrom(late);
    // Behind the late client's two: once this one is counted, they were seen.
    sendFrom(clients[0]);
    long const after = received(VskNetImpair::max_clients + 1);
    proxy.stop();
    std::string const err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(admitted, VskNetImpair::max_clients);
    EXPECT_EQ(after, VskNetImpair::max_clients + 1);
    EXPECT_EQ(proxy.upstream().dropped, 0);
    EXPECT_EQ(err, "netimpair: no room for client 127.0.0.1:" + std::to_string(portOf(late)) +
                       ", its datagrams are dropped\n");
    for (int fd : clients) close(fd);
    close(sink);
}

// A client silent past the idle time-out gives its slot back: with every
// slot taken, a newcomer gets in, while a client that keeps talking keeps
// its socket towards the server all along.
TEST(NetImpair, QuietClientsGiveTheirSlotsBack) {
    int const sink = boundLoopbackSocket();
    ASSERT_GE(sink, 0);
    VskNetImpairOptions o;
    o.server_port = portOf(sink);
    o.idle_timeout_ms = 1000;
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());
    sockaddr_in const to = loopback(proxy.port());
    // The port the server sees a datagram of fd's come from; -1 when none
    // comes.
    auto relayedFrom = [&](int fd) {
        unsigned char b = 1;
        EXPECT_EQ(sendto(fd, &b, 1, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to), 1);
        pollfd p{sink, POLLIN, 0};
        if (poll(&p, 1, 3000) != 1) return -1;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (recvfrom(sink, &b, 1, 0, reinterpret_cast<sockaddr*>(&from), &len) != 1) return -1;
        return static_cast<int>(ntohs(from.sin_port));
    };
    std::vector<int> clients;
    for (int i = 0; i <= VskNetImpair::max_clients; ++i)
        clients.push_back(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int const talker = clients[0], newcomer = clients.back();

    testing::internal::CaptureStderr();
    int const talker_port = relayedFrom(talker);
    for (int i = 1; i < VskNetImpair::max_clients; ++i) ASSERT_GT(relayedFrom(clients[i]), 0) << i;
    int moved = 0;
    for (auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
         std::chrono::steady_clock::now() < end;) {
        if (relayedFrom(talker) != talker_port) ++moved;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int const newcomer_port = relayedFrom(newcomer);
    int const returner_port = relayedFrom(clients[1]);  // silent for long: taken as new
    proxy.stop();
    std::string const err = testing::internal::GetCapturedStderr();

    EXPECT_GT(talker_port, 0);
    EXPECT_EQ(moved, 0);
    EXPECT_GT(newcomer_port, 0);
    EXPECT_GT(returner_port, 0);
    EXPECT_EQ(err.find("no room"), std::string::npos) << err;
    EXPECT_NE(
        err.find("netimpair: client 127.0.0.1:" + std::to_string(portOf(clients[1])) + " quiet, its slot is freed"),
        std::string::npos)
        << err;
    EXPECT_EQ(err.find("127.0.0.1:" + std::to_string(portOf(talker)) + " quiet"), std::string::npos) << err;
    EXPECT_EQ(proxy.upstream().dropped, 0);
    for (int fd : clients) close(fd);
    close(sink);
}

// A client's datagrams still held back by the delay keep its socket open
// past the idle time-out: they leave from it, not from a closed one, nor
// from a newcomer's that took its number.
TEST(NetImpair, DelayedDatagramsOutliveTheIdleTimeout) {
    int const sink = boundLoopbackSocket();
    ASSERT_GE(sink, 0);
    VskNetImpairOptions o;
    o.server_port = portOf(sink);
    o.idle_timeout_ms = 100;
    o.up.delay_ms = 800;
    VskNetImpair proxy(o);
    ASSERT_TRUE(proxy.start());
    sockaddr_in const to = loopback(proxy.port());
    int const first = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int const second = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    auto sendFrom = [&](int fd, unsigned char b) {
        EXPECT_EQ(sendto(fd, &b, 1, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to), 1);
    };
    testing::internal::CaptureStderr();
    sendFrom(first, 1);
    // Past the first one's idle time, while its datagram is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sendFrom(second, 2);
    int port_of[3] = {0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        pollfd p{sink, POLLIN, 0};
        unsigned char b = 0;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (poll(&p, 1, 5000) != 1 || recvfrom(sink, &b, 1, 0, reinterpret_cast<sockaddr*>(&from), &len) != 1 || b > 2)
            break;
        port_of[b] = ntohs(from.sin_port);
    }
    proxy.stop();
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_GT(port_of[1], 0);
    EXPECT_GT(port_of[2], 0);
    EXPECT_NE(port_of[1], port_of[2]);
    EXPECT_EQ(proxy.upstream().forwarded, 2);
    EXPECT_NE(err.find("127.0.0.1:" + std::to_string(portOf(first)) + " quiet, its slot is freed"), std::string::npos)
        << err;
    close(first);
    close(second);
    close(sink);
}
