#pragma once
// Thin layer over IPv4 TCP sockets for line-oriented HTTP exchanges.
//
// Unlike the rest of the toolkit these classes throw on failure: the reason
// is thrown as a `const char*` ("INVALID_SOCKET", "Invalid Socket",
// "Error in select", "gethostbyname() failed!", "Connect timed out",
// "Connect cancelled" or the system's error text of a failed connect). Callers catch it, log it and give up the exchange.
// Receive and send errors are not thrown: they end the received text early
// (see lastReceiveError()) or show as a send result of -1.
//
// Descriptors are close-on-exec; sends never raise SIGPIPE; waits use poll,
// so descriptor numbers above 1023 work.

#include <cstddef>
#include <functional>
#include <string>

class KbxSocket {
public:
    // NonBlocking (1) makes a server socket non-blocking and a select a
    // polling wait; any other value means blocking.
    enum Type { Blocking = 0, NonBlocking = 1 };

    // Longest line receiveLine() returns (line feed included) and most bytes
    // receiveBytes() returns. Longer input ends the read with EMSGSIZE.
    static constexpr std::size_t MaxLineLength = 64 * 1024;
    static constexpr std::size_t MaxBytesLength = 32 * 1024 * 1024;

    // A new IPv4 stream socket; throws "INVALID_SOCKET" when none can be made.
    KbxSocket();
    // Takes over an existing descriptor (an accepted connection).
    explicit KbxSocket(int fd);
    // Copies share the descriptor; the last copy closes it.
    KbxSocket(KbxSocket const& other);
    KbxSocket& operator=(KbxSocket const& other);
    virtual ~KbxSocket();

    // Closes the descriptor at once for every copy that shares it; the
    // result is that of the system call (-1 when already closed).
    int close();

    // One send call; the number of bytes sent or -1. A partial send is not
    // continued.
    int sendBytes(std::string const& data);
    // Sends line + "\r\n" as sendBytes() does.
    int sendLine(std::string line);

    // Waits until the socket is readable (data, end of stream or an error to
    // collect). timeout is in milliseconds; 0 or less waits without limit.
    // 1 when readable, 0 when the time ran out, -1 when the wait failed.
    int waitForData(long timeout);

    // Bytes up to and including the first '\n' (a '\r' before it stays).
    // Ends early, without the line feed, when the peer closes, a receive
    // fails or MaxLineLength bytes arrive without a line feed; an empty
    // result means the connection closed.
    std::string receiveLine();
    // Bytes until the peer closes, a receive fails (EAGAIN on a
    // non-blocking socket ends it quietly) or more than MaxBytesLength
    // arrive. The bytes received so far are returned.
    std::string receiveBytes();

    // How the last receiveLine()/receiveBytes() of this object ended: 0 for
    // a complete line, the peer's close or nothing pending; EMSGSIZE when
    // the size limit stopped it; otherwise the error number of the failed
    // receive. After EMSGSIZE the reading side is shut down, so further
    // receives return nothing, as on a closed connection.
    int lastReceiveError() const { return receive_error_; }

    // The descriptor, or -1 once closed.
    int fd() const;
    // Local port the socket is bound to, or -1.
    int port() const;

private:
    // Descriptor, number of copies sharing it and end-of-reading mark, held
    // once for all copies so that close() on one copy is seen by the others.
    struct Shared;

    void release();

    Shared* shared_;
    int receive_error_ = 0;
};

// A socket connected at construction to host:port (IPv4). The host is a
// name or a dotted address.
class KbxSocketClient : public KbxSocket {
public:
    KbxSocketClient(std::string const& host, int port);
    // The same with a bounded connect: throws "Connect timed out" when no
    // answer came within timeout ms (0 or less: no limit), and "Connect
    // cancelled" soon after cancelled() turns true (asked every 100 ms).
    // The host lookup itself is not bounded.
    KbxSocketClient(std::string const& host, int port, long timeout, std::function<bool()> const& cancelled = {});
    ~KbxSocketClient() override;
};

// A listening socket on port (0 picks a free one, see port()), bound to
// bindAddress (dotted IPv4; "0.0.0.0" for every local address). Throws
// "INVALID_SOCKET" when the socket cannot be made, bound or listened on.
class KbxSocketServer : public KbxSocket {
public:
    KbxSocketServer(int port, int backlog, KbxSocket::Type type,
                    std::string const& bindAddress = "127.0.0.1");
    ~KbxSocketServer() override;

    // A new connected socket the caller deletes, or null when the server is
    // non-blocking and no connection waits. Other failures throw
    // "Invalid Socket".
    KbxSocket* accept();
};

// Waits until a, or b when not null, is readable. NonBlocking only polls.
// A failed wait throws "Error in select".
class KbxSocketSelect {
public:
    KbxSocketSelect(KbxSocket const* a, KbxSocket const* b, KbxSocket::Type type);

    // Whether s was found readable by that wait.
    bool readable(KbxSocket const* s) const;

private:
    int fds_[2];
    short revents_[2];
};
