// IGC files written and read: record layout, the reader's handling of odd
// and damaged files, and the altitude helpers.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "TestSupport.h"

namespace {

// Tests the IGC library on text held in memory and on files in a temporary directory. The helpers
// turn a position or a whole log into text and load a log from text while catching standard error,
// so most checks compare exact record text or exact messages. The tests go from single positions
// through the written layout and a full round trip to odd, standard and damaged input. They end
// with the altitude searches, run once on pressure and once on GNSS altitudes.
std::string text(IGC::LatLon const& p) {
    std::ostringstream s;
    s << p;
    return s.str();
}

// A failed save is reported but does not stop the test: the caller still gets whatever was
// written, and its own comparison shows the difference.
std::string saved(IGC::LogFile const& log) {
    std::ostringstream s;
    EXPECT_TRUE(log.save(s));
    return s.str();
}

// Loads the text, returning the result and standard error.
bool loadText(IGC::LogFile& log, std::string const& file, std::string* err = nullptr) {
    // The capture has to start before the load, or the messages would miss it. The text is
    // collected even when err is null, and is then dropped.
    vttest::StderrCapture capture;
    std::istringstream in(file);
    bool const ok = log.load(in);
    std::string const e = capture.text();
    if (err) *err = e;
    return ok;
}

// The shortest valid opening, an A record and the date 1 February 2003; tests append the records
// they are about.
std::string const head = "AXXXABC\r\nHFDTE010203\r\n";

TEST(IGCPosition, hemispheresDigitsAndRounding) {
    // The minutes field holds thousandths without a decimal point: 0.123456 degrees is 7.40736
    // minutes, written 07407. 89.99999 degrees has 59.9994 minutes, which rounds to 59999 and
    // stays below the carry that 59.9996 needs.
    struct Case {
        double lat, lon;
        char const* text;
    } const cases[] = {
        {47.5, -8.25, "4730000N00815000W"},
        {-0.5, -0.25, "0030000S00015000W"},
        {0.0, 0.0, "0000000N00000000E"},
        {-33.123456, 151.987654, "3307407S15159259E"},
        {89.99999, -179.99999, "8959999N17959999W"},
        // Rounded to the thousandth of a minute, not cut.
        {10.0 + 30.0006 / 60.0, 20.0 + 0.0004 / 60.0, "1030001N02000000E"},
        {-(10.0 + 30.0006 / 60.0), -(20.0 + 0.0007 / 60.0), "1030001S02000001W"},
        // 59.9996' carries into the next degree.
        {47.0 + 59.9996 / 60.0, -(8.0 + 59.9997 / 60.0), "4800000N00900000W"},
        // A value that rounds to 0 has no hemisphere of its own.
        {-0.0004 / 60.0, -0.0003 / 60.0, "0000000N00000000E"},
        {-0.0006 / 60.0, -0.0005 / 60.0, "0000001S00000001W"},
    };
    for (Case const& c : cases) {
        IGC::LatLon p;
        p.setLatitude(c.lat);
        p.setLongitude(c.lon);
        EXPECT_EQ(text(p), c.text) << c.lat << " " << c.lon;
    }
    // With 0 whole degrees the degree part cannot hold a sign, so the minutes must be the part
    // that makes -0.5 southern.
    IGC::LatLon p;
    p.setLatitude(-0.5);
    EXPECT_EQ(p.lat_deg_, 0);
    EXPECT_FLOAT_EQ(p.lat_min_, -30.0f);
    // Beyond the digits the field holds: the largest value it can write.
    p.lat_deg_ = 120;
    // Latitude has two digits for degrees and longitude three, so neither 120 nor -1200 fits. Both
    // are held at the largest value, while the sign still picks the hemisphere: N and W.
    p.lon_deg_ = -1200;
    EXPECT_EQ(text(p), "9959999N99959999W");
}

// Every position of a file reads back and writes again as it was: the float
// minutes of a read hold each thousandth closely enough to round to it.
TEST(IGCPosition, everyThousandthOfAMinuteSurvivesAReadAndAWrite) {
    std::string file = head;
    std::vector<std::string> positions;
    // One, two and, through the doubled longitude, three digit degrees: 89 becomes 178 on the
    // other axis.
    for (int deg : {0, 7, 47, 89}) {
        // t counts thousandths of a minute. The step of 7 shares no factor with 10, so every final
        // digit turns up, at 8572 values per degree instead of 60000.
        for (int t = 0; t < 60000; t += 7) {
            char pos[32];
            // Longitude minutes run down while latitude minutes run up. They end at 59999 - 59997
            // = 2 and never reach 0, which matters at 0 degrees: a zero longitude marked W would
            // be written back as E.
            std::snprintf(pos, sizeof pos, "%02d%05dN%03d%05dW", deg, t, deg * 2, 59999 - t);
            positions.push_back(pos);
            file += std::string("B101112") + pos + "A0050000512\r\n";
        }
    }
    IGC::LogFile log;
    ASSERT_TRUE(loadText(log, file));
    ASSERT_EQ(log.getNumFixes(), static_cast<int>(positions.size()));
    // ASSERT stops at the first mismatch, as a rounding error could otherwise print thousands of
    // failures.
    for (std::size_t i = 0; i < positions.size(); ++i)
        ASSERT_EQ(text(log.getFix(static_cast<int>(i)).pos_), positions[i]);
}

TEST(IGCWrite, fileLayoutDatesAndNegativeAltitudes) {
    IGC::LogFile log;
    log.date_ = IGC::Date(3, 7, 2026);
    log.pilot_ = "A. Pilot\r\nB";  // a line break would end the record
    log.competition_id_ = "D12";
    // 25 % 24 is hour 1. The pressure altitude of -3 must fill its five columns with the sign in
    // front, as -0003.
    log.addFix(25 % 24, 2, 3, 47.5, -8.25, -3, 1234, 'A', 1, 5, 500);
    std::string const s = saved(log);
    EXPECT_EQ(s,
              "AXXX000\r\n"
              "HFDTE030726\r\n"
              "HFFXA500\r\n"
              "HFPLTPILOT:A. PilotB\r\n"
              "HFGTYGLIDERTYPE:Unknown\r\n"
              "HFGIDGLIDERID:Unknown\r\n"
              "HFDTM100GPSDATUM:WGS84\r\n"
              "HFRFWFIRMWAREVERSION:1.0\r\n"
              "HFRHWHARDWAREVERSION:1.0\r\n"
              "HFFTYFRTYPE:Unknown\r\n"
              "HFGPS:Unknown\r\n"
              "HFPRSPRESSALTSENSOR:Unknown\r\n"
              "HFCIDCOMPETITIONID:D12\r\n"
              "I033638FXA3940SIU4143ENL\r\n"
              "B0102034730000N00815000WA-00030123400105500\r\n");

    // The last two digits of the year are written, padded with a zero, so full years and the
    // two-digit years of a read file give the same form.
    for (auto [year, digits] : {std::pair{2000, "00"}, {2026, "26"}, {7, "07"}}) {
        std::ostringstream d;
        d << IGC::Date(1, 2, year);
        EXPECT_EQ(d.str(), std::string("0102") + digits);
    }
}

TEST(IGCWrite, roundTripWithTask) {
    IGC::LogFile out;
    out.date_ = IGC::Date(17, 12, 26);
    out.pilot_ = "Jo Glider";
    out.glider_type_ = "Standard Cirrus";
    out.glider_id_ = "D-1234";
    out.competition_id_ = "XY";
    out.competition_class_ = "Standard";
    out.fr_type_ = "Ventara";
    out.pressure_sensor_ = "Ventara,simulated,32767";
    out.has_task_ = true;
    out.task_.decl_date_ = IGC::Date(17, 12, 26);
    out.task_.decl_time_ = IGC::Time(9, 58, 7);
    out.task_.flight_date_ = IGC::Date(17, 12, 26);
    // The count is a field of its own, not taken from the vector, so it is set here to match the
    // two turnpoints added below.
    out.task_.num_turnpoints_ = 2;
    out.task_.description_ = "300 km";
    // Takeoff and landing stay at their defaults. They still occupy their C lines, so the reader
    // can tell the start from the takeoff by position in the list.
    out.task_.start_ = IGC::TaskPoint(47.5, -8.25, "Start");
    out.task_.turnpoints_ = {IGC::TaskPoint(47.1, 8.9, "TP one"), IGC::TaskPoint(-46.25, 7.75, "TP two")};
    out.task_.finish_ = IGC::TaskPoint(47.5, -8.25, "Finish");
    for (int i = 0; i < 5; ++i) out.addFix(10, 0, i * 4, 47.5 + i * 0.001, -8.25, 900 + i, 905 + i, 'A', 1, 5, i * 100);

    vttest::TempDir dir;
    std::string const path = dir.file("round.igc");
    ASSERT_TRUE(out.save(path));
    IGC::LogFile in;
    vttest::StderrCapture quiet;
    ASSERT_TRUE(in.load(path));
    // Our own output must not cause a single warning when read back.
    EXPECT_EQ(quiet.text(), "");

    EXPECT_EQ(in.date_.day_, 17);
    EXPECT_EQ(in.date_.month_, 12);
    EXPECT_EQ(in.date_.year_, 26);
    EXPECT_EQ(in.pilot_, out.pilot_);
    EXPECT_EQ(in.glider_type_, out.glider_type_);
    EXPECT_EQ(in.glider_id_, out.glider_id_);
    EXPECT_EQ(in.competition_id_, out.competition_id_);
    EXPECT_EQ(in.competition_class_, out.competition_class_);
    EXPECT_EQ(in.fr_type_, out.fr_type_);
    EXPECT_EQ(in.gps_, "Unknown");
    EXPECT_EQ(in.pressure_sensor_, out.pressure_sensor_);
    EXPECT_EQ(in.task_.decl_date_.day_, 17);
    EXPECT_EQ(in.task_.decl_time_.hour_, 9);
    EXPECT_EQ(in.task_.decl_time_.minute_, 58);
    EXPECT_EQ(in.task_.decl_time_.second_, 7);
    EXPECT_EQ(in.task_.flight_date_.month_, 12);
    EXPECT_EQ(in.fix_accuracy_, 500);
    ASSERT_TRUE(in.has_task_);
    EXPECT_EQ(in.task_.num_turnpoints_, 2);
    EXPECT_EQ(in.task_.description_, "300 km");
    EXPECT_EQ(in.task_.takeoff_.name_, "");
    EXPECT_EQ(in.task_.start_.name_, "Start");
    ASSERT_EQ(in.task_.turnpoints_.size(), 2u);
    EXPECT_EQ(in.task_.turnpoints_[1].name_, "TP two");
    EXPECT_EQ(text(in.task_.turnpoints_[1].pos_), "4615000S00745000E");
    EXPECT_EQ(in.task_.finish_.name_, "Finish");
    EXPECT_EQ(in.fxa_start_, 36);
    EXPECT_EQ(in.siu_start_, 39);
    EXPECT_EQ(in.enl_start_, 41);
    ASSERT_EQ(in.getNumFixes(), 5);
    for (int i = 0; i < 5; ++i) {
        IGC::Fix const& a = out.getFix(i);
        IGC::Fix const& b = in.getFix(i);
        EXPECT_EQ(b.time_.second_, a.time_.second_);
        // Positions are compared as text because the file holds thousandths of a minute: equal
        // text means the same stored value, while the doubles may differ slightly.
        EXPECT_EQ(text(b.pos_), text(a.pos_));
        EXPECT_NEAR(b.pos_.getLatitude(), a.pos_.getLatitude(), 0.001 / 60.0);
        EXPECT_EQ(b.press_alt_, a.press_alt_);
        EXPECT_EQ(b.gnss_alt_, a.gnss_alt_);
        EXPECT_EQ(b.siu_, 5);
        EXPECT_EQ(b.enl_, a.enl_);
    }
    // Written again, the file is the same byte for byte.
    EXPECT_EQ(saved(in), vttest::readFile(path));
}

TEST(IGCRead, oddButReadableFiles) {
    {
        // The newer date form, and an I record declaring only ENL.
        IGC::LogFile log;
        // ENL takes columns 36 to 38 here, where our own files put FXA. The reader has to follow
        // the declaration, and the undeclared FXA and SIU keep their defaults of 1 and 4.
        std::string err;
        ASSERT_TRUE(loadText(log,
                             "AXXXABC\r\nHFDTEDATE:060524,01\r\nI013638ENL\r\n"
                             "B1011124707407N00839259WA0050000512123\r\n",
                             &err));
        EXPECT_EQ(log.date_.day_, 6);
        EXPECT_EQ(log.date_.month_, 5);
        EXPECT_EQ(log.date_.year_, 24);
        ASSERT_EQ(log.getNumFixes(), 1);
        EXPECT_EQ(log.getFix(0).fxa_, 1);
        EXPECT_EQ(log.getFix(0).siu_, 4);
        EXPECT_EQ(log.getFix(0).enl_, 123);
        EXPECT_EQ(log.getFix(0).press_alt_, 500);
        EXPECT_EQ(err, "");
    }
    {
        // An H record after a B record, a B line with a missing field,
        // a negative altitude, a second task, L and G records, a B line
        // shorter than its declared extensions.
        IGC::LogFile log;
        std::string err;
        ASSERT_TRUE(loadText(log,
                             head +
                                 "I033638FXA3940SIU4143ENL\r\n"
                                 "C010203040506070809000100\r\nC0000000N00000000E\r\nC4730000N00815000WStart\r\n"
                                 "C4730000N00815000WFinish\r\nC0000000N00000000E\r\n"
                                 "B1011124707407N00839259WA-000300512\r\n"
                                 "HFPLTPILOT:Late\r\n"
                                 "B1011124707407N00839259WA00500\r\n"
                                 "C4730000N00815000WAgain\r\n"
                                 "LXXXcomment\r\nGABCDEF\r\n"
                                 "B1011204707407S00839259EV000000010002007999\r\n",
                             &err));
        EXPECT_EQ(log.pilot_, "Unknown");
        // Three B lines go in and two fixes come out: the one with a single altitude is reported
        // and dropped, and the load goes on.
        ASSERT_EQ(log.getNumFixes(), 2);
        EXPECT_EQ(log.getFix(0).press_alt_, -3);
        EXPECT_EQ(log.getFix(0).fxa_, 1);  // the line ends before the column
        EXPECT_EQ(log.getFix(0).enl_, 0);
        EXPECT_LT(log.getFix(1).pos_.getLatitude(), 0.0);
        EXPECT_EQ(log.getFix(1).validity_, 'V');
        EXPECT_EQ(log.getFix(1).fxa_, 20);
        EXPECT_EQ(log.getFix(1).siu_, 7);
        EXPECT_EQ(log.getFix(1).enl_, 999);
        EXPECT_TRUE(log.has_task_);
        EXPECT_EQ(log.task_.task_number_, 1);
        EXPECT_EQ(log.task_.start_.name_, "Start");
        // The messages come in file order. The late H record leaves the pilot unchanged and the
        // extra C record leaves the task unchanged, while the L and G records pass without a word.
        EXPECT_EQ(err,
                  "unknown record: H\n"
                  "IGCLib: parse error in B record\n"
                  "Warning: extra C record: C4730000N00815000WAgain\n");
    }
    {
        // A C count that promises more turnpoints than there are lines; an
        // over-long line; an I record whose count exceeds its length.
        IGC::LogFile log;
        std::string err;
        ASSERT_TRUE(loadText(log,
                             head + "I993638FXA39\r\n" +
                                 "C010203040506070809000103\r\nC0000000N00000000E\r\nC4730000N00815000WStart\r\n"
                                 "C4710000N00815000WTP1\r\n"
                                 "B1011124707407N00839259WA0050000512" +
                                 std::string(400, '7') + "\r\nB1011134707407N00839259WA0050000512\n",
                             &err));
        EXPECT_TRUE(log.has_task_);
        // The count stays as written, 3, while the vector holds the one turnpoint found. Code that
        // walks the turnpoints must use the size of the vector.
        EXPECT_EQ(log.task_.num_turnpoints_, 3);
        ASSERT_EQ(log.task_.turnpoints_.size(), 1u);
        EXPECT_EQ(log.fxa_start_, 36);
        EXPECT_EQ(log.siu_start_, -1);
        ASSERT_EQ(log.getNumFixes(), 1);
        // The first B line has 435 characters and is skipped whole, not cut and parsed. The fix
        // kept is the second one, which ends in a bare line feed.
        EXPECT_EQ(log.getFix(0).time_.second_, 13);
        EXPECT_EQ(err,
                  "IGCLib: warning: Missing task point (TP 2)!\n"
                  "IGCLib: skipped a line longer than 255 characters\n");
    }
}

TEST(IGCRead, standardRecordsAreReadSilently) {
    // J declares the K-record columns as I does the B ones; a ten-hour file
    // holds a K record a minute. D, E and F are standard records we skip.
    std::string file = head +
                       "I023638FXA3941ENL\r\n"
                       "J020810HDT1113WDI\r\n"
                       "D20001\r\n"
                       "F1011120104051217\r\n"
                       "B1011124707407N00839259WA0050000512001123\r\n"
                       "E101113PEV\r\n";
    // Both ends are included, so this gives 601 records from 10:00 to 20:00. HDT wraps at 360 and
    // WDI at 1000, which makes the two columns differ from record 360 on.
    for (int i = 0; i <= 600; ++i) {
        char k[32];
        std::snprintf(k, sizeof k, "K%02d%02d00%03d%03d\r\n", 10 + i / 60, i % 60, i % 360, i % 1000);
        file += k;
    }
    file += "K200100\r\n";  // ends before the declared columns
    IGC::LogFile log;
    std::string err;
    ASSERT_TRUE(loadText(log, file, &err));
    EXPECT_EQ(err, "");
    ASSERT_EQ(log.getNumFixes(), 1);
    EXPECT_EQ(log.getFix(0).enl_, 123);
    ASSERT_EQ(log.k_extensions_.size(), 2u);
    EXPECT_EQ(log.k_extensions_[1].code_, "WDI");
    EXPECT_EQ(log.k_extensions_[1].start_, 11);
    EXPECT_EQ(log.k_extensions_[1].end_, 13);
    // 601 from the loop and the short one: a K record needs a readable time to be kept, not its
    // declared columns.
    ASSERT_EQ(log.k_records_.size(), 602u);
    EXPECT_EQ(log.k_records_[0].time_.hour_, 10);
    EXPECT_EQ(log.k_records_[599].time_.hour_, 19);
    EXPECT_EQ(log.k_records_[599].time_.minute_, 59);
    EXPECT_EQ(log.kValue(0, "HDT"), "000");
    // 361 % 360 is 1, written with three digits; the value is returned as text with its leading
    // zeros.
    EXPECT_EQ(log.kValue(361, "HDT"), "001");
    EXPECT_EQ(log.kValue(600, "WDI"), "600");
    EXPECT_EQ(log.kValue(0, "ENL"), "") << "a B extension, not a K one";
    EXPECT_EQ(log.kValue(601, "HDT"), "");
    EXPECT_EQ(log.kValue(602, "HDT"), "") << "no such record";
    EXPECT_EQ(log.kValue(-1, "HDT"), "");

    // A damaged K record is reported like a damaged B record and skipped.
    IGC::LogFile bad;
    // The first K line has letters in its time and the second ends before the seconds. Neither is
    // kept, yet the load still succeeds.
    ASSERT_TRUE(loadText(bad, head + "J010810HDT\r\nK10xx00180\r\nK1011\r\n", &err));
    EXPECT_EQ(err, "IGCLib: parse error in K record\nIGCLib: parse error in K record\n");
    EXPECT_TRUE(bad.k_records_.empty());
}

TEST(IGCRead, everyLoadStartsFromAFreshRecord) {
    IGC::LogFile log;
    // This file sets the fields checked below to values other than their defaults, so anything
    // left over from it would show after the second load.
    ASSERT_TRUE(loadText(log,
                         "AABC123\r\nHFDTE010203\r\nHFPLTPILOT:First\r\nHFCIDCOMPETITIONID:F1\r\n"
                         "HFCCLCOMPETITIONCLASS:Club\r\nHFGTYGLIDERTYPE:Ka 8\r\nHFPRSPRESSALTSENSOR:X,Y,9000\r\n"
                         "I013638ENL\r\nJ010810HDT\r\n"
                         "C010203040506070809000101Task\r\nC0000000N00000000E\r\nC4730000N00815000WStart\r\n"
                         "C4710000N00815000WTP1\r\nC4730000N00815000WFinish\r\nC0000000N00000000E\r\n"
                         "B1011124707407N00839259WA0000000512777\r\nK101200180\r\n"));
    ASSERT_TRUE(log.has_task_);
    // This call also makes the log remember the answer false, which the second load has to forget.
    ASSERT_FALSE(log.hasPressAltitude());
    ASSERT_EQ(log.enl_start_, 36);

    ASSERT_TRUE(loadText(log, "AXXXDEF\r\nHFDTE020304\r\nB1011134707407N00839259WA0050000512777\r\n"));
    EXPECT_EQ(log.manufacturer_, "XXX");
    EXPECT_EQ(log.date_.day_, 2);
    EXPECT_EQ(log.pilot_, "Unknown");
    EXPECT_EQ(log.glider_type_, "Unknown");
    EXPECT_EQ(log.competition_id_, "");
    EXPECT_EQ(log.competition_class_, "");
    EXPECT_EQ(log.pressure_sensor_, "Unknown");
    EXPECT_FALSE(log.has_task_);
    EXPECT_TRUE(log.task_.turnpoints_.empty());
    EXPECT_EQ(log.task_.description_, "");
    EXPECT_EQ(log.task_.start_.name_, "");
    EXPECT_EQ(log.enl_start_, -1);
    EXPECT_TRUE(log.k_extensions_.empty());
    EXPECT_TRUE(log.k_records_.empty());
    ASSERT_EQ(log.getNumFixes(), 1);
    EXPECT_EQ(log.getFix(0).enl_, 0) << "no ENL column in this file";
    EXPECT_TRUE(log.hasPressAltitude()) << "asked again for this file";

    // So does a load that fails.
    vttest::TempDir dir;
    vttest::StderrCapture quiet;
    // The log is cleared even when the file cannot be opened, so a caller that ignores the result
    // finds an empty log and not the previous flight.
    EXPECT_FALSE(log.load(dir.file("missing.igc")));
    EXPECT_EQ(log.getNumFixes(), 0);
    EXPECT_EQ(log.date_.day_, 0);
}

TEST(IGCRead, damagedFilesFailWithTheirMessage) {
    // In the last two cases the first C line is good and the task reader fails on a later one. An
    // over-long line inside a task ends the load, and the message shows it as empty; outside a
    // task such a line is skipped.
    struct Case {
        std::string file;
        char const* message;
    } const cases[] = {
        {"", "IGCLib: Missing A record\n"},
        {"HFDTE010203\r\n", "IGCLib: Missing A record\n"},
        {"AXXX\r\n", "IGCLib: parse error in A record\n"},
        {"AXXXABC\r\nHF\r\n", "IGCLib: parse error in H record\n"},
        {head + "C0102\r\n", "IGCLib: parse error in C record (n = 3)\nline: C0102\n"},
        {head + "C010203040506070809000100\r\nCxx\r\n", "IGCLib: parse error in C record\nline = Cxx\n"},
        {head + "C010203040506070809000100\r\nC" + std::string(300, '1') + "\r\n",
         "IGCLib: parse error in C record\nline = \n"},
    };
    for (Case const& c : cases) {
        IGC::LogFile log;
        std::string err;
        EXPECT_FALSE(loadText(log, c.file, &err)) << c.file;
        EXPECT_EQ(err, c.message) << c.file;
    }

    vttest::TempDir dir;
    IGC::LogFile log;
    vttest::StderrCapture capture;
    EXPECT_FALSE(log.load(dir.file("missing.igc")));
    EXPECT_FALSE(log.save(dir.file("no/such/dir.igc")));
    // A path that cannot be opened gives false and one message from load and from save alike, here
    // in the order of the calls.
    EXPECT_EQ(capture.text(), "IGCLib: Couldn't open input file '" + dir.file("missing.igc") +
                                  "'\nIGCLib: Couldn't open output file '" + dir.file("no/such/dir.igc") + "'\n");
}

TEST(IGCAltitude, helpersOverPressureOrGnssAltitude) {
    // A tow: ground run at 400 m, climb to 900 m, release, glide, landing at 300 m.
    std::vector<int> const alts = {398, 400, 401, 400, 450, 600, 800, 900, 880, 850, 700, 500, 301, 300, 300, 299};
    // Each pass fills one altitude field and leaves the other at 0, so the same expected numbers
    // must come out of either source.
    for (bool pressure : {true, false}) {
        IGC::LogFile log;
        for (std::size_t i = 0; i < alts.size(); ++i)
            log.addFix(12, 0, static_cast<int>(i), 47.0, 8.0, pressure ? alts[i] : 0, pressure ? 0 : alts[i]);
        EXPECT_EQ(log.hasPressAltitude(), pressure);
        EXPECT_EQ(log.getAltitude(5), 600);
        // The steps 398, 400, 401, 400 are three changes under 5 m in a row and end at 400. From
        // the back, 299, 300, 300, 301 end at 301.
        EXPECT_EQ(log.findStartAltitude(3, 5), 400);
        EXPECT_EQ(log.findEndAltitude(3, 5), 301);
        // The track has 16 fixes, too few for 20 steady ones.
        EXPECT_EQ(log.findStartAltitude(20, 5), -9999);
        // The highest altitude is 900 at index 7. Index 9 is at 850, exactly 50 lower, which is
        // not more than the drop; index 10 at 700 is the first that counts.
        EXPECT_EQ(log.findTowRelease(50), 10);
        // The largest drop is 900 - 299 = 601, so nothing is found. The result 0 is also a valid
        // index, and callers must treat it as none.
        EXPECT_EQ(log.findTowRelease(1000), 0);
    }
    // The answer about pressure altitude is kept for the life of the object.
    IGC::LogFile log;
    log.addFix(12, 0, 0, 47.0, 8.0, 0, 500);
    EXPECT_FALSE(log.hasPressAltitude());
    // This fix has a pressure altitude, but addFix does not reset the remembered answer. Fixes
    // have to be added before the first question about pressure altitude.
    log.addFix(12, 0, 1, 47.0, 8.0, 510, 500);
    EXPECT_FALSE(log.hasPressAltitude());
}

}  // namespace
