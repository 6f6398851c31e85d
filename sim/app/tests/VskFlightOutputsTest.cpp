// The flight's data outputs as the simulator drives them: opened from the
// options, and written from 60 frames per second at their rates.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "flight/VskFlightOutputs.h"
#include "VskOptions.h"

namespace {

// The search resumes one character past each hit, so overlapping matches would count too; the
// sentence tags sought here cannot overlap.
int countOf(std::string const& text, std::string const& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A UDP socket of the test on a free port of 127.0.0.1.
struct Receiver {
    // Non-blocking, so a recv that finds nothing returns at once instead of hanging the test.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int port = 0;
    Receiver() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still zero, which makes the kernel pick a free one.
        // getsockname below reads that choice back, so it has to come after the bind.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Receiver() { close(fd); }
    // Drains the socket: it counts datagrams until none has come for 200 ms. A second call
    // therefore sees only what arrived since the first.
    int count() {
        int n = 0;
        char buf[2048];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 200) > 0 && recv(fd, buf, sizeof buf, 0) > 0) ++n;
        return n;
    }
};

}  // namespace

TEST(VskFlightOutputs, SerialPortThatCannotOpenTurnsBothOutputsOff) {
    vttest::TempDir dir;
    VskOptions o;
    VskFlightOutputs outputs;
    outputs.openNMEA(o);  // both off: no port
    EXPECT_FALSE(outputs.nmea_.isOpen());

    o.use_nmea = false;
    // One of the two outputs is enough to need the port, so the open is tried although use_nmea is
    // false. The path lies in the test's own directory, where no such device was made.
    o.use_nmea_special = 2;
    o.nmea_port = dir.file("ttyS9");
    {
        vttest::StderrCapture err;
        outputs.openNMEA(o);
        EXPECT_NE(err.text().find("Couldn't open NMEA port (" + o.nmea_port + ") - disabling NMEA output"),
                  std::string::npos);
    }
    // The failure is written back into the options, which is how a caller learns of it; openUDP
    // reports through its return value instead.
    EXPECT_FALSE(o.use_nmea);
    EXPECT_EQ(o.use_nmea_special, 0);
}

TEST(VskFlightOutputs, UdpOutputOpensFromTheOptionsOrStopsTheFlight) {
    VskOptions o;
    VskFlightOutputs outputs;
    // True means the flight may go on, not that a socket is open: with the output off it returns
    // true and the output stays closed.
    EXPECT_TRUE(outputs.openUDP(o));  // off
    EXPECT_FALSE(outputs.udp_output_.isOpen());

    o.use_output_udp = true;
    o.output_udp_address = "";
    {
        vttest::StderrCapture err;
        EXPECT_FALSE(outputs.openUDP(o));
        EXPECT_NE(err.text().find("Couldn't open UDP Port for output!"), std::string::npos);
    }
    Receiver r;
    o.output_udp_address = "127.0.0.1";
    // The rate is not set in this test, so the 30 Hz expected in the message is the options'
    // default.
    o.output_udp_port = r.port;
    o.output_udp_protocol = "Condor";
    {
        vttest::StderrCapture err;
        EXPECT_TRUE(outputs.openUDP(o));
        EXPECT_NE(err.text().find("Enabling UDP output: Address = 127.0.0.1:" + std::to_string(r.port) +
                                  ", protocol = Condor, 30 Hz"),
                  std::string::npos);
    }
    EXPECT_EQ(outputs.udp_output_.protocol(), VskOutputUDP::Condor);
}

// Three seconds at 60 frames per second, every output once per second: the
// NMEA sets from 0.5 s on, the attitude sets from 0.3 s, the telemetry from
// 1 s; nothing without an aircraft.
TEST(VskFlightOutputs, FramesWriteEachOutputAtItsRate) {
    // A pseudo terminal plays the serial port: the flight opens the slave side by name and the
    // test reads the master. The slave can be opened only after grantpt and unlockpt. O_NONBLOCK
    // lets the read loop in frames end when nothing is waiting.
    int const master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    Receiver r;
    VskOptions o;
    o.use_nmea = true;
    o.nmea_port = ptsname(master);
    o.nmea_frequency = 1;
    o.use_nmea_special = 1;
    o.use_output_udp = true;
    o.output_udp_address = "127.0.0.1";
    o.output_udp_port = r.port;
    o.output_udp_protocol = "binary";
    o.output_udp_rate = 1;
    VskFlightOutputs outputs;
    outputs.openNMEA(o);
    ASSERT_TRUE(o.use_nmea);
    ASSERT_TRUE(outputs.openUDP(o));

    VskAircraft a;
    a.lat_ = 46.0;
    a.lon_ = 7.0;
    a.alt_ = 1000.0;
    VskAtmosphere air;
    std::string text;
    char buf[4096];
    // Runs n frames and empties the terminal after each one, so its buffer cannot fill up. The
    // time of day starts again at 43200 with every call, while the expected counts follow the
    // summed frame lengths across calls.
    auto frames = [&](int n, VskAircraft const* aircraft) {
        for (int i = 0; i < n; ++i) {
            outputs.frame(1.0 / 60.0, 43200.0 + i / 60.0, aircraft, air, o);
            for (ssize_t k; (k = read(master, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(k));
        }
    };
    frames(30, &a);  // 0.5 s: nothing yet but the first attitude set
    EXPECT_EQ(countOf(text, "$GPRMC"), 0);
    EXPECT_EQ(countOf(text, "!st,"), 1);
    frames(1, &a);
    EXPECT_EQ(countOf(text, "$GPRMC"), 1);
    // 180 frames in all. NMEA sets are due after 0.5, 1.5 and 2.5 s and attitude sets after 0.3,
    // 1.3 and 2.3 s, so three of each.
    frames(180 - 31, &a);  // to 3 s
    EXPECT_EQ(countOf(text, "$GPRMC"), 3);
    EXPECT_EQ(countOf(text, "!st,"), 3);
    EXPECT_EQ(r.count(), 2);  // frames 61 and 122; the third comes at 183
    // 183 frames in all. The telemetry comes every 61 frames, not 60, and count() above has
    // already taken the first two datagrams, so just one is left.
    frames(3, &a);
    EXPECT_EQ(r.count(), 1);
    // Ten seconds without an aircraft would be time for ten sets of each output; the counts must
    // not move.
    frames(600, nullptr);
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(countOf(text, "$GPRMC"), 3);
    close(master);
}
