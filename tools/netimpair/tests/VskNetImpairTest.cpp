// The loss proxy between our client and an echoing ENet server: at 5 % loss
// each way every reliable packet still arrives, in order, and about 0.95^2
// of the unreliable ones come back; the proxy's own report matches its
// settings. Then: delays and jitter as measured, the bind address, and each
// direction on its own.

#include <string>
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
        EXPECT_EQ(s.forwarded + s.dropped, s.received);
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
