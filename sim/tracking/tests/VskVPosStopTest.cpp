// The client thread against servers that misbehave: it must stop when asked
// whatever the server does, give up on time-outs, and not read past its caps.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KbxSocket.h"
#include "LogCapture.h"
#include "TrackingTestSupport.h"

using namespace tracktest;

namespace {

using Reply = FakeTrackingServer::Reply;

// A listener whose accept queue is full, so a connect to it stays pending.
struct FullListener {
    // Nothing here accepts, so connections that complete stay in this listener's queue.
    KbxSocketServer server{0, 0, KbxSocket::Blocking};
    std::vector<std::unique_ptr<KbxSocketClient>> queued;
    FullListener() {
        // Each connect that succeeds takes a place in the queue, and the first that throws shows
        // that it is full. If the third throws, queued holds two clients and the constructor
        // returns with the listener ready.
        for (int i = 0; i < 16; ++i) {
            try {
                queued.push_back(std::make_unique<KbxSocketClient>("127.0.0.1", server.port(), 300));
            } catch (char const*) {
                return;
            }
        }
        // Reached only when all 16 connects went through. A constructor cannot use the fatal
        // ASSERT macros, so this records the failure and the test runs on.
        ADD_FAILURE() << "the accept queue never filled";
    }
};

// Stops the running client and waits for its thread. A stop that is not
// seen would leave join() waiting for the 10 s time-outs or for ever: the
// bound here is far above the fraction of a second a stop takes and far
// below those.
::testing::AssertionResult stopsPromptly(VskVPosClient& client) {
    auto const t0 = std::chrono::steady_clock::now();
    client.stop();
    // join() runs on a second thread so that the wait for it can be bounded. The lambda holds
    // client by reference, so this function must not return before that thread has finished, not
    // even on the failing path.
    auto joined = std::async(std::launch::async, [&] { return client.join(); });
    if (joined.wait_for(std::chrono::seconds(6)) != std::future_status::ready) {
        joined.wait();  // the client's own time-outs end it in the end
        return ::testing::AssertionFailure() << "join() did not return after stop()";
    }
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    std::printf("stopped after %lld ms\n", static_cast<long long>(ms.count()));
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(VskVPosStop, StopsWhateverTheServerDoes) {
    struct Case {
        char const* name;
        Reply::Kind kind;
        bool inBody;  // the protocol reply answers, the fix request misbehaves
    };
    Case const cases[] = {
        {"silent", Reply::Silent, false},
        {"one byte a second", Reply::Trickle, false},
        {"never closing", Reply::KeepOpen, false},
        {"one byte a second in a fix reply", Reply::Trickle, true},
        {"fix reply never closing", Reply::KeepOpen, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTrackingServer server([&](std::string const& target) {
            Reply r = body("{date}20260717{/date}\nT1,20260717100000,47,8,1000,1\n");
            bool const fixes = target.rfind("/getpilotdata.php", 0) == 0;
            if (target == "/getbannerinfo.php") return body("");
            // Picks the request that misbehaves. With inBody false the protocol request matches
            // (false == false) and takes c.kind; with inBody true only the fix request does, so
            // the client gets through the protocol step first. The banner request has already
            // returned above and is answered normally in both cases.
            if (c.inBody == fixes) r.kind = c.kind;
            return r;
        });
        auto client = clientFor(server);
        // Longer than the 6 s bound in stopsPromptly(), so a client that ended only through its
        // time-outs would fail.
        client->setTimeouts(10000, 10000);
        RecordingAircraft a("T1");
        vttest::StderrCapture err;
        client->addAircraft(&a);
        ASSERT_TRUE(client->start());
        // Protocol info, banner list, then the fix request.
        ASSERT_TRUE(server.waitForRequests(c.inBody ? 3 : 1, 10000));
        // The request has arrived, but the client may not be reading yet; the pause lets it settle
        // into the wait that stop() must break.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(stopsPromptly(*client));
        // Only the close is missing from this reply, so its one fix must have been delivered
        // although the reply never ended.
        if (c.inBody && c.kind == Reply::KeepOpen) {
            EXPECT_EQ(a.fixes().size(), 1u);
        }
    }
}

TEST(VskVPosStop, StopsWhileTheConnectIsPending) {
    FullListener full;
    VskVPosClient client;
    client.setLoginHost("pilot", "secret", "127.0.0.1", full.server.port());
    client.setTimeouts(10000, 10000);
    vttest::StderrCapture err;
    LogCapture log;
    ASSERT_TRUE(client.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(stopsPromptly(client));
    // Tells a cancelled connect from one that ran out of time, which is logged as "Connect timed
    // out".
    EXPECT_NE(log.text().find("Open client socket failed: Connect cancelled"), std::string::npos);
}

TEST(VskVPosStop, TimeOutsEndARequest) {
    struct Case {
        char const* name;
        bool pending;
        Reply::Kind kind;
        char const* logged;
    };
    Case const cases[] = {
        {"connect", true, Reply::Answer, "Open client socket failed: Connect timed out"},
        {"header", false, Reply::Silent, "VPos client socket error: (header) timed out"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // One of the two is set per row. They are declared outside the branch because the listener
        // must still exist when getServerInfo() connects.
        std::unique_ptr<FullListener> full;
        std::unique_ptr<FakeTrackingServer> server;
        int port;
        if (c.pending) {
            full = std::make_unique<FullListener>();
            port = full->server.port();
        } else {
            server = std::make_unique<FakeTrackingServer>([&](std::string const&) {
                Reply r;
                r.kind = c.kind;
                return r;
            });
            port = server->port();
        }
        VskVPosClient client;
        client.setLoginHost("pilot", "secret", "127.0.0.1", port);
        client.setTimeouts(300, 300);
        LogCapture log;
        EXPECT_FALSE(client.getServerInfo());
        EXPECT_NE(log.text().find(c.logged), std::string::npos);
    }
}

TEST(VskVPosStop, HeaderAndLineCaps) {
    std::string longHeader = "HTTP/1.0 200 OK\r\n";
    // 150 filler lines and the status line make 151, well over the cap of 100 named in the
    // expected message.
    for (int i = 0; i < 150; ++i) longHeader += "X-Filler: " + std::to_string(i) + "\r\n";
    struct Case {
        char const* name;
        std::string header;
        std::string body;
        char const* logged;
    };
    // The second row puts 200000 digits on one line between two good fix lines: the fix before it
    // may arrive, the one behind it must not. Hence the bound of one fix below.
    Case const cases[] = {
        {"header lines", longHeader + "\r\n", "T1,20260717100000,47,8,1000,1\n",
         "VPos client socket error: (header) more than 100 lines"},
        {"a line without end", "HTTP/1.0 200 OK\r\n\r\n",
         "T1,20260717100000,47,8,1000,1\n" + std::string(200000, '7') + "\nT1,20260717100001,47,8,1000,1\n",
         "VPos client socket error: (data)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTrackingServer server([&](std::string const&) {
            Reply r;
            r.header = c.header;
            r.body = c.body;
            return r;
        });
        auto client = clientFor(server);
        RecordingAircraft a("T1");
        vttest::StderrCapture err;
        client->addAircraft(&a);
        LogCapture log;
        client->getNewData(86399.0);
        EXPECT_NE(log.text().find(c.logged), std::string::npos);
        // Nothing after the cap is read.
        EXPECT_LE(a.fixes().size(), 1u);
    }
}

TEST(VskVPosClientThread, PollsProtocolThenFixes) {
    std::vector<Fix> const track = knownTrack(10 * 3600, 30);
    FakeTrackingServer server([&](std::string const& target) {
        if (target.rfind("/getprotocolinfo.php", 0) == 0) return body("{date}20260717{/date}\n");
        if (target == "/getbannerinfo.php") return body("");
        return body(fixLines("T1", track));
    });
    auto client = clientFor(server);
    // The test expects exactly three requests, so a second pass must not begin before the client
    // is stopped.
    client->setDataInterval(60);
    RecordingAircraft a("T1");
    vttest::StderrCapture err;
    client->addAircraft(&a);
    ASSERT_TRUE(client->start());
    ASSERT_TRUE(server.waitForRequests(3, 10000));
    // The fix reply is read before the next pass.
    for (int i = 0; i < 500 && a.fixes().size() < track.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stopped and joined before the checks, so the client thread no longer adds fixes or requests
    // while they are compared.
    EXPECT_TRUE(stopsPromptly(*client));
    EXPECT_EQ(a.fixes(), track);
    EXPECT_TRUE(client->isLiveTracking());
    EXPECT_EQ(client->getStartAircraft(), &a);
    std::vector<std::string> const t = server.targets();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1], "/getbannerinfo.php");
    // Stamps are the date followed by hhmmss, so the first fix request starts at 00:00:01 of the
    // day.
    EXPECT_EQ(FakeTrackingServer::queryValue(t[2], "starttime"), std::string(date) + "000001");
}
