// The serial NMEA writer: its sentences field by field, the port settings
// and read-back through a socat pty pair, and a line that does not keep up.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "Amx.h"
#include "OutputTestTools.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "VskAircraftControls.h"
#include "VskAircraftState.h"
#include "VskAtmosphere.h"
#include "VskNMEA.h"

using outputtest::split;

namespace {

// Knots in one metre per second: the 30 m/s of flyingState() times this is 58.3, the speed field
// expected below.
constexpr double kts = 1.9438446603753485;

// A glider at 46.25N 7.5E in a slow climb.
VskAircraftState flyingState() {
    // Each value can be told from its neighbours in the output. The ground speed of 30 and the
    // true airspeed of 31, for instance, go to different sentences, so a mix-up of the two would
    // change an expected field.
    VskAircraftState s;
    s.lat_ = 46.25;
    s.lon_ = 7.5;
    s.alt_ = 1234.5;
    s.v_abs_ = 30.0;
    s.tas_ = 31.0;
    s.heading_deg_ = 123.4;
    s.pitch_ = 2.0 * Amx::deg_to_rad;
    s.roll_ = -20.0 * Amx::deg_to_rad;
    s.alpha_ = 4.0 * Amx::deg_to_rad;
    s.beta_ = 0.5 * Amx::deg_to_rad;
    s.te_vario_ = 1.5;
    s.te_average_ = 0.8;
    // The load factor expected from this is 1 + 2 / 9.81 = 1.204, printed as 1.20 in the "s"
    // sentence and 1.204 in "st".
    s.accel_body_ = AmxVector3d(0.0, 0.0, 2.0);
    return s;
}

// The sentences of a buffer by name: their fields after the name.
std::map<std::string, std::vector<std::string>> sentences(std::string const& text) {
    std::map<std::string, std::vector<std::string>> out;
    for (std::string const& line : split(text, '\n')) {
        // split() adds an empty piece after the final line feed. Without this test, substr(1) on
        // that empty string would throw.
        if (line.size() < 5) continue;
        // Cuts off the leading '$' or '!' and everything from the '*' on: "$GPRMC,a*5C" leaves
        // "GPRMC,a". The checksum is therefore not checked here; the Python reader of the port
        // tests does that.
        std::string const body = line.substr(1, line.find('*') - 1);
        std::vector<std::string> fields = split(body, ',');
        std::string const name = fields.front();
        fields.erase(fields.begin());
        // If a name comes twice in the buffer, the later sentence replaces the earlier one.
        out[name] = fields;
    }
    return out;
}

// Only the difference between two calls means something, since the listing may count a descriptor
// of its own.
int openDescriptors() { return static_cast<int>(vttest::listDir("/proc/self/fd").size()); }

}  // namespace

TEST(VskNMEAAngle, MinutesRoundBeforeTheyCarryIntoDegrees) {
    struct Case {
        double value;
        int deg_digits, decimals;
        char const* text;
    } const cases[] = {
        {-33.5, 2, 2, "3330.00"},
        {-33.5, 2, 4, "3330.0000"},
        {-0.25, 3, 2, "00015.00"},
        {-0.25, 3, 4, "00015.0000"},
        {47.0 + 59.996 / 60.0, 2, 2, "4800.00"},  // 59.996' prints as a whole degree
        {47.0 + 59.996 / 60.0, 2, 4, "4759.9960"},
        {47.0 + 59.99996 / 60.0, 2, 4, "4800.0000"},
        {179.9999999, 3, 2, "18000.00"},
        {7.123456, 3, 4, "00707.4074"},
        {0.0, 2, 2, "0000.00"},
        {std::nan(""), 2, 2, "0000.00"},
        {INFINITY, 3, 4, "00000.0000"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Vsk::nmeaAngle(c.value, c.deg_digits, c.decimals), c.text) << c.value << " " << c.decimals;
}

// Each row starts from the same flight at noon in still air, changes at most one input and looks
// at one field of one sentence. A failing row therefore points at a single conversion.
TEST(VskNMEASentences, EdgeTable) {
    struct Case {
        char const* what;
        // Takes the time of day, state, wind and flags by reference, so that a row edits the
        // inputs in place just before the sentences are built.
        std::function<void(float&, VskAircraftState&, AmxVector3d&, unsigned short&)> setup;
        char const* sentence;
        int field;  // 1-based, after the name
        char const* expected;
    };
    // For rows that check the unchanged flight.
    auto none = [](float&, VskAircraftState&, AmxVector3d&, unsigned short&) {};
    // Whole-number fields are cut, not rounded. 3725.9 s is 1 h 2 min 5.9 s and gives 010205;
    // 90061 s is a day plus 3661 s and gives 010101. The averager's 0.8 m/s is 15.6 tenths of a
    // knot, and with the 200 added it prints 215. A vario of -12 m/s would come to -33 and is held
    // at 0. Wind z points down, so 2 m/s of sink gives 200 - 38.9, printed as 161.
    Case const cases[] = {
        {"time 3725.9 s", [](float& t, auto&, auto&, auto&) { t = 3725.9f; }, "GPRMC", 1, "010205"},
        {"time 3725.9 s", [](float& t, auto&, auto&, auto&) { t = 3725.9f; }, "GPGGA", 1, "010205"},
        {"next day", [](float& t, auto&, auto&, auto&) { t = 90061.0f; }, "GPRMC", 1, "010101"},
        {"latitude -33.5", [](auto&, auto& s, auto&, auto&) { s.lat_ = -33.5; }, "GPRMC", 3, "3330.00"},
        {"latitude -33.5", [](auto&, auto& s, auto&, auto&) { s.lat_ = -33.5; }, "GPRMC", 4, "S"},
        {"latitude -33.5", [](auto&, auto& s, auto&, auto&) { s.lat_ = -33.5; }, "GPGGA", 2, "3330.0000"},
        {"latitude -33.5", [](auto&, auto& s, auto&, auto&) { s.lat_ = -33.5; }, "GPGGA", 3, "S"},
        {"longitude -0.25", [](auto&, auto& s, auto&, auto&) { s.lon_ = -0.25; }, "GPRMC", 5, "00015.00"},
        {"longitude -0.25", [](auto&, auto& s, auto&, auto&) { s.lon_ = -0.25; }, "GPRMC", 6, "W"},
        {"59.996'", [](auto&, auto& s, auto&, auto&) { s.lat_ = 47.0 + 59.996 / 60.0; }, "GPRMC", 3, "4800.00"},
        {"east", none, "GPGGA", 5, "E"},
        {"longitude 190: 170W", [](auto&, auto& s, auto&, auto&) { s.lon_ = 190.0; }, "GPGGA", 4, "17000.0000"},
        {"longitude 190: 170W", [](auto&, auto& s, auto&, auto&) { s.lon_ = 190.0; }, "GPGGA", 5, "W"},
        {"speed in knots", none, "GPRMC", 7, "58.3"},
        {"course", none, "GPRMC", 8, "123.4"},
        {"altitude", none, "GPGGA", 9, "1234.5"},
        {"logger altitude", none, "PCAID", 2, "1234"},
        {"engine off", none, "PCAID", 3, "0"},
        {"engine on", [](auto&, auto&, auto&, unsigned short& f) { f = 1; }, "PCAID", 3, "500"},
        {"still air: direction", none, "w", 1, "0"},
        {"still air: speed", none, "w", 2, "0"},
        {"wind toward east", [](auto&, auto&, AmxVector3d& w, auto&) { w = {0.0, 5.0, 0.0}; }, "w", 1, "90"},
        {"wind toward west", [](auto&, auto&, AmxVector3d& w, auto&) { w = {0.0, -5.0, 0.0}; }, "w", 1, "270"},
        {"wind speed, dm/s", [](auto&, auto&, AmxVector3d& w, auto&) { w = {3.0, -4.0, 0.0}; }, "w", 2, "50"},
        {"altitude + 1000", none, "w", 5, "2234"},
        {"true airspeed, cm/s", none, "w", 7, "3100"},
        {"vario", none, "w", 8, "229"},  // 1.5 m/s: 29.16 tenths of a knot + 200
        {"vario -12 m/s", [](auto&, auto& s, auto&, auto&) { s.te_vario_ = -12.0; }, "w", 8, "0"},
        {"averager", none, "w", 9, "215"},
        {"sinking air", [](auto&, auto&, AmxVector3d& w, auto&) { w = {0.0, 0.0, 2.0}; }, "w", 10, "161"},
        {"MacCready", none, "w", 11, "38"},  // 2 m/s = 38.9 tenths of a knot
        {"pitch", none, "s", 1, "2.00"},
        {"bank", none, "s", 2, "-20.00"},
        {"angle of attack", none, "s", 3, "4.00"},
        {"sideslip", none, "s", 4, "0.50"},
        {"vario", none, "s", 5, "1.50"},
        {"load factor", none, "s", 6, "1.20"},
    };
    // Shared by all rows, since no setup can reach it; the 2 m/s is what the MacCready row
    // expects.
    VskAircraftControls controls;
    controls.maccready_ = 2.0f;
    for (Case const& c : cases) {
        float t = 43200.0f;
        VskAircraftState s = flyingState();
        AmxVector3d wind(0.0, 0.0, 0.0);
        unsigned short flags = 0;
        // Has to run after the defaults are set and before the build, or the row's change would be
        // lost.
        c.setup(t, s, wind, flags);
        // A new writer for each row, so no buffer or port state carries over from the row before.
        VskNMEA nmea;
        nmea.buildNMEA(t, s, controls, wind, flags);
        auto const set = sentences(nmea.buffer());
        // An assertion rather than an expectation: with the sentence absent, at() below would
        // throw.
        ASSERT_TRUE(set.count(c.sentence)) << c.what << "\n" << nmea.buffer();
        auto const& fields = set.at(c.sentence);
        // Guards the unchecked index below. A sentence that is too short ends the test here
        // instead of reading past the vector.
        ASSERT_LE(c.field, static_cast<int>(fields.size())) << c.what;
        EXPECT_EQ(fields[c.field - 1], c.expected) << c.what << "\n" << nmea.buffer();
    }
}

// Fixes the order of the sentences in a set as well as their number. The port tests rely on both:
// they wait for five line feeds per set and count sets by their GPRMC line.
TEST(VskNMEASentences, SetHoldsFiveSentencesAndTheAttitudeSetOne) {
    VskNMEA nmea;
    VskAircraftControls controls;
    nmea.buildNMEA(100.0f, flyingState(), controls, AmxVector3d(1, 2, 0), 0);
    std::vector<std::string> names;
    for (std::string const& line : split(nmea.buffer(), '\n'))
        if (!line.empty()) names.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(names, (std::vector<std::string>{"$GPRMC", "$GPGGA", "$PCAID", "!w", "!s"}));
    // The build replaces the buffer and does not append to it, so the text checked next must begin
    // with "!st".
    nmea.buildNMEASpecial(flyingState());
    std::string const st = nmea.buffer();
    // The same six values as the "s" sentence, here with three decimals instead of two.
    EXPECT_EQ(st.substr(0, st.find('*') + 1), "!st,2.000,-20.000,4.000,0.500,1.500,1.204*");
    EXPECT_EQ(st.size(), st.find('*') + 5) << st;  // two hex digits, CR LF
    EXPECT_EQ(st.substr(st.size() - 2), "\r\n");
}

TEST(VskNMEAPort, RefusedOpensLeaveTheOutputClosed) {
    vttest::TempDir dir;
    // The directory is new and nothing has been written to it, so the path cannot exist.
    std::string const missing = dir.file("no-such-port");
    VskNMEA nmea;
    {
        vttest::StderrCapture err;
        EXPECT_FALSE(nmea.openport(missing, 4800));
        EXPECT_NE(err.text().find("VskNMEA: Wasn't able to open serial port " + missing + " - check permissions?\n"),
                  std::string::npos);
    }
    EXPECT_FALSE(nmea.isOpen());

    // A speed of no table entry closes the device it opened.
    int const master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side of a pty can be opened only after grantpt and unlockpt have succeeded on the
    // master, so each step is asserted before the next.
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string const slave = ptsname(master);
    // Counted once the master is open, so that it is part of both counts and only a descriptor
    // left by openport() could change the second.
    int const before = openDescriptors();
    {
        vttest::StderrCapture err;
        EXPECT_FALSE(nmea.openport(slave, 2400));
        EXPECT_NE(err.text().find("Invalid baud rate \n"), std::string::npos);
    }
    // isOpen() alone would not show a leak: the writer could report itself closed while the device
    // it had opened stayed open.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(nmea.isOpen());
    {
        vttest::StderrCapture err;
        VskAircraftControls controls;
        VskAtmosphere air;
        // Writing to a closed output must fail with a log line; the caller is not required to
        // check isOpen() first.
        EXPECT_FALSE(nmea.writeNMEA(0.0f, flyingState(), controls, air, 0));
        EXPECT_NE(err.text().find("VskNMEA: The serial port is not open! \n"), std::string::npos);
    }
    // The master stays open until here because the slave path is usable only as long as it is.
    close(master);
}

// The port as an instrument at the other end of the cable sees it.
TEST(VskNMEAPort, SocatPairCarriesSetsThatGpsbabelReadsBack) {
    for (char const* tool : {"socat", "gpsbabel", "stty", "python3"})
        if (vttest::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    vttest::TempDir dir;
    // Declared after dir and so destroyed before it: socat has ended by the time the directory
    // that holds its links goes.
    outputtest::SocatPair pair(dir);
    // The constructor waits up to 5 s (500 turns of 10 ms) for both links, so past this line both
    // paths can be opened.
    ASSERT_TRUE(pair.ready());

    VskNMEA nmea;
    ASSERT_TRUE(nmea.openport(pair.a(), 4800));
    int const fd = nmea.fd();
    // Keeps the port out of programs started later, such as the stty run below.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // The writer depends on this flag: on a full line, a blocking write would stop the caller
    // until the other end reads.
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    std::string stty;
    // Line settings belong to the terminal device and not to a descriptor, so stty sees what
    // openport() set although it opens the path itself.
    ASSERT_EQ(vttest::runProgram({"stty", "-a", "-F", pair.a()}, stty), 0);
    EXPECT_NE(stty.find("speed 4800 baud;"), std::string::npos) << stty;
    // Whole words are compared, because a plain text search for "clocal" would also find
    // "-clocal", its opposite.
    std::vector<std::string> words;
    for (std::string const& line : split(stty, '\n'))
        for (std::string const& w : split(line, ' ')) words.push_back(w);
    // Eight data bits, no parity, one stop bit, no hardware flow control and modem lines ignored.
    // "-opost" matters for the content too: output processing could turn each LF into CR LF and
    // change the line ends.
    for (char const* setting : {"cs8", "-parenb", "-cstopb", "-crtscts", "clocal", "-opost"})
        EXPECT_NE(std::find(words.begin(), words.end(), setting), words.end()) << setting << "\n" << stty;

    // O_NOCTTY stops the pty from becoming the controlling terminal of the test. readLines() waits
    // with poll, so a non-blocking descriptor costs no busy loop.
    int const peer = open(pair.b().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(peer, 0);
    VskAircraftControls controls;
    controls.maccready_ = 1.0f;
    VskAircraftState s = flyingState();
    // Chosen at the rounding edge: 59.996' prints as 3400.00 in GPRMC with two decimals and as
    // 3359.9960 in GPGGA with four.
    s.lat_ = -(33.0 + 59.996 / 60.0);
    s.lon_ = -(0.0 + 15.1234 / 60.0);
    int const sets = 4;
    float const t0 = 3725.9f;
    std::string fixes;
    for (int i = 0; i < sets; ++i) {
        // Each set goes out whole before the next comes.
        ASSERT_TRUE(nmea.writeNMEA(t0 + i, s, controls, AmxVector3d(3.0, -4.0, 0.5), 0));
        // Taken before the next write, which builds its own text in the same buffer. Comparing it
        // with what the peer read shows that no byte was changed or lost on the way.
        std::string const expected = nmea.buffer();
        ASSERT_EQ(outputtest::readLines(peer, 5, 5000), expected);
        fixes += expected;
    }
    ASSERT_TRUE(nmea.writeNMEASpecial(0.0f, s, controls, VskAtmosphere(), 0));
    std::string const attitude = outputtest::readLines(peer, 1, 5000);
    // Each set was read before the next was written, so the line never filled and nothing may have
    // been skipped.
    EXPECT_EQ(nmea.skippedSets(), 0u);
    close(peer);

    // The Python reader: every checksum and every field's layout, and the
    // values of the flight.
    std::string const all = fixes + attitude;
    dir.write("all.nmea", all);
    bool ok = false;
    std::vector<std::string> const lines = outputtest::runReader("nmea_fields.py", dir.file("all.nmea"), ok);
    ASSERT_TRUE(ok) << all;
    // Four sets of five sentences and the single attitude sentence: 21 lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(5 * sets + 1));
    EXPECT_EQ(lines[0], "GPRMC 010205,A,3400.00,S,00015.12,W,58.3,123.4,290404,000.0,E");
    EXPECT_EQ(lines[1], "GPGGA 010205,3359.9960,S,00015.1234,W,1,07,1.5,1234.5,M,0.0,M,0,0000");
    EXPECT_EQ(lines[2], "PCAID L,1234,0,0");
    // 306.87 deg toward north-west-ish, 5 m/s, 0.5 m/s down: -9.7 tenths of
    // a knot + 200.
    EXPECT_EQ(lines[3], "w 306,50,1,500,2234,1013,3100,229,215,190,19,0,0");
    EXPECT_EQ(lines[4], "s 2.00,-20.00,4.00,0.50,1.50,1.20");
    EXPECT_EQ(lines[5].substr(0, 13), "GPRMC 010206,");
    EXPECT_EQ(lines.back(), "st 2.000,-20.000,4.000,0.500,1.500,1.204");

    // gpsbabel reads time, position, speed, course and the date back.
    std::string csv;
    // Holds only the sets; the attitude sentence carries no position and is left out.
    dir.write("fixes.nmea", fixes);
    // "utc=0" makes gpsbabel write times without an offset, so the expected 01:02:05 does not
    // depend on the time zone of the machine.
    ASSERT_EQ(vttest::runProgram({"gpsbabel", "-t", "-i", "nmea", "-f", dir.file("fixes.nmea"), "-o", "unicsv,utc=0",
                                  "-F", "-"},
                                 csv),
              0);
    // A carriage return at a row's end would otherwise stick to the last column name and value.
    csv.erase(std::remove(csv.begin(), csv.end(), '\r'), csv.end());
    std::vector<std::string> rows = split(csv, '\n');
    ASSERT_GE(rows.size(), 2u) << csv;
    std::vector<std::string> const header = split(rows[0], ',');
    // Columns are found by their header, so their order does not matter. A missing one gives -1,
    // which the assertion below stops before it is used as an index.
    auto column = [&](char const* name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return static_cast<int>(i);
        return -1;
    };
    int const lat = column("Latitude"), lon = column("Longitude"), speed = column("Speed"),
              course = column("Course"), date = column("Date"), time = column("Time");
    ASSERT_TRUE(lat >= 0 && lon >= 0 && speed >= 0 && course >= 0 && date >= 0 && time >= 0) << rows[0];
    int points = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        std::vector<std::string> const f = split(rows[r], ',');
        ++points;
        // To 0.01' of the flight's position; the first point carries the
        // first set's time.
        EXPECT_NEAR(std::stod(f[lat]), s.lat_, 0.01 / 60.0) << rows[r];
        EXPECT_NEAR(std::stod(f[lon]), s.lon_, 0.01 / 60.0) << rows[r];
        // The sentence has one decimal of a knot, so rounding can move the speed by 0.05 knots,
        // about 0.026 m/s in the unit compared here.
        EXPECT_NEAR(std::stod(f[speed]), s.v_abs_, 0.05 / kts) << rows[r];
        EXPECT_NEAR(std::stod(f[course]), s.heading_deg_, 0.05) << rows[r];
        EXPECT_EQ(f[date], "2004/04/29") << rows[r];
        if (r == 1) {
            EXPECT_EQ(f[time], "01:02:05") << rows[r];
        }
    }
    // Three points out of four sets are enough to pass.
    EXPECT_GE(points, sets - 1) << csv;
}

// An instrument that stops reading: the writer never waits for the line,
// skips the sets it cannot send and counts them; what reaches the other end
// is whole sentences only, the rest of a set the port took in part first.
TEST(VskNMEAPort, FullLineSkipsSetsAndTearsNone) {
    if (vttest::findProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    // The test itself plays the instrument. The master is non-blocking so that drain() returns
    // once the line is empty instead of waiting for more.
    int const master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    VskNMEA nmea;
    ASSERT_TRUE(nmea.openport(ptsname(master), 115200));
    VskAircraftControls controls;
    VskAircraftState s = flyingState();
    int written = 0;
    std::string received;
    // Reads come only after turns 999, 1999 and 2999. In between, the pty's buffer fills and the
    // writer has to start skipping.
    for (int i = 0; i < 3000; ++i) {
        s.alt_ = 1000.0 + i;  // every set differs
        // True also when the port took just part of the set; the rest is kept as pending bytes and
        // goes out first on a later call.
        if (nmea.writeNMEA(static_cast<float>(i), s, controls, AmxVector3d(1, 1, 0), 0)) ++written;
        // Now and then the instrument reads everything waiting.
        if (i % 1000 == 999) received += outputtest::drain(master);
    }
    // Shows that the line really filled up; without a skipped set the checks below would prove
    // little.
    EXPECT_GT(nmea.skippedSets(), 0u);
    // A full line is counted as a skip and not as a write error.
    EXPECT_EQ(nmea.failedWrites(), 0u);
    // Each call ends in exactly one of the two counts, so no set disappears unreported.
    EXPECT_EQ(written + static_cast<int>(nmea.skippedSets()), 3000);
    // The last set's rest goes before anything new.
    received += outputtest::drain(master);
    // The drain above has made room, so one more call can push out the rest. What it sends itself
    // is an attitude sentence, which leaves the count of GPRMC lines below unchanged.
    if (nmea.pendingBytes() > 0) {
        nmea.writeNMEASpecial(0.0f, s, controls, VskAtmosphere(), 0);
        received += outputtest::drain(master);
    }
    EXPECT_EQ(nmea.pendingBytes(), 0u);

    vttest::TempDir dir;
    dir.write("full.nmea", received);
    bool ok = false;
    std::vector<std::string> const lines = outputtest::runReader("nmea_fields.py", dir.file("full.nmea"), ok);
    ASSERT_TRUE(ok);
    int sets_read = 0;
    // rfind with position 0 is a prefix test. GPRMC opens each set, so this counts sets.
    for (std::string const& l : lines) sets_read += l.rfind("GPRMC ", 0) == 0;
    // A set taken in part must arrive complete later, and a skipped one must leave no trace;
    // either error would make the two counts differ.
    EXPECT_EQ(sets_read, written);
    close(master);
}
