/*
 * Tests TCP sockets over real loopback connections, mostly with both ends in one process.
 * Connection sets up a listening server, a client and the server's end of the link; the tests then
 * send on one side and check what arrives on the other, including end of stream, cut-off input and
 * errors. Failures are expected as thrown C strings, which thrownText() turns into comparable
 * text. Several tests compare the number of open descriptors before and after, so sockets must be
 * gone by the end of their scope.
 */
#include "KbxSocket.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Catches only C strings; an exception of another type passes through and fails the test. The
// marker text cannot be mistaken for an expected message.
template <class F>
std::string thrownText(F f) {
    try {
        f();
    } catch (char const* e) {
        return e;
    }
    return "<nothing thrown>";
}

// Counts the entries Linux lists for this process. The descriptor used to read the directory is
// counted too, but equally in each call, so comparing two results works.
int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Reading the descriptor flags has no side effect and fails when the number is not open.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A server on an ephemeral loopback port, a client connected to it and the
// server's side of that connection.
struct Connection {
    KbxSocketServer server{0, 5, KbxSocket::Blocking};
    std::unique_ptr<KbxSocketClient> client;
    std::unique_ptr<KbxSocket> peer;

    // One thread can do both steps because the kernel completes the handshake for a listening
    // socket; the client's connect returns before accept is called.
    Connection() {
        client = std::make_unique<KbxSocketClient>("127.0.0.1", server.port());
        peer.reset(server.accept());
    }
};

// Sends data from another thread (large writes need a reader at the same
// time), optionally closing afterwards.
std::thread sendInBackground(KbxSocket* s, std::string data, bool closeAfter) {
    // The thread owns its data, but the socket is only pointed to, so the caller must keep it
    // alive until the thread is joined.
    return std::thread([s, data = std::move(data), closeAfter] {
        s->sendBytes(data);
        if (closeAfter) s->close();
    });
}

}  // namespace

TEST(KbxSocket, ExchangesLinesAndBytes) {
    Connection c;
    ASSERT_NE(c.peer, nullptr);

    std::string const request = "GET / HTTP/1.0";
    // The 14 characters of the request plus the appended "\r\n" make 16. The next check shows that
    // the caller's string is left as it was.
    EXPECT_EQ(c.client->sendLine(request), 16);
    EXPECT_EQ(request, "GET / HTTP/1.0");
    EXPECT_EQ(c.peer->receiveLine(), "GET / HTTP/1.0\r\n");

    // The length is given explicitly because the text contains a zero byte, at which the string
    // would otherwise end.
    std::string const body("\x01\0\n\xff tail", 9);
    std::string const answer = "HTTP/1.0 200 OK\r\nhost: x\n";
    EXPECT_EQ(c.peer->sendBytes(answer + body), int(answer.size() + body.size()));
    // Lines keep the ending they arrived with, "\r\n" or a bare "\n". Reading a line must also
    // leave the bytes after it available, since the body follows in the same send.
    EXPECT_EQ(c.client->receiveLine(), "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(c.client->receiveLine(), "host: x\n");
    c.peer->close();
    EXPECT_EQ(c.client->receiveBytes(), body);
    // Error 0 is what tells an ordinary end of stream from a failed read, as both can return an
    // empty string.
    EXPECT_EQ(c.client->lastReceiveError(), 0);
    EXPECT_EQ(c.client->receiveBytes(), "");
}

TEST(KbxSocket, LineWithoutLineFeedEndsAtClose) {
    Connection c;
    c.peer->sendBytes("abc");
    c.peer->close();
    EXPECT_EQ(c.client->receiveLine(), "abc");
    EXPECT_EQ(c.client->receiveLine(), "");
    EXPECT_EQ(c.client->lastReceiveError(), 0);
}

TEST(KbxSocket, CopiesShareTheConnection) {
    // The last copy closes the connection, not the first one destroyed.
    {
        Connection c;
        auto copy = std::make_unique<KbxSocket>(*c.client);
        // Destroys the original while a copy remains, so the descriptor must stay open.
        c.client.reset();
        EXPECT_EQ(copy->sendLine("still open"), 12);
        EXPECT_EQ(c.peer->receiveLine(), "still open\r\n");
        copy.reset();
        // The empty line is the end of the stream, which the peer sees only once the last copy is
        // gone.
        EXPECT_EQ(c.peer->receiveLine(), "");
    }
    // Assignment gives up the target's old share, closing its descriptor.
    {
        Connection first, second;
        KbxSocket target(*first.client);
        // Leaves target as the only holder of the first connection, so the assignment below has to
        // close it.
        first.client.reset();
        target = *second.client;
        EXPECT_EQ(first.peer->receiveLine(), "");
        target = target;
        EXPECT_EQ(target.sendLine("second"), 8);
        EXPECT_EQ(second.peer->receiveLine(), "second\r\n");
    }
    // close() on one copy is seen by the others: they neither use nor close
    // a descriptor number the system hands out again.
    {
        Connection c;
        auto copy = std::make_unique<KbxSocket>(*c.client);
        int const old = c.client->fd();
        EXPECT_EQ(c.client->close(), 0);
        EXPECT_EQ(copy->fd(), -1);
        int reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The system hands out the lowest free number, so the new file gets the one just closed.
        // The rest of this block depends on that reuse.
        ASSERT_EQ(reused, old);
        EXPECT_EQ(copy->sendBytes("x"), -1);
        EXPECT_EQ(copy->close(), -1);
        copy.reset();
        c.client.reset();
        // Had a copy remembered the old number, its close or destructor would have closed this
        // unrelated file.
        EXPECT_TRUE(isOpen(reused));
        ::close(reused);
    }
}

TEST(KbxSocketServer, NonBlockingAcceptReturnsNullUntilAClientConnects) {
    KbxSocketServer server(0, 5, KbxSocket::NonBlocking);
    KbxSocket* none = nullptr;
    // On a non-blocking server an empty queue is a normal result and must give null, not an
    // exception.
    EXPECT_EQ(thrownText([&] { none = server.accept(); }), "<nothing thrown>");
    EXPECT_EQ(none, nullptr);

    KbxSocketClient client("127.0.0.1", server.port());
    // A listening socket becomes readable when a connection is waiting, so the accept below is
    // sure to find one.
    KbxSocketSelect wait(&server, nullptr, KbxSocket::Blocking);
    EXPECT_TRUE(wait.readable(&server));
    std::unique_ptr<KbxSocket> peer(server.accept());
    ASSERT_NE(peer, nullptr);
    client.sendLine("hi");
    EXPECT_EQ(peer->receiveLine(), "hi\r\n");
}

TEST(KbxSocket, WaitForData) {
    Connection c;
    EXPECT_EQ(c.client->waitForData(30), 0);  // time-out in milliseconds
    c.peer->sendLine("x");
    EXPECT_EQ(c.client->waitForData(1000), 1);
    EXPECT_EQ(c.client->waitForData(0), 1);  // no limit, data already there
    EXPECT_EQ(c.client->receiveLine(), "x\r\n");
    c.peer->close();
    EXPECT_EQ(c.client->waitForData(1000), 1);  // end of stream is readable
    EXPECT_EQ(c.client->receiveLine(), "");
    c.client->close();
    // A closed socket reports -1, distinct from 0 for a time-out and 1 for readable.
    EXPECT_EQ(c.client->waitForData(10), -1);
}

TEST(KbxSocket, WaitForDataWithTimeoutsBeyondTheClockRange) {
    // Deadlines past what the clock can hold must not overflow its arithmetic:
    // such waits have no practical limit.
    Connection c;
    c.peer->sendLine("x");
    // Even the smallest value is too long for a clock counting nanoseconds in 64 bits: 10^13
    // milliseconds are 10^19 nanoseconds, and the maximum is about 9.22 * 10^18. The line sent
    // beforehand lets each wait return at once if the deadline is handled properly.
    for (long timeout : {LONG_MAX, LONG_MAX / 1000, 10000000000000L}) {
        EXPECT_EQ(c.client->waitForData(timeout), 1) << timeout;
    }
}

TEST(KbxSocketSelect, ReportsWhichSocketIsReadable) {
    Connection one, two;
    {
        // In this mode the constructor only looks at the current state and returns, so with no
        // data sent neither socket is readable.
        KbxSocketSelect poll(one.client.get(), two.client.get(), KbxSocket::NonBlocking);
        EXPECT_FALSE(poll.readable(one.client.get()));
        EXPECT_FALSE(poll.readable(two.client.get()));
    }
    two.peer->sendLine("data");
    {
        KbxSocketSelect wait(one.client.get(), two.client.get(), KbxSocket::Blocking);
        EXPECT_FALSE(wait.readable(one.client.get()));
        EXPECT_TRUE(wait.readable(two.client.get()));
        EXPECT_FALSE(wait.readable(nullptr));
    }
    {
        KbxSocketSelect wait(two.client.get(), nullptr, KbxSocket::Blocking);
        EXPECT_TRUE(wait.readable(two.client.get()));
        // A socket that was not part of the wait is reported as not readable.
        EXPECT_FALSE(wait.readable(one.client.get()));
    }
    one.client->close();
    EXPECT_EQ(thrownText([&] { KbxSocketSelect s(one.client.get(), nullptr, KbxSocket::NonBlocking); }),
              "Error in select");
}

TEST(KbxSocket, FailuresThrowTheirTextsAndLeakNoDescriptor) {
    // When a constructor throws, the object's own destructor does not run, so each failing
    // constructor below must close what it had opened. The count at the end would reveal one left
    // behind.
    int const before = openDescriptors();
    {
        vttest::StderrCapture err;
        EXPECT_EQ(thrownText([] { KbxSocketClient c("", 80); }), "gethostbyname() failed!");
        EXPECT_EQ(err.text(), "DEBUG: throw 1\n");
    }
    int freePort;
    {
        KbxSocketServer s(0, 1, KbxSocket::Blocking);
        // The port was just in use by this process and is released at the end of the scope, so a
        // connect to it finds no listener and is refused.
        freePort = s.port();
    }
    EXPECT_EQ(thrownText([&] { KbxSocketClient c("localhost", freePort); }), std::strerror(ECONNREFUSED));
    // Port numbers end at 65535. Cut to 16 bits, 70000 would silently become 4464, so it has to be
    // rejected instead.
    EXPECT_EQ(thrownText([] { KbxSocketClient c("127.0.0.1", 70000); }), std::strerror(EINVAL));
    {
        KbxSocketServer taken(0, 1, KbxSocket::Blocking);
        EXPECT_EQ(thrownText([&] { KbxSocketServer s(taken.port(), 1, KbxSocket::Blocking); }),
                  "INVALID_SOCKET");
    }
    EXPECT_EQ(thrownText([] { KbxSocketServer s(0, 1, KbxSocket::Blocking, "not-an-address"); }),
              "INVALID_SOCKET");
    EXPECT_EQ(thrownText([] { KbxSocketServer s(-1, 1, KbxSocket::Blocking); }), "INVALID_SOCKET");
    {
        KbxSocketServer closed(0, 1, KbxSocket::Blocking);
        closed.close();
        EXPECT_EQ(thrownText([&] { delete closed.accept(); }), "Invalid Socket");
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(KbxSocket, LongLineIsCutAtTheLimit) {
    {
        Connection c;
        // With the line feed added this is exactly MaxLineLength, the longest line that still
        // arrives whole and without an error.
        std::string const longest(KbxSocket::MaxLineLength - 1, 'x');
        std::thread sender = sendInBackground(c.peer.get(), longest + "\n", false);
        EXPECT_EQ(c.client->receiveLine(), longest + "\n");
        EXPECT_EQ(c.client->lastReceiveError(), 0);
        sender.join();
    }
    {
        Connection c;
        std::thread sender = sendInBackground(c.peer.get(), std::string(70000, 'y') + "\nnext\n", true);
        vttest::StderrCapture err;
        std::string line = c.client->receiveLine();
        EXPECT_EQ(line, std::string(KbxSocket::MaxLineLength, 'y'));
        // The first MaxLineLength characters are still returned, so only this error tells a cut
        // line from a complete one.
        EXPECT_EQ(c.client->lastReceiveError(), EMSGSIZE);
        EXPECT_NE(err.text().find("KbxSocket::receiveLine() Error"), std::string::npos);
        // The rest of the over-long line is not taken for the next line.
        EXPECT_EQ(c.client->waitForData(1000), 1);
        // After the cut the connection delivers nothing more, not even the complete line "next",
        // because the reader has lost its place in the stream.
        EXPECT_EQ(c.client->receiveLine(), "");
        EXPECT_EQ(c.client->receiveBytes(), "");
        sender.join();
    }
}

TEST(KbxSocket, ReceiveBytesIsCutAtTheLimit) {
    {
        Connection c;
        std::thread sender =
            sendInBackground(c.peer.get(), std::string(KbxSocket::MaxBytesLength, 'z'), true);
        std::string all = c.client->receiveBytes();
        sender.join();
        EXPECT_EQ(all.size(), KbxSocket::MaxBytesLength);
        // Input of exactly the limit followed by the end of the stream is complete, not cut. The
        // block below sends 4096 bytes more and must get the error.
        EXPECT_EQ(c.client->lastReceiveError(), 0);
    }
    {
        Connection c;
        std::thread sender =
            sendInBackground(c.peer.get(), std::string(KbxSocket::MaxBytesLength + 4096, 'z'), true);
        vttest::StderrCapture err;
        std::string all = c.client->receiveBytes();
        EXPECT_EQ(all.size(), KbxSocket::MaxBytesLength);
        EXPECT_EQ(c.client->lastReceiveError(), EMSGSIZE);
        EXPECT_NE(err.text().find("KbxSocket::receiveBytes() Error"), std::string::npos);
        c.client.reset();  // lets the sender's pending send fail and return
        sender.join();
    }
}

TEST(KbxSocket, SendToClosedPeerFailsWithoutSignal) {
    Connection c;
    c.peer.reset();
    int result = 0;
    // The first sends may still succeed, because the kernel accepts the data before it learns that
    // the peer is gone. By default a later write would raise SIGPIPE and end the process, so -1
    // has to come back instead.
    for (int i = 0; i < 100 && result != -1; ++i) result = c.client->sendBytes("data");
    EXPECT_EQ(result, -1);
}

TEST(KbxSocket, DescriptorsAreCloseOnExecAndServerBindsLoopback) {
    Connection c;
    for (int fd : {c.server.fd(), c.client->fd(), c.peer->fd()})
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;

    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(c.server.fd(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // The server was created without an address, so this is the default. The address is stored in
    // network byte order and converted before the comparison.
    EXPECT_EQ(ntohl(addr.sin_addr.s_addr), INADDR_LOOPBACK);

    int reuse = 0;
    len = sizeof reuse;
    ASSERT_EQ(::getsockopt(c.server.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, &len), 0);
    EXPECT_NE(reuse, 0);
}

TEST(KbxSocket, WorksWithDescriptorNumbersAbove1024) {
    // Leaves room above the fillers, which go up to 1030, for the sockets and other descriptors
    // the test opens.
    rlim_t const need = 1200;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    if (old.rlim_cur < need) {
        if (old.rlim_max != RLIM_INFINITY && old.rlim_max < need)
            GTEST_SKIP() << "descriptor limit cannot be raised";
        rlimit raised = old;
        // Only the soft limit is raised, up to at most the hard one, which needs no special
        // rights.
        raised.rlim_cur = need;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) GTEST_SKIP() << "descriptor limit cannot be raised";
    }
    // Fill the low numbers so the sockets get numbers above 1024.
    std::vector<int> fillers;
    int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    fillers.push_back(base);
    // Each duplicate takes the lowest free number, so gaps are filled first. Once 1030 is reached,
    // every lower number is in use and new sockets must lie above it.
    while (fillers.back() < 1030) {
        int fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
    }
    {
        Connection c;
        EXPECT_GT(c.client->fd(), 1024);
        EXPECT_GT(c.peer->fd(), 1024);
        EXPECT_EQ(c.client->waitForData(20), 0);
        c.peer->sendLine("high");
        EXPECT_EQ(c.client->waitForData(1000), 1);
        // Select's descriptor sets traditionally end at 1024 entries, so waiting on numbers beyond
        // that is the point of this test.
        KbxSocketSelect wait(c.client.get(), c.peer.get(), KbxSocket::Blocking);
        EXPECT_TRUE(wait.readable(c.client.get()));
        EXPECT_FALSE(wait.readable(c.peer.get()));
        EXPECT_EQ(c.client->receiveLine(), "high\r\n");
    }
    // The fillers go first, so that no descriptors from this test remain above the limit when it
    // is lowered again.
    for (int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
}

namespace {

// A listener whose accept queue is full: the kernel drops further SYNs, so
// a new connect stays pending as it would towards a host that never answers.
struct FullListener {
    KbxSocketServer server{0, 0, KbxSocket::Blocking};
    // Keeps the connected clients alive, since they are what occupies the queue.
    std::vector<std::unique_ptr<KbxSocketClient>> queued;

    FullListener() {
        // Connects until one attempt fails, which shows that the queue is full; nothing ever
        // accepts. The 300 ms limit keeps that attempt from hanging, and leaving through the catch
        // is the expected way out.
        for (int i = 0; i < 16; ++i) {
            try {
                queued.push_back(std::make_unique<KbxSocketClient>("127.0.0.1", server.port(), 300));
            } catch (char const*) {
                return;
            }
        }
        ADD_FAILURE() << "the accept queue never filled";
    }
};

}  // namespace

TEST(KbxSocketClient, BoundedConnectEndsOnTimeOutOrCancelAndLeaksNothing) {
    int const before = openDescriptors();
    {
        FullListener full;
        EXPECT_EQ(thrownText([&] { KbxSocketClient c("127.0.0.1", full.server.port(), 200); }), "Connect timed out");

        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stop = true;
        });
        // No time limit is given here, so the connect can end only through the callback, which
        // turns true after about 150 ms. The flag is atomic because another thread sets it.
        EXPECT_EQ(thrownText([&] { KbxSocketClient c("127.0.0.1", full.server.port(), 0, [&] { return stop.load(); }); }),
                  "Connect cancelled");
        // Joined before stop goes out of scope, as the thread holds a reference to it.
        stopper.join();
    }
    int freePort;
    {
        KbxSocketServer s(0, 1, KbxSocket::Blocking);
        freePort = s.port();
    }
    EXPECT_EQ(thrownText([&] { KbxSocketClient c("127.0.0.1", freePort, 1000); }), std::strerror(ECONNREFUSED));
    EXPECT_EQ(thrownText([] { KbxSocketClient c("127.0.0.1", 70000, 1000); }), std::strerror(EINVAL));
    EXPECT_EQ(openDescriptors(), before);
}

TEST(KbxSocketClient, BoundedConnectLeavesABlockingConnection) {
    KbxSocketServer server{0, 5, KbxSocket::Blocking};
    KbxSocketClient client("127.0.0.1", server.port(), 5000, [] { return false; });
    std::unique_ptr<KbxSocket> peer(server.accept());
    // Waiting with a limit must not leave the descriptor in non-blocking mode, or later reads
    // would fail instead of waiting for data.
    EXPECT_EQ(::fcntl(client.fd(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(peer->sendLine("hello"), 7);
    EXPECT_EQ(client.receiveLine(), "hello\r\n");
}
