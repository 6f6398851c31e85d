// What the tracking client asks the server: the request lines, the password
// hash of each server kind, the protocol reply, and the window of fixes
// each poll asks for.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxTime.h"
#include "LogCapture.h"
#include "MD5.h"
#include "TrackingTestSupport.h"
#include "VskVPos.h"

using namespace tracktest;

namespace {

// The digest can be read only after finalize(). hex_digest() returns an array that the caller must
// free, so the unique_ptr holds it until the string has been copied.
std::string md5(std::string const& text) {
    MD5 m;
    m.update(reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned>(text.size()));
    m.finalize();
    std::unique_ptr<char[]> hex(m.hex_digest());
    return hex.get();
}

// Salt and domain belong to VskVPos as a whole and not to one client, so they outlive a test. The
// fixture sets the salt before each test and sets both again afterwards, so that a domain chosen
// in one test doesn't decide the server kind in the next.
class VskVPosRequest : public ::testing::Test {
protected:
    void SetUp() override { VskVPos::setSalt("pepper"); }
    void TearDown() override {
        VskVPos::setSalt("");
        VskVPos::setDomain("");
    }
};

}  // namespace

TEST_F(VskVPosRequest, RequestLinesAndHashPerServerKind) {
    struct Case {
        char const* domain;
        char const* kind;
        std::string hash;
    };
    // The service's own hash salts the password; any other host's appends
    // the plain user name (not its encoded form).
    Case const cases[] = {
        {"LOCALhost", " (vPos Protocol)", md5("s3cret&pepper")},
        {"tracker.example", " (VT Protocol)", md5("s3cret&pilot one")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.kind);
        // The domain must be set before the login host, because comparing the two picks the server
        // kind and with it the hash. LOCALhost and LocalHost count as equal, so case doesn't
        // matter.
        VskVPos::setDomain(c.domain);
        FakeTrackingServer server([](std::string const&) { return body(""); });
        VskVPosClient client;
        LogCapture log;
        client.setLoginHost("pilot one", "s3cret&", "LocalHost", server.port());
        client.setTimeouts(5000, 5000);
        ASSERT_TRUE(client.getServerInfo());
        std::string const text = log.text();
        EXPECT_NE(text.find(std::string("Tracking server: localhost:") + std::to_string(server.port()) + c.kind),
                  std::string::npos)
            << text;
        ASSERT_EQ(server.requests().size(), 1u);
        // The whole request is compared, so the order of the parameters, the lower-case host and
        // the closing empty line are fixed too. The space in the user name is sent as a plus sign.
        EXPECT_EQ(server.requests()[0], "GET /getprotocolinfo.php?username=pilot+one&cpassword=" + c.hash +
                                            " HTTP/1.0\r\nhost: localhost\r\n\r\n");
    }
}

TEST_F(VskVPosRequest, SecretsAreMaskedInEveryLogAndTraceLine) {
    FakeTrackingServer server([](std::string const& target) {
        if (target.rfind("/getprotocolinfo.php", 0) == 0) return body("{date}20260717{/date}\n");
        return body("");
    });
    std::string hash;
    // Computed apart from the client, so the test knows the exact hash to look for in the requests
    // and in the traces.
    VskVPos::cryptPasswd("agent", "hunter2", hash);  // the VT kind's
    std::string text;
    {
        // Both captures are made before the client, so that they also take what it writes while it
        // is being set up.
        vttest::StderrCapture err;
        LogCapture log;
        VskVPosClient client;
        client.setLoginHost("agent", "hunter2", "127.0.0.1", server.port());
        client.setQueryDate(date);
        client.setTimeouts(5000, 5000);
        client.setMode(VskVPosClient::Competition);
        client.setContest("cup");
        RecordingAircraft a("T1");
        client.addAircraft(&a);
        ASSERT_TRUE(client.getServerInfo());
        ASSERT_TRUE(client.getNewData(86399.0));
        // The second poll in another mode sends its request along another path, so the masking is
        // checked for both.
        client.setMode(VskVPosClient::Pilot);
        ASSERT_TRUE(client.getNewData(86399.0));
        // Copied while the captures still exist, as they end with this block.
        text = log.text() + err.text();
    }
    // The requests carry the real values ...
    for (std::string const& t : server.targets()) EXPECT_EQ(FakeTrackingServer::queryValue(t, "cpassword"), hash);
    ASSERT_EQ(server.targets().size(), 3u);
    // ... the traces never.
    for (char const* secret : {"hunter2", "agent"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(text.find(hash), std::string::npos);
    EXPECT_NE(text.find("cpassword=***"), std::string::npos) << text;
    EXPECT_NE(text.find("getTrackerdata: Send HTTP Query: /gettrackerdata.php?"), std::string::npos);
    EXPECT_NE(text.find("send: GET /getpilotdata.php?"), std::string::npos);
}

TEST(VskVPosMask, MasksOnlyTheLoginValues) {
    struct Case {
        char const* in;
        char const* out;
    };
    // Parameter names are matched whole and without regard to case, and only after the question
    // mark. So xcpassword keeps its value, as does a file path that contains cpassword=. An empty
    // value is masked as well, which hides that it was empty.
    Case const cases[] = {
        {"/a.php?username=u&cpassword=abc&starttime=1", "/a.php?username=***&cpassword=***&starttime=1"},
        {"/a.php?trackerid=x&CPassword=abc", "/a.php?trackerid=x&CPassword=***"},
        {"/a.php?cpassword=", "/a.php?cpassword=***"},
        {"/a.php?xcpassword=abc&password=p", "/a.php?xcpassword=abc&password=***"},
        {"/banner/cpassword=x.png", "/banner/cpassword=x.png"},
    };
    for (Case const& c : cases) EXPECT_EQ(VskVPosClient::maskTarget(c.in), c.out);
}

TEST_F(VskVPosRequest, ProtocolReplySetsLiveStateAndServerClock) {
    struct Case {
        char const* date;
        bool live;
    };
    // Live tracking needs the server's date to equal the query date as a whole: the nine-digit
    // date begins with 20260717 and still doesn't count.
    for (Case c : {Case{"20260717", true}, Case{"20260716", false}, Case{"202607170", false}}) {
        SCOPED_TRACE(c.date);
        long const ahead = 3600 + 17;
        double const before = KbxTime::epoch();
        std::string const reply = std::string("{vposprotocol}2{/vposprotocol}{date}") + c.date + "{/date}{time}" +
                                  std::to_string(static_cast<long>(KbxTime::epoch()) + ahead) + "{/time}\n";
        FakeTrackingServer server([&](std::string const&) { return body(reply); });
        auto client = clientFor(server);
        LogCapture log;
        ASSERT_TRUE(client->getServerInfo());
        double const after = KbxTime::epoch();
        EXPECT_TRUE(client->serverInfoOk());
        // The difference is the server's time minus the local time when the reply is read, so
        // every second spent on the way makes it smaller. If the exchange takes 2 s, a value near
        // 3615 instead of 3617 is right. The extra second on each side allows for fractions cut
        // off.
        EXPECT_EQ(client->isLiveTracking(), c.live);
        // The reply's clock was taken between the two readings.
        EXPECT_LE(client->getServerTimeDiff(), ahead + 1);
        EXPECT_GE(client->getServerTimeDiff(), ahead - static_cast<long>(after - before) - 1);
        double const t = client->getServerTime();
        // The server time is a time of day, so it has to stay within one day even when the hour
        // added by the difference carries it past midnight.
        EXPECT_GE(t, 0.0);
        EXPECT_LT(t, 86400.0);
        std::vector<std::string> const lines = log.texts();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "(Live tracking)"), c.live ? 1 : 0);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            std::string("Server date : ") + c.date + ", query date: 20260717"),
                  lines.end());
    }
}

TEST_F(VskVPosRequest, ErrorPageStillCountsAsProtocolInfoButChangesNothing) {
    FakeTrackingServer server([](std::string const&) {
        FakeTrackingServer::Reply r;
        r.header = "HTTP/1.0 404 Not Found\r\n\r\n";
        r.body = "<html>not here</html>\n{time}soon{/time}\n";
        return r;
    });
    auto client = clientFor(server);
    // The HTTP status doesn't decide the result: a 404 page that arrives still returns true. Its
    // {time} holds no number, so the clock difference keeps its 0.
    ASSERT_TRUE(client->getServerInfo());
    EXPECT_TRUE(client->serverInfoOk());
    EXPECT_FALSE(client->isLiveTracking());
    EXPECT_EQ(client->getServerTimeDiff(), 0);
}

TEST_F(VskVPosRequest, FixWindowStartsAfterTheOldestNewestFix) {
    struct Case {
        char const* name;
        std::vector<double> newest;  // one aircraft per entry; < 0: no fix
        bool live;
        char const* start;  // nullptr: no request
    };
    // Each aircraft counts with its newest fix, and the oldest of these plus one second opens the
    // window. With 11:00:00 and 10:00:30 it opens at 10:00:31, so that the aircraft lagging behind
    // misses nothing. At 23:59:59 the next second would lie outside the day, so nothing is left to
    // ask for.
    Case const cases[] = {
        {"newest at 12:00:59", {12 * 3600 + 59}, false, "120100"},
        {"no aircraft", {}, false, "000001"},
        {"not live: an aircraft without fix does not count", {-1, 10 * 3600}, false, "100001"},
        {"live: an aircraft without fix asks for the whole day", {-1, 10 * 3600}, true, "000001"},
        {"oldest of two", {11 * 3600, 10 * 3600 + 30}, false, "100031"},
        {"all at 23:59:59", {86399, 86399}, false, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTrackingServer server([](std::string const&) { return body(""); });
        auto client = clientFor(server, VskVPosClient::Viewer);
        // Set by hand, as no protocol request is made here that could settle it.
        client->setLiveTracking(c.live);
        std::vector<std::unique_ptr<RecordingAircraft>> fleet;
        for (double t : c.newest) {
            fleet.push_back(std::make_unique<RecordingAircraft>("T" + std::to_string(fleet.size())));
            // The qualified call goes past the recording override straight to the base class,
            // which is where the newest fix time is kept.
            if (t >= 0) fleet.back()->VskTrackingAircraft::addFix(47.0, 8.0, 1000.0, t);
            client->addAircraft(fleet.back().get());
        }
        vttest::StderrCapture err;
        ASSERT_TRUE(client->getNewData(86399.0));
        std::vector<std::string> const targets = server.targets();
        // Having nothing to ask for is no error: the poll returned true above without contacting
        // the server.
        if (!c.start) {
            EXPECT_TRUE(targets.empty());
            continue;
        }
        ASSERT_EQ(targets.size(), 1u);
        std::string const& t = targets[0];
        EXPECT_EQ(t.rfind("/getviewerdata.php?querytype=getintfixes&username=pilot&cpassword=", 0), 0u) << t;
        EXPECT_EQ(FakeTrackingServer::queryValue(t, "starttime"), std::string(date) + c.start);
        EXPECT_EQ(FakeTrackingServer::queryValue(t, "endtime"), std::string(date) + "235959");
        EXPECT_EQ(FakeTrackingServer::queryValue(t, "compression"), "none");
    }
}

TEST_F(VskVPosRequest, CompetitionAsksForEachAircraftWithItsEncodedTrackerId) {
    FakeTrackingServer server([](std::string const&) { return body(""); });
    auto client = clientFor(server, VskVPosClient::Competition);
    client->setContest("Club Cup 2026");
    client->setUseCompression(true);
    // The ids hold a space, an ampersand and an equals sign, which would break up the query if
    // they were sent unencoded.
    RecordingAircraft a("A 1"), b("B&x=1"), done("C");
    b.VskTrackingAircraft::addFix(47.0, 8.0, 1000.0, 9 * 3600);
    done.VskTrackingAircraft::addFix(47.0, 8.0, 1000.0, 86399);
    for (auto* x : {&a, &b, &done}) client->addAircraft(x);
    vttest::StderrCapture err;
    ASSERT_TRUE(client->getNewData(86399.0));
    std::vector<std::string> const targets = server.targets();
    // Three aircraft but two requests: the one with a fix at 86399 has its day complete and is
    // left out.
    ASSERT_EQ(targets.size(), 2u);
    // The hash is taken from the request itself, so this line checks only its place among the
    // parameters and not its value.
    EXPECT_EQ(targets[0], "/gettrackerdata.php?querytype=getintfixes&contestname=Club+Cup+2026&trackerid=A+1"
                          "&username=pilot&cpassword=" +
                              FakeTrackingServer::queryValue(targets[0], "cpassword") + "&starttime=" + date +
                              "000001&endtime=" + date + "235959&compression=gzip");
    EXPECT_EQ(FakeTrackingServer::queryValue(targets[1], "trackerid"), "B%26x%3d1");
    // Here every aircraft has a window of its own: b goes on one second after its fix at 09:00:00,
    // while a, without a fix, starts at 000001.
    EXPECT_EQ(FakeTrackingServer::queryValue(targets[1], "starttime"), std::string(date) + "090001");
}

TEST_F(VskVPosRequest, RegistrationByTrackerId) {
    VskVPosClient client;
    RecordingAircraft first("ID"), second("ID"), none("");
    vttest::StderrCapture err;
    client.addAircraft(&first);
    client.addAircraft(&second);
    client.addAircraft(&none);
    // The later registration wins. An aircraft with an empty id can't be looked up, even though it
    // was passed to addAircraft().
    EXPECT_EQ(client.findAircraft("ID"), &second);
    EXPECT_EQ(client.findAircraft(""), nullptr);
}
