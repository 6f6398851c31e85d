// The tracking client set up from a situation, as a flight does it.

#include <string>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TrackingTestSupport.h"
#include "VskTrackingSetup.h"

using namespace tracktest;

TEST(VskTrackingSetup, ModesFromTheSituation) {
    struct Case {
        char const* mode;
        bool ok;
        char const* path;
    };
    // Mode names are matched with their case, so "pilot" is refused although "PILOT" is known.
    Case const cases[] = {
        {"PILOT", true, "/getpilotdata.php"},
        {"VIEWER", true, "/getviewerdata.php"},
        {"COMPETITION", true, "/gettrackerdata.php"},
        {"pilot", false, nullptr},
        {"", false, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case gets its own server, so targets() below holds this case's request alone.
        FakeTrackingServer server([](std::string const&) { return body(""); });
        VskSituation situation;
        situation.vpos_mode = c.mode;
        situation.vpos_server = "127.0.0.1";
        situation.vpos_port = server.port();
        situation.vpos_user = "pilot";
        situation.vpos_pass = "secret";
        situation.vpos_date = "20260717";
        situation.vpos_comp = "Cup";
        VskOptions options;
        options.vpos_use_compression = true;
        VskVPosClient client;
        vttest::StderrCapture err;
        LogCapture log;
        // An illegal mode is reported by the return value and by a log line naming it; the case
        // ends there, before any flight is added or request made.
        ASSERT_EQ(Vsk::configureTracking(client, situation, options), c.ok);
        if (!c.ok) {
            EXPECT_NE(log.text().find(std::string("error: Illegal tracking mode: ") + c.mode), std::string::npos);
            continue;
        }
        // The id given here must be replaced by the flight's tracker id before registration, or
        // the lookup of T7 would not find this aircraft.
        RecordingAircraft a("unused");
        VskSituation::Flight flight;
        flight.tracker_id = "T7";
        Vsk::addTrackedFlight(client, a, flight);
        EXPECT_EQ(client.findAircraft("T7"), &a);
        EXPECT_EQ(client.getDataDelay(), 900);  // no delay given: kept
        client.setTimeouts(5000, 5000);
        ASSERT_TRUE(client.getNewData(86399.0));
        ASSERT_EQ(server.targets().size(), 1u);
        std::string const t = server.targets()[0];
        EXPECT_EQ(t.rfind(std::string(c.path) + "?querytype=getintfixes", 0), 0u) << t;
        // The aircraft has no fix yet, so the window opens one second after midnight on the
        // situation's date.
        EXPECT_EQ(FakeTrackingServer::queryValue(t, "starttime"), "20260717000001");
        EXPECT_EQ(FakeTrackingServer::queryValue(t, "compression"), "gzip");
    }
}

TEST(VskTrackingSetup, DelayedFlightStartsBehindTheServerClock) {
    VskVPosClient client;
    RecordingAircraft a("");
    VskSituation::Flight flight;
    flight.tracker_id = "T1";
    flight.delay = 600.0;
    vttest::StderrCapture err;
    // Read before the flight is added, so the clock used for the start time can only be the same
    // or slightly later.
    double const before = client.getServerTime();
    Vsk::addTrackedFlight(client, a, flight);
    EXPECT_EQ(a.tracker_id_, "T1");
    // The flight's delay, in seconds, replaces the client's own 900.
    EXPECT_EQ(client.getDataDelay(), 600);
    // The server clock moved on by a moment at most (or wrapped at midnight).
    double const lag = before - 600.0 - a.start_time_;
    // With a clock of 300 s the start would be -300; taken into the day before, it is 86100. The
    // lag is then 300 - 600 - 86100 = -86400, which the second comparison accepts.
    EXPECT_TRUE(std::fabs(lag) < 5.0 || std::fabs(lag + 86400.0) < 5.0) << lag;
}
