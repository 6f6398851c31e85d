#include "KbxSocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

struct KbxSocket::Shared {
    explicit Shared(int d) : fd(d), count(1), readEnded(false) {}
    std::atomic<int> fd;
    std::atomic<int> count;
    // Set when a read hit its size limit: the rest of the stream is not
    // ours to interpret, so later reads see an end of stream.
    std::atomic<bool> readEnded;
};

namespace {

bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

KbxSocket::KbxSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw "INVALID_SOCKET";
    shared_ = new Shared(fd);
}

KbxSocket::KbxSocket(int fd) : shared_(new Shared(fd)) {}

KbxSocket::KbxSocket(KbxSocket const& other) : shared_(other.shared_) {
    shared_->count.fetch_add(1);
}

KbxSocket& KbxSocket::operator=(KbxSocket const& other) {
    if (shared_ != other.shared_) {
        other.shared_->count.fetch_add(1);
        release();
        shared_ = other.shared_;
    }
    receive_error_ = 0;
    return *this;
}

KbxSocket::~KbxSocket() { release(); }

void KbxSocket::release() {
    if (shared_->count.fetch_sub(1) == 1) {
        int fd = shared_->fd.exchange(-1);
        if (fd >= 0) ::close(fd);
        delete shared_;
    }
    shared_ = nullptr;
}

int KbxSocket::fd() const { return shared_->fd.load(); }

int KbxSocket::port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
    if (addr.sin_family != AF_INET) return -1;
    return ntohs(addr.sin_port);
}

int KbxSocket::close() {
    // Taken from every copy at once, so none of them keeps a number that
    // the system may hand out again.
    int fd = shared_->fd.exchange(-1);
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::close(fd);
}

int KbxSocket::sendBytes(std::string const& data) {
    std::size_t len = std::min<std::size_t>(data.size(), INT_MAX);
    ssize_t n;
    do {
        n = ::send(fd(), data.data(), len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int KbxSocket::sendLine(std::string line) {
    line += "\r\n";
    return sendBytes(line);
}

int KbxSocket::waitForData(long timeout) {
    using Clock = std::chrono::steady_clock;
    int fd = this->fd();
    if (fd < 0) return -1;
    if (shared_->readEnded.load()) return 1;

    // A deadline beyond the clock's range would overflow its arithmetic;
    // waits that long (about a century) count as unlimited.
    constexpr long longest =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count() / 2;
    bool const limited = timeout > 0 && timeout <= longest;
    Clock::time_point const deadline = limited ? Clock::now() + std::chrono::milliseconds(timeout)
                                               : Clock::time_point();
    for (;;) {
        int ms = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) {
            // poll may wake a little early; only report 0 once the time is up.
            if (limited && Clock::now() < deadline) continue;
            return 0;
        }
        if (p.revents & POLLNVAL) return -1;
        return 1;
    }
}

std::string KbxSocket::receiveLine() {
    receive_error_ = 0;
    std::string line;
    if (shared_->readEnded.load()) return line;
    int const fd = this->fd();
    for (;;) {
        if (line.size() >= MaxLineLength) {
            std::fprintf(stderr, "KbxSocket::receiveLine() Error: line longer than %zu bytes\n",
                         MaxLineLength);
            receive_error_ = EMSGSIZE;
            shared_->readEnded.store(true);
            break;
        }
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n == 1) {
            line += c;
            if (c == '\n') break;
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (!wouldBlock(errno)) receive_error_ = errno;
        break;
    }
    return line;
}

std::string KbxSocket::receiveBytes() {
    receive_error_ = 0;
    std::string bytes;
    if (shared_->readEnded.load()) return bytes;
    int const fd = this->fd();
    char piece[16384];
    for (;;) {
        // Ask for one byte more than the limit allows, to tell "exactly at
        // the limit" from "beyond it".
        std::size_t room = MaxBytesLength - bytes.size();
        ssize_t n = ::recv(fd, piece, std::min(sizeof piece, room + 1), 0);
        if (n > 0) {
            if (static_cast<std::size_t>(n) > room) {
                bytes.append(piece, room);
                std::fprintf(stderr, "KbxSocket::receiveBytes() Error: more than %zu bytes\n",
                             MaxBytesLength);
                receive_error_ = EMSGSIZE;
                shared_->readEnded.store(true);
                break;
            }
            bytes.append(piece, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (!wouldBlock(errno)) {
            receive_error_ = errno;
            std::fprintf(stderr, "KbxSocket::receiveBytes() Error: %d\n", errno);
        }
        break;
    }
    return bytes;
}

namespace {

sockaddr_in resolve(std::string const& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        if (found) ::freeaddrinfo(found);
        std::fputs("DEBUG: throw 1\n", stderr);
        throw "gethostbyname() failed!";
    }
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, std::min<std::size_t>(sizeof addr, found->ai_addrlen));
    ::freeaddrinfo(found);

    if (port < 0 || port > 65535) throw std::strerror(EINVAL);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

}  // namespace

KbxSocketClient::KbxSocketClient(std::string const& host, int port) {
    sockaddr_in const addr = resolve(host, port);
    if (::connect(fd(), reinterpret_cast<sockaddr const*>(&addr), sizeof addr) != 0)
        throw std::strerror(errno);
}

KbxSocketClient::KbxSocketClient(std::string const& host, int port, long timeout,
                                 std::function<bool()> const& cancelled) {
    using Clock = std::chrono::steady_clock;
    sockaddr_in const addr = resolve(host, port);
    int const fd = this->fd();
    int const flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw std::strerror(errno);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) throw std::strerror(errno);
        bool const limited = timeout > 0;
        Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout : 0);
        for (;;) {
            if (cancelled && cancelled()) throw "Connect cancelled";
            int ms = 100;
            if (limited) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) throw "Connect timed out";
                ms = static_cast<int>(std::min<decltype(left)>(left, ms));
            }
            pollfd p{fd, POLLOUT, 0};
            int r = ::poll(&p, 1, ms);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw std::strerror(errno);
            }
            if (r > 0) break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) throw std::strerror(errno);
        if (err != 0) throw std::strerror(err);
    }
    // Reads and sends go on as on the plain client: blocking.
    if (::fcntl(fd, F_SETFL, flags) != 0) throw std::strerror(errno);
}

KbxSocketClient::~KbxSocketClient() = default;

KbxSocketServer::KbxSocketServer(int port, int backlog, KbxSocket::Type type,
                                 std::string const& bindAddress) {
    // A throw below leaves the base to close the descriptor.
    int const fd = this->fd();
    if (type == NonBlocking) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw "INVALID_SOCKET";
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (port < 0 || port > 65535) throw "INVALID_SOCKET";
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) throw "INVALID_SOCKET";
    if (::bind(fd, reinterpret_cast<sockaddr const*>(&addr), sizeof addr) != 0) throw "INVALID_SOCKET";
    if (::listen(fd, backlog) != 0) throw "INVALID_SOCKET";
}

KbxSocketServer::~KbxSocketServer() = default;

KbxSocket* KbxSocketServer::accept() {
    int conn;
    do {
        conn = ::accept4(fd(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (conn < 0 && errno == EINTR);
    if (conn < 0) {
        if (wouldBlock(errno)) return nullptr;
        throw "Invalid Socket";
    }
    return new KbxSocket(conn);
}

KbxSocketSelect::KbxSocketSelect(KbxSocket const* a, KbxSocket const* b, KbxSocket::Type type)
    : fds_{-1, -1}, revents_{0, 0} {
    pollfd set[2];
    nfds_t n = 0;
    for (KbxSocket const* s : {a, b}) {
        if (!s) continue;
        int fd = s->fd();
        if (fd < 0) throw "Error in select";
        fds_[n] = fd;
        set[n] = pollfd{fd, POLLIN, 0};
        ++n;
    }
    if (n == 0) throw "Error in select";

    int const timeout = type == KbxSocket::NonBlocking ? 0 : -1;
    int r;
    do {
        r = ::poll(set, n, timeout);
    } while (r < 0 && errno == EINTR);
    if (r < 0) throw "Error in select";
    for (nfds_t i = 0; i < n; ++i) {
        if (set[i].revents & POLLNVAL) throw "Error in select";
        revents_[i] = set[i].revents;
    }
}

bool KbxSocketSelect::readable(KbxSocket const* s) const {
    if (!s) return false;
    int fd = s->fd();
    if (fd < 0) return false;
    for (int i = 0; i < 2; ++i)
        if (fds_[i] == fd && (revents_[i] & (POLLIN | POLLHUP | POLLERR))) return true;
    return false;
}
