// The UDP telemetry: what a receiver of each protocol gets, and when the
// records leave.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "OutputTestTools.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskOutputRate.h"
#include "VskOutputUDP.h"
#include "VskSimClock.h"

using outputtest::split;

namespace {

// A socket of the test on a free port of 127.0.0.1.
class Receiver {
public:
    // The port is left at 0, so bind picks a free one and getsockname reads back which. Tests
    // running side by side therefore cannot collide on a fixed number.
    Receiver() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Receiver() { close(fd_); }
    int port() const { return port_; }
    // The next datagram, or "<none>" after 2 s.
    std::string next() {
        // The time limit turns a datagram that never comes into a failed comparison instead of a
        // test that hangs.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return "<none>";
        // Larger than any record here: 132 bytes in binary, and less than 400 for a condor line. A
        // longer datagram would be cut to this size.
        char buf[2048];
        ssize_t const n = recv(fd_, buf, sizeof buf, 0);
        return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
    }
    // True when nothing arrives within 50 ms. A waiting datagram is only noticed, not taken, so
    // next() still returns it.
    bool quiet() {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 50) == 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A glider 1000 m above ground of 500 m, turning left in a climb.
void setFlight(VskAircraft& a) {
    a.lat_ = 46.25;
    a.lon_ = 7.5;
    a.alt_ = 1500.0;
    // The ground's height: 1500 - 500 gives the 1000 m above ground that the records expect.
    a.search_triangle_.height_ = 500.0;
    // The altimeter's reference, kept apart from the ground's height so the two cannot be
    // confused: the condor altitude is 1500 - 480 = 1020 m.
    a.qfe_elevation_ = 480.0f;
    a.eas_ = 25.0;
    a.te_vario_ = 1.5;
    a.te_average_ = 0.9;
    a.updraft_ = 2.5;
    // z points down, so -1.2 is a climb. The simmeters "vsi" expects 1.2 from here, while v_ned_
    // below has -1.5, so the source of the value shows.
    a.v_body_ = AmxVector3d(25.0, 0.5, -1.2);
    a.v_air_ = AmxVector3d(26.0, -0.4, 1.1);
    a.v_ned_ = AmxVector3d(10.0, -20.0, -1.5);
    a.turn_rate_ = -12.0;
    // The heading is held in degrees here and in radians below. The two must agree, since the
    // records send both forms: 300 degrees and 5.236.
    a.heading_deg_ = 300.0;
    a.heading_ = 300.0 * Amx::deg_to_rad;
    a.pitch_ = 3.0 * Amx::deg_to_rad;
    a.roll_ = -25.0 * Amx::deg_to_rad;
    a.alpha_ = 5.0 * Amx::deg_to_rad;
    a.beta_ = 0.2;
    a.omega_ = AmxVector3d(0.1, 0.02, -0.2);
    a.accel_body_ = AmxVector3d(0.3, -0.2, -1.5);
    // The last part is w, expected as "quaternionw" 0.927.
    a.quat_ = AmxQuaternion(0.1, 0.2, 0.3, 0.927);
}

std::map<std::string, double> keyValues(std::string const& text, char sep) {
    std::map<std::string, double> m;
    for (std::string const& part : split(text, sep)) {
        // The piece after the last separator is empty and has no '=', so it is passed over. A
        // value that is not a number makes stod throw and fails the test.
        auto const eq = part.find('=');
        if (eq != std::string::npos) m[part.substr(0, eq)] = std::stod(part.substr(eq + 1));
    }
    return m;
}

}  // namespace

// Only case is ignored. "condor " with a blank at its end is not trimmed and falls through to
// Binary like any unknown name.
TEST(VskOutputUDPProtocol, NamesInAnyCase) {
    struct Case {
        char const* name;
        int protocol;
    } const cases[] = {
        {"simmeters", VskOutputUDP::SimMeters}, {"SimMeters", VskOutputUDP::SimMeters},
        {"Condor", VskOutputUDP::Condor},       {"CONDOR", VskOutputUDP::Condor},
        {"condor ", VskOutputUDP::Binary},      {"binary", VskOutputUDP::Binary},
        {"", VskOutputUDP::Binary},
    };
    for (Case const& c : cases) EXPECT_EQ(VskOutputUDP::protocolFromName(c.name), c.protocol) << c.name;
}

// 0 and 65536 lie just outside the valid ports. The same object is then opened with success, so a
// refused open must leave it usable.
TEST(VskOutputUDPOpen, RefusesWhatCannotBeADestination) {
    VskOutputUDP out;
    EXPECT_FALSE(out.open("", 6060));  // no such host
    EXPECT_FALSE(out.open("127.0.0.1", 0));
    EXPECT_FALSE(out.open("127.0.0.1", 65536));
    EXPECT_FALSE(out.isOpen());
    VskAircraft a;
    VskAtmosphere air;
    EXPECT_FALSE(out.writeData(0.0f, a, air));
    // A host name goes through the resolver.
    Receiver r;
    ASSERT_TRUE(out.open("localhost", r.port()));
    EXPECT_TRUE(out.writeData(0.0f, a, air));
    // No protocol was chosen, so this is the Binary default. It sends no greeting, and the first
    // datagram is already the record.
    EXPECT_EQ(r.next().size(), 132u);
}

TEST(VskOutputUDPSimMeters, UnitsLineThenRecordsInThoseUnits) {
    // Knots per m/s and feet per metre, the factors between the two unit systems.
    constexpr double kts = 1.9438446603753485, ft = 3.2808399;
    struct Case {
        bool imperial;
        char const* greeting;
        double speed, length;
    } const cases[] = {{true, "sys=imp\r\n", kts, ft}, {false, "sys=mts\r\n", 1.0, 1.0}};
    for (Case const& c : cases) {
        Receiver r;
        VskOutputUDP out;
        // Protocol and units have to be set before open(), which sends the units line straight
        // away.
        out.setProtocol(VskOutputUDP::protocolFromName("simmeters"));
        out.setImperial(c.imperial);
        ASSERT_TRUE(out.open("127.0.0.1", r.port()));
        EXPECT_EQ(r.next(), c.greeting);
        VskAircraft a;
        setFlight(a);
        VskAtmosphere air;
        ASSERT_TRUE(out.writeData(45000.0f, a, air));
        std::string const line = r.next();
        ASSERT_EQ(line.substr(0, 4), "tme=") << line;
        EXPECT_EQ(line.substr(line.size() - 3), ";\r\n");
        // Drops the CR LF first. The last ';' then leaves only an empty piece, which keyValues()
        // passes over.
        auto const v = keyValues(line.substr(0, line.size() - 2), ';');
        EXPECT_EQ(v.size(), 11u) << line;
        // The time goes out in hours: 45000 / 3600 = 12.5.
        EXPECT_NEAR(v.at("tme"), 12.5, 1e-3);
        EXPECT_NEAR(v.at("asi"), 25.0 * c.speed, 0.01) << c.greeting;
        EXPECT_NEAR(v.at("asl"), 1500.0 * c.length, 0.01);
        EXPECT_NEAR(v.at("agl"), 1000.0 * c.length, 0.01);
        EXPECT_NEAR(v.at("evi"), 1.5 * c.speed, 0.01);
        EXPECT_NEAR(v.at("vsi"), 1.2 * c.speed, 0.01);
        EXPECT_NEAR(v.at("trn"), -12.0, 0.01);
        EXPECT_NEAR(v.at("hdg"), 300.0, 0.01);
        EXPECT_NEAR(v.at("yaw"), 300.0, 0.01);
        EXPECT_NEAR(v.at("pit"), 3.0, 0.01);
        EXPECT_NEAR(v.at("bnk"), -25.0, 0.01);
    }
}

// The keys are checked in the order sent, one datagram each. The three records share one output
// object, because the filters carry their state from record to record.
TEST(VskOutputUDPCondor, TwentyNineLinesWithFiltersStartingAtRest) {
    Receiver r;
    VskOutputUDP out;
    out.setProtocol(VskOutputUDP::protocolFromName("Condor"));
    ASSERT_TRUE(out.open("127.0.0.1", r.port()));
    VskAircraft a;
    setFlight(a);  // no force on it: a zero force vector
    VskAtmosphere air;
    char const* const keys[] = {"time",        "airspeed",    "altitude",    "vario",       "evario",
                                "nettovario",  "integrator",  "compass",     "slipball",    "turnrate",
                                "yawstringangle", "radiofrequency", "yaw",   "pitch",       "bank",
                                "quaternionx", "quaterniony", "quaternionz", "quaternionw", "ax",
                                "ay",          "az",          "vx",          "vy",          "vz",
                                "rollrate",    "pitchrate",   "yawrate",     "gforce"};
    // Writes one record and collects its values as text, so that the number of decimals is
    // compared too.
    auto record = [&](float t) {
        EXPECT_TRUE(out.writeData(t, a, air, 10));
        std::map<std::string, std::string> text;
        for (int i = 0; i < VskOutputUDP::condor_lines; ++i) {
            std::string const line = r.next();
            EXPECT_EQ(line.substr(0, line.find('=')), keys[i]) << line;
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
            // Leaves out the '=' and the CR LF: "time=10.00" with its line end has 12 characters
            // and the '=' at 4, so 12 - 4 - 3 = 5 remain, "10.00".
            text[keys[i]] = line.substr(line.find('=') + 1, line.size() - line.find('=') - 3);
        }
        // No thirtieth datagram may follow; it would be read as the first line of the next record.
        EXPECT_TRUE(r.quiet());
        return text;
    };
    auto first = record(36000.0f);
    // The filters' starting values on the first record (dt = 0).
    EXPECT_EQ(first["vario"], "0.000");
    EXPECT_EQ(first["gforce"], "1.000");
    // Compared as a number because a zero times a negative factor may print with a minus sign.
    EXPECT_EQ(std::stod(first["slipball"]), 0.0);
    EXPECT_EQ(first["time"], "10.00");
    EXPECT_EQ(first["airspeed"], "25.000");
    EXPECT_EQ(first["altitude"], "1020.000");  // above the altimeter's reference
    EXPECT_EQ(first["evario"], "1.500");
    EXPECT_EQ(first["nettovario"], "2.500");
    EXPECT_EQ(first["integrator"], "0.900");
    EXPECT_EQ(first["compass"], "300.00");
    EXPECT_EQ(first["turnrate"], "0.209");  // -(-12 deg/s) in rad/s
    // 0.2 + 0.2 / (0.2^4 + 1)
    EXPECT_EQ(first["yawstringangle"], "0.400");
    // 118 + 10 / 40 with the channel passed to writeData().
    EXPECT_EQ(first["radiofrequency"], "118.250");
    EXPECT_EQ(first["yaw"], "5.236");
    EXPECT_EQ(first["pitch"], "0.052");
    // The sign is turned round: -25 degrees of roll gives +0.436 rad. The roll rate below is
    // turned as well, while pitch rate and yaw rate keep their signs.
    EXPECT_EQ(first["bank"], "0.436");
    EXPECT_EQ(first["quaternionw"], "0.927");
    EXPECT_EQ(first["az"], "-1.500");
    EXPECT_EQ(first["vy"], "-20.000");
    EXPECT_EQ(first["rollrate"], "-0.100");
    EXPECT_EQ(first["pitchrate"], "0.020");
    EXPECT_EQ(first["yawrate"], "-0.200");

    // One second on: the vario filter (2 s) has a third of the way, the
    // slip ball (1 s) half of its input 0.5, times -15 degrees.
    auto second = record(36001.0f);
    // With a step of 1 s, the share taken of the input is 1 / (2 + 1), and 1.5 / 3 = 0.5.
    EXPECT_EQ(second["vario"], "0.500");
    // 0.5 x 1 / (1 + 1) = 0.25, times -15 degrees is -3.75 degrees or -0.065 rad.
    EXPECT_EQ(second["slipball"], "-0.065");
    // With no force on the aircraft the load filter stays at 1 and does not sink towards 0.
    EXPECT_EQ(second["gforce"], "1.000");

    // A force to the right swings the ball the other way.
    a.force_sum_ = AmxVector3d(0.0, 100.0, 0.0);
    auto third = record(36002.0f);
    // (0.25 + 1 x 1) / 2 = 0.625 of -15 degrees
    EXPECT_EQ(third["slipball"], "-0.164");
}

TEST(VskOutputUDPBinary, RecordReadWithPythonStruct) {
    if (vttest::findProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    Receiver r;
    VskOutputUDP out;
    out.setProtocol(VskOutputUDP::protocolFromName("binary"));
    ASSERT_TRUE(out.open("127.0.0.1", r.port()));
    EXPECT_TRUE(r.quiet());  // no greeting
    VskAircraft a;
    setFlight(a);
    VskAtmosphere air;
    // The record takes its time from this global and not from the 1.0 passed to writeData(), so it
    // must be set before the write. As milliseconds it is 12:34:56.789.
    Vsk::sim_time = 45296789u;
    ASSERT_TRUE(out.writeData(1.0f, a, air));
    std::string const record = r.next();
    ASSERT_EQ(record.size(), 132u);
    vttest::TempDir dir;
    dir.write("record.bin", record);
    bool ok = false;
    std::vector<std::string> const lines = outputtest::runReader("binary_records.py", dir.file("record.bin"), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(lines.size(), 1u);
    std::map<int, double> field;
    for (std::string const& kv : split(lines[0], ' ')) {
        auto const eq = kv.find('=');
        // The reader prints "offset=value" pairs; the map is keyed by the byte offset in the
        // record.
        field[std::stoi(kv.substr(0, eq))] = std::stod(kv.substr(eq + 1));
    }
    // Latitude at 4 and longitude at 12 take eight bytes each, the other 29 fields four: 2 x 8 +
    // 29 x 4 = 132.
    ASSERT_EQ(field.size(), 31u);
    double const deg = Amx::rad_to_deg;
    float const alt = 1500.0f;
    // Angles and angular rates are expected in degrees although the aircraft holds most of them in
    // radians: 0.1 rad/s of roll rate is 5.73 degrees/s. Unlike in the condor record, bank and
    // turn rate keep their signs.
    std::map<int, double> const expected = {
        {0, 45296789.0},   {4, 46.25},
        {12, 7.5},         {20, 1500.0},
        {24, 1000.0},      {28, 1414.2136},
        {32, 0.0},         {36, -25.0},
        {40, 3.0},         {44, 300.0},
        {48, 0.1 * deg},   {52, 0.02 * deg},
        {56, -0.2 * deg},  {60, 10.0},
        {64, -20.0},       {68, -1.5},
        {72, 26.0},        {76, -0.4},
        {80, 1.1},         {84, 25.0},
        {88, 0.3},         {92, -0.2},
        {96, -1.5},        {100, 5.0},
        {104, 0.2 * deg},  {108, 1.5},
        {112, 300.0},      {116, -12.0},
        {120, air.getPressure(alt)}, {124, air.getDensity(alt)},
        {128, air.getTemperature(alt)},
    };
    for (auto const& [offset, value] : expected)
        EXPECT_NEAR(field.at(offset), value, std::max(1e-4, std::fabs(value) * 1e-6)) << "offset " << offset;
    // Standard air at 1500 m, as a receiver would check it.
    EXPECT_NEAR(field.at(120), 84556.0, 20.0);
    // Fixed numbers matter here, because the expected pressure and density in the table come from
    // the same atmosphere object as the record and would share an error in it.
    EXPECT_NEAR(field.at(124), 1.0581, 1e-3);
}

// An output comes on the first frame that takes the timer past 1 / rate, not on the one that
// reaches it: at 60 frames/s and 1 per s, that is frame 61. The timer then starts from zero and
// drops the surplus, so later gaps are 61 as well. A start of 0.5 s leaves half a second, 30
// frames, and fires on frame 31.
TEST(VskOutputRate, FramesBetweenOutputs) {
    struct Case {
        char const* what;
        double start, rate, fps;
        int first, then;  // frames to the first output, and between later ones
    } const cases[] = {
        {"1 per s at 60 frames/s", 0.0, 1.0, 60.0, 61, 61},
        {"30 per s at 60 frames/s", 0.0, 30.0, 60.0, 3, 3},
        {"30 per s at 25 frames/s", 0.0, 30.0, 25.0, 1, 1},
        {"NMEA sets, timer at 0.5 s", 0.5, 1.0, 60.0, 31, 61},
        {"attitude sets, timer at 0.7 s", 0.7, 1.0, 60.0, 19, 61},
        {"2 sets per s at 50 frames/s", 0.0, 2.0, 50.0, 26, 26},
    };
    for (Case const& c : cases) {
        VskOutputRate timer(c.start);
        std::vector<int> at;
        // The bound ends the loop if the timer never fires; the slowest row needs 4 x 61 = 244
        // frames.
        for (int frame = 1; frame <= 400 && at.size() < 4; ++frame)
            if (timer.tick(1.0 / c.fps, c.rate)) at.push_back(frame);
        ASSERT_EQ(at.size(), 4u) << c.what;
        EXPECT_EQ(at[0], c.first) << c.what;
        for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], c.then) << c.what;
    }
    // A rate of zero or below turns the output off, however much time passes: here 200 s.
    VskOutputRate off;
    for (int frame = 0; frame < 1000; ++frame) {
        EXPECT_FALSE(off.tick(0.1, 0.0));
        EXPECT_FALSE(off.tick(0.1, -5.0));
    }
}
