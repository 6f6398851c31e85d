// Seeded random flight states, wild ones among them (huge, negative, not a
// number): every NMEA set stays well-formed for the Python reader, and every
// binary record decodes with struct to the values that went in.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "../OutputTestTools.h"
#include "Amx.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskNMEA.h"
#include "VskOutputUDP.h"

namespace {

// Mostly flight-like values, sometimes the edges of what a broken state
// could hold.
double wild(std::mt19937& rng, double lo, double hi) {
    // Five of the twenty equally likely draws are edge values, so about a quarter of the fields go
    // wild. With 28 draws per state, fewer than one state in a thousand comes out wholly ordinary.
    // 3e9 is finite but does not fit a signed 32-bit integer.
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -1e300;
        case 3: return 3e9;
        case 4: return -0.0;
        default: return std::uniform_real_distribution<double>(lo, hi)(rng);
    }
}

// A double in single precision, infinite beyond its range, as the records
// carry it.
float single(double v) {
    // The range is tested before the cast because converting a double beyond float's range is
    // undefined in C++. -1e300 becomes minus infinity, 3e9 converts exactly, and not-a-number
    // fails both comparisons and goes through the cast.
    if (v > static_cast<double>(FLT_MAX)) return HUGE_VALF;
    if (v < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
    return static_cast<float>(v);
}

// Fields are drawn independently, so heading_ and heading_deg_ disagree and the ground may lie
// above the aircraft. Adding or moving a draw changes all later values of the same seed. C++
// leaves the evaluation order of constructor arguments open, so vector components can differ
// between compilers.
void randomState(std::mt19937& rng, VskAircraft& a) {
    a.lat_ = wild(rng, -90.0, 90.0);
    a.lon_ = wild(rng, -180.0, 180.0);
    a.alt_ = wild(rng, -500.0, 12000.0);
    a.search_triangle_.height_ = wild(rng, -500.0, 5000.0);
    a.v_abs_ = wild(rng, 0.0, 150.0);
    a.tas_ = wild(rng, 0.0, 150.0);
    a.eas_ = wild(rng, 0.0, 150.0);
    a.heading_deg_ = wild(rng, 0.0, 360.0);
    a.heading_ = wild(rng, 0.0, 6.3);
    a.pitch_ = wild(rng, -1.6, 1.6);
    a.roll_ = wild(rng, -3.2, 3.2);
    a.alpha_ = wild(rng, -0.5, 0.5);
    a.beta_ = wild(rng, -0.5, 0.5);
    a.te_vario_ = wild(rng, -20.0, 20.0);
    a.te_average_ = wild(rng, -10.0, 10.0);
    a.turn_rate_ = wild(rng, -60.0, 60.0);
    a.accel_body_ = AmxVector3d(wild(rng, -50, 50), wild(rng, -50, 50), wild(rng, -50, 50));
    a.v_ned_ = AmxVector3d(wild(rng, -80, 80), wild(rng, -80, 80), wild(rng, -30, 30));
    a.v_air_ = AmxVector3d(wild(rng, -80, 80), wild(rng, -80, 80), wild(rng, -30, 30));
    a.omega_ = AmxVector3d(wild(rng, -3, 3), wild(rng, -3, 3), wild(rng, -3, 3));
}

}  // namespace

TEST(VskOutputsFuzz, RandomStatesMakeWellFormedSentences) {
    if (vttest::findProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    std::mt19937 rng(vttest::fuzzSeed(81001));
    int const rounds = vttest::fuzzRounds(3000);
    VskNMEA nmea;
    VskAircraft a;
    VskAircraftControls controls;
    std::string text;
    for (int i = 0; i < rounds; ++i) {
        randomState(rng, a);
        controls.maccready_ = single(wild(rng, 0.0, 5.0));
        AmxVector3d const wind(wild(rng, -30, 30), wild(rng, -30, 30), wild(rng, -10, 10));
        float const t = single(wild(rng, 0.0, 200000.0));
        nmea.buildNMEA(t, a, controls, wind, static_cast<unsigned short>(rng()));
        // Copied out before the next build, since both builds are read back through the same
        // buffer().
        text += nmea.buffer();
        nmea.buildNMEASpecial(a);
        text += nmea.buffer();
    }
    vttest::TempDir dir;
    dir.write("random.nmea", text);
    bool ok = false;
    std::vector<std::string> const lines = outputtest::runReader("nmea_fields.py", dir.file("random.nmea"), ok);
    EXPECT_TRUE(ok);
    // The two builds of a round must yield six reader lines together: 3000 rounds give 18000. A
    // lost or split sentence shows up in this count.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(6 * rounds));
}

TEST(VskOutputsFuzz, RandomBinaryRecordsDecodeToTheirValues) {
    if (vttest::findProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    std::mt19937 rng(vttest::fuzzSeed(81002));
    int const rounds = vttest::fuzzRounds(2000);
    VskAircraft a;
    VskAtmosphere air;
    std::string records;
    std::vector<std::vector<double>> sent;
    for (int i = 0; i < rounds; ++i) {
        randomState(rng, a);
        unsigned char r[VskOutputUDP::binary_size];
        VskOutputUDP::buildBinary(a, air, r);
        records.append(reinterpret_cast<char const*>(r), sizeof r);
        // The order must match offsets below, as both are walked with the same index k. The fourth
        // value is height above ground; with altitude and ground both plus infinity it is not a
        // number.
        sent.push_back({a.lat_, a.lon_, a.alt_, a.alt_ - a.search_triangle_.height_, a.roll_ * Amx::rad_to_deg,
                        a.v_ned_.z, a.turn_rate_});
    }
    vttest::TempDir dir;
    dir.write("random.bin", records);
    bool ok = false;
    std::vector<std::string> const lines = outputtest::runReader("binary_records.py", dir.file("random.bin"), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(lines.size(), sent.size());
    int const offsets[] = {4, 12, 20, 24, 36, 68, 116};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::map<int, std::string> field;
        for (std::string const& kv : outputtest::split(lines[i], ' '))
            field[std::stoi(kv.substr(0, kv.find('=')))] = kv.substr(kv.find('=') + 1);
        for (std::size_t k = 0; k < std::size(offsets); ++k) {
            int const o = offsets[k];
            // Offsets 4 and 12 hold eight-byte doubles and must come back exactly. From 20 on the
            // fields are floats, so the expected value is narrowed first: an altitude of -1e300 is
            // expected as minus infinity.
            double const want = o < 20 ? sent[i][k] : static_cast<double>(single(sent[i][k]));
            double const got = std::stod(field.at(o));
            // Not-a-number is unequal even to itself and needs its own check. The sign of zero is
            // not tested, since -0.0 == 0.0.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << "record " << i << " offset " << o;
            else
                EXPECT_EQ(got, want) << "record " << i << " offset " << o;
        }
    }
}

// Condor and simmeters lines of wild states still parse as key=number.
TEST(VskOutputsFuzz, RandomTextRecordsParse) {
    int const fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays zero at bind, so the system picks a free one and getsockname reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int const port = ntohs(addr.sin_port);
    std::mt19937 rng(vttest::fuzzSeed(81003));
    int const rounds = vttest::fuzzRounds(200);
    VskOutputUDP condor, meters;
    condor.setProtocol(VskOutputUDP::Condor);
    meters.setProtocol(VskOutputUDP::SimMeters);
    ASSERT_TRUE(condor.open("127.0.0.1", port));
    ASSERT_TRUE(meters.open("127.0.0.1", port));
    VskAircraft a;
    VskAtmosphere air;
    auto parses = [](std::string const& kv) {
        auto const eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        std::istringstream in(kv.substr(eq + 1));
        std::string v;
        in >> v;
        // An exponent is refused: 1e+300 fails on the 'e', so huge values have to be written out
        // in plain digits.
        return v == "nan" || v == "-nan" || v == "inf" || v == "-inf" ||
               v.find_first_not_of("-0123456789.") == std::string::npos;
    };
    int datagrams = 0;
    auto read = [&](int count) {
        char buf[2048];
        pollfd p{fd, POLLIN, 0};
        // Waits up to two seconds for each datagram. One that does not arrive ends the loop and
        // leaves the final count short.
        for (int k = 0; k < count && poll(&p, 1, 2000) > 0; ++k) {
            ssize_t const n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::string const d(buf, static_cast<std::size_t>(n));
            ++datagrams;
            ASSERT_EQ(d.substr(d.size() - 2), "\r\n") << d;
            if (d.rfind("sys=", 0) == 0) continue;
            for (std::string const& kv : outputtest::split(d.substr(0, d.size() - 2), ';'))
                if (!kv.empty()) {
                    EXPECT_TRUE(parses(kv)) << d;
                }
        }
    };
    // Nothing has been written yet, so this datagram has to come from opening the outputs.
    read(1);  // the units line
    for (int i = 0; i < rounds; ++i) {
        randomState(rng, a);
        a.force_sum_ = AmxVector3d(wild(rng, -1e4, 1e4), wild(rng, -1e4, 1e4), wild(rng, -1e4, 1e4));
        float const t = single(wild(rng, 0.0, 86400.0));
        EXPECT_TRUE(condor.writeData(t, a, air, static_cast<int>(rng() % 720)));
        EXPECT_TRUE(meters.writeData(t, a, air));
        // Condor sends condor_lines datagrams per write and the other output one. Reading them
        // back each round keeps the socket's queue short, since UDP drops what does not fit.
        read(VskOutputUDP::condor_lines + 1);
    }
    EXPECT_EQ(datagrams, 1 + rounds * (VskOutputUDP::condor_lines + 1));
    close(fd);
}
