// Fix replies: which lines become fixes of which aircraft, tag lines, and a
// known track sent plain and gzip-compressed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TrackingTestSupport.h"
#include "VskGzip.h"

using namespace tracktest;

TEST(VskVPosFixLine, WhichLinesBecomeFixes) {
    struct Case {
        char const* line;
        bool fix;
    };
    // An accepted line has exactly six fields, a registered id, a 14-digit stamp on the query
    // date, finite numbers in range and a whole non-zero number as its flag. Each refused line
    // breaks one of these rules, apart from the last two, which hold no fields at all.
    Case const cases[] = {
        {"T1,20260717120000,47.5,8.25,1234.5,1", true},
        {"T1,20260717120000,47.5,8.25,1234.5,1\r\n", true},  // the flag still carrying the break
        {"T1,20260717120000,47.5,8.25,1234.5,7", true},
        {"T1,20260717120000,-47.5,-8.25,-12,1", true},
        {"T1,20260717120000,47.5,8.25,1234.5", false},       // five fields
        {"T1,20260717120000,47.5,8.25,1234.5,1,x", false},   // seven
        {"T1,20260717120000,47.5,8.25,1234.5,0", false},     // not valid
        {"T1,20260716120000,47.5,8.25,1234.5,1", false},     // another day
        {"T9,20260717120000,47.5,8.25,1234.5,1", false},     // not registered
        {",20260717120000,47.5,8.25,1234.5,1", false},
        {"T1,2026071712000,47.5,8.25,1234.5,1", false},      // short stamp
        {"T1,202607171200000,47.5,8.25,1234.5,1", false},    // long stamp
        {"T1,2026071712x000,47.5,8.25,1234.5,1", false},
        {"T1,20260717240000,47.5,8.25,1234.5,1", false},     // no hour 24
        {"T1,20260717126000,47.5,8.25,1234.5,1", false},
        {"T1,20260717120000,47.5x,8.25,1234.5,1", false},
        {"T1,20260717120000,,8.25,1234.5,1", false},
        {"T1,20260717120000,47.5,8.25,nan,1", false},
        {"T1,20260717120000,47.5,8.25,1234.5,", false},
        {"T1,20260717120000,47.5,8.25,1234.5,1x", false},
        {"T1,20260717120000,95.0,8.25,1234.5,1", false},     // off the globe
        {"", false},
        {"\r\n", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        // A new client and aircraft for each line, so a fix accepted from one case can't hide the
        // refusal of the next.
        VskVPosClient client;
        // Must come before parsing, since stamps are checked against this date.
        client.setQueryDate(date);
        RecordingAircraft a("T1");
        vttest::StderrCapture err;
        client.addAircraft(&a);
        client.parseFixLine(c.line);
        // Each accepted line is stamped 12:00:00, which is 43200 seconds of the day; 0 is what an
        // aircraft without a fix reports.
        EXPECT_EQ(a.getNewestFixTime(), c.fix ? 12u * 3600u : 0u);
        // The start aircraft stays null until a line is accepted, so a refused line must not set
        // it either.
        EXPECT_EQ(client.getStartAircraft(), c.fix ? &a : nullptr);
    }
}

TEST(VskVPosFixLine, TheFixAsWritten) {
    VskVPosClient client;
    client.setQueryDate(date);
    RecordingAircraft a("T1");
    vttest::StderrCapture err;
    client.addAircraft(&a);
    client.parseFixLine("T1,20260717093007,47.123456,-8.5,1500.25,1\n");
    ASSERT_EQ(a.fixes().size(), 1u);
    // Fix compares its doubles exactly, so the parser has to yield the same values as the compiler
    // does for these literals. The stamp 093007 becomes 32400 + 1800 + 7 = 34207 seconds.
    EXPECT_EQ(a.fixes()[0], (Fix{47.123456, -8.5, 1500.25, 9 * 3600 + 30 * 60 + 7}));
}

// The id is the key of the registration, so adding a second aircraft under it takes the first
// one's place instead of sharing the fixes.
TEST(VskVPosFixLine, TwoAircraftWithOneIdFeedOnlyTheSecond) {
    VskVPosClient client;
    client.setQueryDate(date);
    RecordingAircraft first("T1"), second("T1");
    vttest::StderrCapture err;
    client.addAircraft(&first);
    client.addAircraft(&second);
    client.parseFixLine("T1,20260717120000,47.5,8.25,1234.5,1");
    EXPECT_TRUE(first.fixes().empty());
    EXPECT_EQ(second.fixes().size(), 1u);
}

TEST(VskVPosFixLine, DataDelayTag) {
    struct Case {
        char const* line;
        int delay;
    };
    // The tag counts minutes and the client keeps seconds: 15 becomes 900, and 1440, a whole day,
    // is still taken as 86400. The tag may stand among others on its line, but needs its closing
    // part and nothing except a number inside.
    Case const cases[] = {
        {"{datadelay}15{/datadelay}", 900},
        {"{unitid}4{/unitid}{datadelay}0{/datadelay}{airborne}1{/airborne}", 0},
        {"{datadelay}1440{/datadelay}", 86400},
        // Not minutes of a day: kept as it was.
        {"{datadelay}-5{/datadelay}", 42},
        {"{datadelay}99999999999{/datadelay}", 42},
        {"{datadelay}15min{/datadelay}", 42},
        {"{datadelay}15", 42},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        VskVPosClient client;
        // 42 is no multiple of 60, so no accepted tag can produce it; finding it afterwards proves
        // that the value was left alone.
        client.setDataDelay(42);
        vttest::StderrCapture err;
        LogCapture log;
        client.parseFixLine(c.line);
        EXPECT_EQ(client.getDataDelay(), c.delay);
        std::vector<std::string> const lines = log.texts();
        bool const logged = std::find(lines.begin(), lines.end(),
                                      "Data delay changed to: " + std::to_string(c.delay) + " seconds") != lines.end();
        // The log line must appear exactly when the delay changes, so a refused tag stays silent
        // here.
        EXPECT_EQ(logged, c.delay != 42);
    }
}

TEST(VskVPosFixReply, KnownTrackArrivesPlainAndCompressed) {
    std::vector<Fix> const track1 = knownTrack(10 * 3600, 60);
    std::vector<Fix> const track2 = knownTrack(11 * 3600, 40);
    std::string const text = "{datadelay}10{/datadelay}\r\n" + fixLines("T1", track1) + fixLines("T2", track2) +
                             "OTHER,20260717100000,47,8,1000,1\r\n";
    struct Case {
        char const* name;
        bool gzip;
        std::string body;
    };
    // A member with the file name in its header, then one without.
    std::size_t const half = text.find("T2,");
    // The text is split at the first line of T2, which is a line boundary. The first member holds
    // the delay tag and the track of T1, the second the track of T2 and the line of an
    // unregistered id. Stopping after one member would leave T2 without fixes.
    Case const cases[] = {
        {"plain", false, text},
        {"gzip", true, gzipped(text, false)},
        {"two gzip members", true, gzipped(text.substr(0, half), true) + gzipped(text.substr(half), false)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.body.empty());
        FakeTrackingServer server([&](std::string const&) { return body(c.body); });
        auto client = clientFor(server);
        // The setting decides both what the request asks for and whether the reply is inflated, so
        // it has to match the body that the server sends.
        client->setUseCompression(c.gzip);
        RecordingAircraft a("T1"), b("T2");
        vttest::StderrCapture err;
        client->addAircraft(&a);
        client->addAircraft(&b);
        LogCapture log;
        ASSERT_TRUE(client->getNewData(86399.0));
        // Comparing the whole vectors checks order, count and values at once, and shows that
        // neither aircraft receives lines of the other or of the unregistered id.
        EXPECT_EQ(a.fixes(), track1);
        EXPECT_EQ(b.fixes(), track2);
        EXPECT_EQ(client->getDataDelay(), 600);
        EXPECT_EQ(FakeTrackingServer::queryValue(server.targets().at(0), "compression"), c.gzip ? "gzip" : "none");
        if (c.gzip) {
            // The sizes cover the reply as a whole: with two members, src is the sum of both
            // compressed parts and dst the length of the joined text.
            EXPECT_NE(log.text().find("zlib uncompress: src = " + std::to_string(c.body.size()) + " bytes, dst = " +
                                      std::to_string(text.size()) + " bytes, 103 lines"),
                      std::string::npos);
        }
    }
}

TEST(VskVPosFixReply, DamagedCompressedReplyGivesNoFix) {
    std::vector<Fix> const track = knownTrack(10 * 3600, 20);
    std::string const good = gzipped(fixLines("T1", track), false);
    ASSERT_FALSE(good.empty());
    std::string crc = good;
    // The trailer is four bytes of CRC followed by four bytes of length, so the sixth byte from
    // the end lies in the CRC. The deflate data and the length stay intact, and only the checksum
    // can reveal the damage.
    crc[crc.size() - 6] ^= 0x01;  // the trailer's CRC
    struct Case {
        char const* name;
        std::string body;
        char const* error;
    };
    Case const cases[] = {
        {"shorter than a header", good.substr(0, 6), "Z_DATA_ERROR"},
        {"cut in the deflate data", good.substr(0, good.size() / 2), "Z_DATA_ERROR"},
        {"wrong CRC", crc, "Z_DATA_ERROR"},
        {"not gzip", fixLines("T1", track), "Z_DATA_ERROR"},
        {"empty", "", "Z_DATA_ERROR"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTrackingServer server([&](std::string const&) { return body(c.body); });
        auto client = clientFor(server);
        client->setUseCompression(true);
        RecordingAircraft a("T1");
        vttest::StderrCapture err;
        client->addAircraft(&a);
        LogCapture log;
        // A reply that can't be inflated does not make the poll fail: the call still returns true,
        // and the damage shows in the log alone. With a wrong CRC the lines would inflate
        // completely, yet none of them may reach the aircraft.
        ASSERT_TRUE(client->getNewData(86399.0));
        EXPECT_TRUE(a.fixes().empty());
        EXPECT_NE(log.text().find(std::string("zlib uncompress failed: ") + c.error + ": in = " +
                                  std::to_string(c.body.size()) + " bytes"),
                  std::string::npos);
    }
}

TEST(VskVPosFixReply, ACutPlainBodyKeepsTheWholeLinesBeforeTheCut) {
    std::vector<Fix> const track = knownTrack(10 * 3600, 10);
    std::string const text = fixLines("T1", track);
    FakeTrackingServer server([&](std::string const&) {
        FakeTrackingServer::Reply r = body(text);
        r.kind = FakeTrackingServer::Reply::Cut;
        // The first line starts at 0, so the inner search finds the second line and the outer one
        // the third. Twelve characters further the line reads "T1,202607171", which ends within
        // the stamp.
        r.cut_at = text.find("T1,", text.find("T1,", 1) + 1) + 12;  // inside the third line
        return r;
    });
    auto client = clientFor(server);
    RecordingAircraft a("T1");
    vttest::StderrCapture err;
    client->addAircraft(&a);
    ASSERT_TRUE(client->getNewData(86399.0));
    // The fragment of the third line is dropped, the two whole lines before it count, and the poll
    // still reports success.
    EXPECT_EQ(a.fixes(), std::vector<Fix>(track.begin(), track.begin() + 2));
}

TEST(VskVPosFixReply, PlainBodyStopsAtTheLineCap) {
    std::string text;
    text.reserve(Vsk::gz_max_lines * 3);
    // These lines use up the cap exactly and can't become fixes. The valid line that follows is
    // number 200001, so a fix on the aircraft would mean that reading went past the cap.
    for (std::size_t i = 0; i < Vsk::gz_max_lines; ++i) text += "x\n";
    text += "T1,20260717120000,47.5,8.25,1234.5,1\n";
    FakeTrackingServer server([&](std::string const&) { return body(text); });
    auto client = clientFor(server);
    RecordingAircraft a("T1");
    vttest::StderrCapture err;
    client->addAircraft(&a);
    LogCapture log;
    ASSERT_TRUE(client->getNewData(86399.0));
    EXPECT_TRUE(a.fixes().empty());
    EXPECT_NE(log.text().find("VPos client: reply cut after 200000 lines"), std::string::npos);
}
