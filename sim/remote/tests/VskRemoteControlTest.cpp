// Lines from an outside program: how bytes become queued lines, the bounds
// that keep a flood harmless, and the UDP and TCP listeners on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LogCapture.h"
#include "VskRemoteControl.h"

namespace {

// The limit of 10000 lies far above max_queued (256), so one call empties the queue.
std::vector<std::string> drain(VskRemoteControl& rc) {
    std::vector<std::string> lines;
    rc.takeLines(lines, 10000);
    return lines;
}

// Waits up to 5 s for n lines.
std::vector<std::string> waitLines(VskRemoteControl& rc, std::size_t n) {
    // The listening thread queues lines at its own pace, so the queue is polled and the pieces are
    // joined in order. On a timeout the lines that did come are returned, and the caller's
    // comparison then shows what is lacking.
    std::vector<std::string> all;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (all.size() < n && std::chrono::steady_clock::now() < end) {
        for (auto& l : drain(rc)) all.push_back(l);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all;
}

// Port and address go into the structure in network byte order, hence htons and htonl.
sockaddr_in local(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// ASSERT_EQ returns from the function it stands in, which must therefore return void. A failure
// here ends this helper, not the calling test.
void sendUDP(int port, std::string const& data) {
    int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in const to = local(port);
    ASSERT_EQ(::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr const*>(&to), sizeof to),
              static_cast<ssize_t>(data.size()));
    ::close(fd);
}

// EXPECT_EQ is used because an ASSERT cannot stand in a function that returns a value. The caller
// owns the descriptor and closes it.
int connectTCP(int port) {
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in const to = local(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr const*>(&to), sizeof to), 0);
    return fd;
}

// Each chunk is handed over in a call of its own, as one datagram or one read would be; lines is
// what the queue must then hold.
struct Assembly {
    char const* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

TEST(VskRemoteControl, BytesBecomeLinesAtEachLineFeed) {
    // 4095 characters plus the line feed make exactly max_line, 4096 bytes, the longest line still
    // accepted.
    std::string const longest(VskRemoteControl::max_line - 1, 'x');
    std::vector<Assembly> const cases = {
        {"two commands in one datagram", {"VIEW 1\nPIC\n"}, {"VIEW 1\n", "PIC\n"}},
        {"one command over two datagrams", {"VIE", "W 1\n"}, {"VIEW 1\n"}},
        {"no line feed yet", {"VIEW 1"}, {}},
        {"carriage return kept", {"PIC\r\n"}, {"PIC\r\n"}},
        {"empty line", {"\n"}, {"\n"}},
        {"the longest line", {longest, "\n"}, {longest + "\n"}},
        {"one byte too long, dropped whole", {longest + "x", "y\nPIC\n"}, {"PIC\n"}},
        {"a long line over many datagrams", {std::string(3000, 'a'), std::string(3000, 'b'), "\nQUIT\n"}, {"QUIT\n"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, since an unfinished line such as "VIEW 1" would otherwise
        // run into the next case's bytes.
        VskRemoteControl rc;
        for (auto const& chunk : c.chunks) rc.receiveBytes(chunk.data(), chunk.size());
        EXPECT_EQ(rc.pendingLines(), static_cast<int>(c.lines.size()));
        EXPECT_EQ(drain(rc), c.lines);
    }
}

TEST(VskRemoteControl, AFloodIsBoundedAndCountedOnce) {
    LogCapture log(Kbx::LOG_WARNING);
    VskRemoteControl rc;
    std::string burst;
    // The running number in each line shows later which lines were kept and in what order.
    for (int i = 0; i < 100000; ++i) burst += "THR " + std::to_string(i) + "\n";
    rc.receiveBytes(burst.data(), burst.size());
    ASSERT_EQ(rc.pendingLines(), static_cast<int>(VskRemoteControl::max_queued));

    // The oldest are kept and leave in order, 64 at a time.
    std::vector<std::string> lines;
    EXPECT_EQ(rc.takeLines(lines, 64), 64u);
    EXPECT_EQ(lines.front(), "THR 0\n");
    EXPECT_EQ(lines.back(), "THR 63\n");
    // popLine() and takeLines() draw from the same end: after THR 0 to THR 63 have left, THR 64 is
    // next.
    EXPECT_EQ(rc.popLine(), "THR 64\n");
    while (rc.pendingLines() > 0) rc.takeLines(lines, 64);
    // An empty string cannot be mistaken for a line, because a queued line keeps its line feed and
    // so has at least one byte.
    EXPECT_EQ(rc.popLine(), "");

    // Room again: new lines are taken.
    rc.receiveBytes("PIC\n", 4);
    EXPECT_EQ(rc.popLine(), "PIC\n");
    auto const texts = log.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "VskRemoteControl: queue full, lines dropped"), 1);
    // 100000 lines sent less the 256 kept leave 99744 refused.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "VskRemoteControl: 99744 lines dropped, the queue was full"), 1);
}

// The text must match in full: mixed case and a trailing space both fall back to UDP.
TEST(VskRemoteControl, OnlyTcpInEitherCaseChoosesTcp) {
    struct { char const* text; VskRemoteControl::Mode mode; } const cases[] = {
        {"TCP", VskRemoteControl::TCP}, {"tcp", VskRemoteControl::TCP}, {"Tcp", VskRemoteControl::UDP},
        {"UDP", VskRemoteControl::UDP}, {"", VskRemoteControl::UDP},    {"TCP ", VskRemoteControl::UDP},
    };
    for (auto const& c : cases) EXPECT_EQ(VskRemoteControl::modeFromOption(c.text), c.mode) << '"' << c.text << '"';
}

TEST(VskRemoteControl, UdpListenerOnTheLocalMachine) {
    // Port 0 lets the system pick a free port, so the test does not depend on some fixed port
    // being unused.
    VskRemoteControl rc(VskRemoteControl::UDP, 0);
    ASSERT_TRUE(rc.begin());
    int const port = rc.boundPort();
    ASSERT_GT(port, 0);

    // Bound to the loopback address alone, not to every interface.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(rc.socket(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    // With close-on-exec set, a program started by this process does not inherit the socket and
    // keep the port occupied.
    EXPECT_NE(fcntl(rc.socket(), F_GETFD) & FD_CLOEXEC, 0);

    // The second command is split between datagrams, so the unfinished "PI" must outlive the first
    // one.
    sendUDP(port, "VIEW 1\nPI");
    sendUDP(port, "C\n");
    EXPECT_EQ(waitLines(rc, 2), (std::vector<std::string>{"VIEW 1\n", "PIC\n"}));

    // A second listener on the same port cannot bind, and says so.
    LogCapture log(Kbx::LOG_ERROR);
    VskRemoteControl other(VskRemoteControl::UDP, port);
    EXPECT_FALSE(other.begin());
    EXPECT_EQ(log.texts().front(), "VskRemoteControl::openUDP: bind() failed");
}

TEST(VskRemoteControl, TcpServesTheNextClientAfterOneLeaves) {
    VskRemoteControl rc(VskRemoteControl::TCP, 0);
    ASSERT_TRUE(rc.begin());
    int const port = rc.boundPort();

    int first = connectTCP(port);
    // The eight bytes hold one whole line and the "HU" of the next. Closing afterwards loses
    // nothing: the listener still reads what was sent before it sees the end of the connection.
    ASSERT_EQ(::send(first, "HUD 1\nHU", 8, 0), 8);
    ::close(first);
    // The unfinished line goes on with the next connection's bytes.
    int second = connectTCP(port);
    ASSERT_EQ(::send(second, "D 2\nPIC\n", 8, 0), 8);
    EXPECT_EQ(waitLines(rc, 3), (std::vector<std::string>{"HUD 1\n", "HUD 2\n", "PIC\n"}));
    ::close(second);
}

TEST(VskRemoteControl, StopEndsAListenerThatNeverHearsAnything) {
    for (auto mode : {VskRemoteControl::UDP, VskRemoteControl::TCP}) {
        VskRemoteControl rc(mode, 0);
        ASSERT_TRUE(rc.begin());
        // stop() joins the thread, so if the wait were not woken the test would hang here rather
        // than report a failure.
        rc.stop();
        EXPECT_TRUE(rc.isDone());
        rc.stop();  // twice is harmless
    }
    // A TCP client that stays connected and silent does not hold it either.
    VskRemoteControl rc(VskRemoteControl::TCP, 0);
    ASSERT_TRUE(rc.begin());
    int const idle = connectTCP(rc.boundPort());
    // The pause gives the thread time to accept the client, so that stop() has to wake the wait on
    // the connection and not the wait for a new client.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rc.stop();
    ::close(idle);
}

TEST(VskRemoteControl, AnAddressThatIsNotIPv4IsRefused) {
    LogCapture log(Kbx::LOG_ERROR);
    // With port 0 a port in use cannot be the cause of the failure, which leaves the address.
    VskRemoteControl rc(VskRemoteControl::UDP, 0);
    rc.setAddress("localhost; rm -rf /");
    EXPECT_FALSE(rc.begin());
    EXPECT_EQ(log.texts().front(), "VskRemoteControl: not an IPv4 address: localhost; rm -rf /");
}

}  // namespace
