/*
 * Relays UDP datagrams between many clients and one server, dropping a random share and holding
 * the rest back for a drawn delay. One thread does all the relaying: it sends what is due, retires
 * quiet clients, sleeps in ppoll until the next deadline or datagram, then reads the sockets and
 * queues what survived the loss draw. Sockets, queue and client maps belong to that thread alone;
 * the counters are shared with callers under stats_mutex_. start() sets addresses and descriptors
 * before the thread exists, and stop() joins it before closing them.
 */
#include "VskNetImpair.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <random>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One datagram waiting out its delay. It carries its own copy of the bytes, because the receive
// buffer is overwritten by the next read.
struct Datagram {
    Clock::time_point due;
    // The delay as drawn, kept apart from the measured one so that the report can show the proxy's
    // lateness.
    double drawn_ms;
    long order;  // equal times leave in arrival order
    Clock::time_point arrived;
    bool up;
    int fd;             // the socket to send it from
    sockaddr_in to{};   // for datagrams towards a client
    std::vector<unsigned char> bytes;
    // Reversed order for std::priority_queue, which puts its largest element on top: with
    // std::greater the earliest due time comes first. Two datagrams due at the same instant with
    // orders 7 and 8 leave as 7, then 8.
    bool operator>(Datagram const& o) const { return due != o.due ? due > o.due : order > o.order; }
};

// Looks up an IPv4 address and takes the first one found. The port is put in afterwards, since
// getaddrinfo is given no service. On failure out is left untouched.
bool resolve(std::string const& host, int port, sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    std::memcpy(&out, res->ai_addr, sizeof out);
    freeaddrinfo(res);
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    return true;
}

// Room for a few thousand datagrams while the thread is held up: a full
// buffer would lose datagrams the proxy never drew.
void roomy(int fd) {
    // 4 MiB. The forced variant may exceed the system's limit but needs a privilege; without it
    // the plain option is used, which the kernel caps. A negative fd is passed over, so callers
    // may check theirs afterwards.
    int const size = 4 << 20;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Address and port packed into 48 bits, both left in network byte order: the result is unique per
// client endpoint but is no readable number. Two clients on one host differ in the low 16 bits.
std::uint64_t key(sockaddr_in const& a) {
    return static_cast<std::uint64_t>(a.sin_addr.s_addr) << 16 | a.sin_port;
}

}  // namespace

VskNetImpair::VskNetImpair(VskNetImpairOptions options) : options_(std::move(options)) {}

VskNetImpair::~VskNetImpair() { stop(); }

bool VskNetImpair::start() {
    sockaddr_in local{};
    if (!resolve(options_.bind, options_.listen_port, local)) {
        std::fprintf(stderr, "netimpair: can't resolve %s\n", options_.bind.c_str());
        return false;
    }
    if (!resolve(options_.server, options_.server_port, server_)) {
        std::fprintf(stderr, "netimpair: can't resolve %s\n", options_.server.c_str());
        return false;
    }
    // Non-blocking, because serve() reads until the socket is empty and must not get stuck there.
    listen_fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    roomy(listen_fd_);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "netimpair: can't listen on %s:%d: %s\n", options_.bind.c_str(), options_.listen_port,
                     std::strerror(errno));
        stop();
        return false;
    }
    // With listen_port 0 the kernel picks the port, so the real one is read back for port().
    socklen_t len = sizeof local;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&local), &len);
    port_ = ntohs(local.sin_port);
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
        stop();
        return false;
    }
    // Cleared before the thread starts, or serve() could see the flag of an earlier stop() and
    // return at once.
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// May be called repeatedly, and after a start() that failed halfway: each step checks whether
// there is something to undo, and the descriptors end at -1. The counters stay readable
// afterwards.
void VskNetImpair::stop() {
    stop_ = true;
    // Wakes the thread out of ppoll. Nobody reads the eventfd, so it stays readable and the
    // wake-up isn't lost if the thread is not yet waiting.
    if (wake_fd_ >= 0) {
        std::uint64_t one = 1;
        if (write(wake_fd_, &one, sizeof one) < 0) {
        }
    }
    // The join comes before the closes: until it returns, serve() still polls and sends on these
    // descriptors.
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
    if (wake_fd_ >= 0) close(wake_fd_);
    listen_fd_ = wake_fd_ = -1;
}

// Returns a copy taken under the lock, so it can be called while the proxy runs.
VskNetImpair::Stats VskNetImpair::upstream() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return up_;
}

VskNetImpair::Stats VskNetImpair::downstream() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return down_;
}

std::string VskNetImpair::report() const {
    std::string out;
    auto line = [&out](char const* name, Stats const& s, VskImpairDirection const& d) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "%s: received %ld, dropped %ld, forwarded %ld, held %ld; loss %.3f %% (set %.3f %%); "
                      "delay drawn %.3f ms (set %.3f ms, jitter %.3f ms), measured %.3f ms, max %.3f ms\n",
                      name, s.received, s.dropped, s.forwarded, s.held, 100.0 * s.loss(), 100.0 * d.loss, s.meanDrawnMs(),
                      d.delay_ms, d.jitter_ms, s.meanDelayMs(), s.delay_max_ms);
        out += buf;
    };
    // One lock for both lines, so they show the same moment. upstream() and downstream() can't be
    // called from here: they take the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(stats_mutex_);
    line("up", up_, options_.up);
    line("down", down_, options_.down);
    return out;
}

void VskNetImpair::serve() {
    // Both directions draw from this one generator, so which datagram gets which draw depends on
    // the order in which they are read.
    std::mt19937_64 rng(options_.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<Datagram>> queue;
    struct Client {
        sockaddr_in address{};
        Clock::time_point last;  // its latest datagram
        int pending = 0;         // its datagrams not yet sent on
    };
    // The two maps mirror each other: an entry is added to both or removed from both, and the size
    // of the first is what max_clients limits.
    std::map<std::uint64_t, int> upstream_fd;  // client -> its socket to the server
    std::map<int, Client> client_of;           // that socket -> the client
    auto const idle = std::chrono::milliseconds(std::max(0, options_.idle_timeout_ms));
    std::set<std::uint64_t> refused;  // clients already told of on stderr
    long order = 0;
    // Larger than the biggest UDP payload over IPv4, so no datagram is cut short.
    std::vector<unsigned char> buf(65536);

    // Draws the loss and the delay of the n bytes in buf, counts them and
    // queues them: towards the server from send_fd (up), or to a client.
    auto enqueue = [&](bool up, int send_fd, sockaddr_in const& to, ssize_t n) {
        VskImpairDirection const& d = up ? options_.up : options_.down;
        Clock::time_point const now = Clock::now();
        // unit lies in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops everything.
        bool const lost = unit(rng) < d.loss;
        // Maps the draw to -jitter .. +jitter: with 3 ms, a draw of 0.25 gives (0.5 - 1) * 3 =
        // -1.5 ms. Drawn for lost datagrams too, so a loss doesn't shift the draws of those that
        // follow.
        double const jitter = d.jitter_ms > 0.0 ? (unit(rng) * 2.0 - 1.0) * d.jitter_ms : 0.0;
        {
            std::lock_guard<std::mutex> lock(stats_mutex_);
            Stats& s = up ? up_ : down_;
            ++s.received;
            if (lost) ++s.dropped;
        }
        if (lost) return;
        // A jitter larger than the delay can go below zero; such a datagram is due at once.
        double const delay = std::max(0.0, d.delay_ms + jitter);
        Datagram g;
        g.due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(delay));
        g.drawn_ms = delay;
        g.order = order++;
        g.arrived = now;
        g.up = up;
        g.fd = send_fd;
        g.to = to;
        g.bytes.assign(buf.begin(), buf.begin() + n);
        queue.push(std::move(g));
        // Its socket stays open while it has datagrams on their way.
        if (up) ++client_of[send_fd].pending;
    };

    while (!stop_) {
        // Due datagrams leave first.
        Clock::time_point now = Clock::now();
        while (!queue.empty() && queue.top().due <= now) {
            // A reference into the queue, valid until the pop below, so all counting is done
            // first.
            Datagram const& g = queue.top();
            if (g.up) {
                send(g.fd, g.bytes.data(), g.bytes.size(), 0);
                --client_of[g.fd].pending;
            } else {
                sendto(g.fd, g.bytes.data(), g.bytes.size(), 0, reinterpret_cast<sockaddr const*>(&g.to), sizeof g.to);
            }
            double const ms = std::chrono::duration<double, std::milli>(Clock::now() - g.arrived).count();
            {
                std::lock_guard<std::mutex> lock(stats_mutex_);
                Stats& s = g.up ? up_ : down_;
                ++s.forwarded;
                s.delay_sum_ms += ms;
                s.drawn_sum_ms += g.drawn_ms;
                s.delay_max_ms = std::max(s.delay_max_ms, ms);
            }
            queue.pop();
            // Read again so that datagrams falling due during the sends leave in this pass too.
            now = Clock::now();
        }

        // Quiet clients leave: without it 64 clients that came and went
        // would shut every later one out.
        Clock::time_point wake = now + std::chrono::seconds(1);
        for (auto it = client_of.begin(); it != client_of.end();) {
            Client const& c = it->second;
            // A client with pending datagrams stays however long it has been silent, and sets no
            // wake time here: its datagrams are in the queue, whose top does that below.
            if (c.pending > 0 || now - c.last < idle) {
                if (c.pending == 0) wake = std::min(wake, c.last + idle);
                ++it;
                continue;
            }
            char host[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &c.address.sin_addr, host, sizeof host);
            std::fprintf(stderr, "netimpair: client %s:%d quiet, its slot is freed\n", host, ntohs(c.address.sin_port));
            upstream_fd.erase(key(c.address));
            close(it->first);
            it = client_of.erase(it);
        }
        if (!queue.empty()) wake = std::min(wake, queue.top().due);

        // Rebuilt on every pass because clients come and go. Index 0 is the wake-up, 1 the
        // listening socket, and from 2 on the clients' sockets.
        std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (auto const& [fd, client] : client_of) fds.push_back({fd, POLLIN, 0});
        timespec wait{0, 0};
        {
            // A deadline already past gives a zero wait instead of a negative one. ppoll takes
            // nanoseconds, where poll would round delays to whole milliseconds; 1.5 s becomes 1 s
            // and 500000000 ns.
            auto const left = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - Clock::now());
            long long const ns = std::max<long long>(0, left.count());
            wait.tv_sec = static_cast<time_t>(ns / 1000000000);
            wait.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        // A time-out or a signal: back to the top, where the due datagrams are sent.
        if (ppoll(fds.data(), fds.size(), &wait, nullptr) <= 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            // From clients, one datagram at a time so each is drawn alone:
            // each new client gets a socket of its own.
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t const n =
                    recvfrom(listen_fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                // Negative once the socket is drained. An empty datagram gives 0 and is relayed
                // like any other.
                if (n < 0) break;
                auto it = upstream_fd.find(key(from));
                if (it == upstream_fd.end()) {
                    bool const full = upstream_fd.size() >= static_cast<std::size_t>(max_clients);
                    int const fd = full ? -1 : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                    roomy(fd);
                    // Connecting fixes the server as the destination for send() and lets recv()
                    // accept datagrams from that address only.
                    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr const*>(&server_), sizeof server_) != 0) {
                        // Saved before close() can overwrite it.
                        int const err = errno;
                        if (fd >= 0) close(fd);
                        // Dropped. Told once per client, or a refused player
                        // would fill the log.
                        if (refused.insert(key(from)).second) {
                            char host[INET_ADDRSTRLEN] = "?";
                            inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
                            int const port = ntohs(from.sin_port);
                            if (full)
                                std::fprintf(stderr, "netimpair: no room for client %s:%d, its datagrams are dropped\n",
                                             host, port);
                            else
                                std::fprintf(stderr,
                                             "netimpair: no socket for client %s:%d (%s), its datagrams are dropped\n",
                                             host, port, std::strerror(err));
                        }
                        continue;
                    }
                    it = upstream_fd.emplace(key(from), fd).first;
                    client_of[fd].address = from;
                }
                // Only the client's own datagrams restart its idle time; answers from the server
                // don't.
                client_of[it->second].last = Clock::now();
                enqueue(true, it->second, from, n);
            }
        }
        // Clients admitted just above are not in fds yet and are polled on the next pass. None has
        // been removed since fds was built, so each lookup finds an existing client.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            sockaddr_in const& client = client_of[fds[i].fd].address;
            for (;;) {
                ssize_t const n = recv(fds[i].fd, buf.data(), buf.size(), 0);
                if (n < 0) break;
                // Answers leave from the listening socket, so the client sees them come from the
                // port it sent to.
                enqueue(false, listen_fd_, client, n);
            }
        }
    }
    // What the stop cut short is counted too: every datagram received is
    // dropped, forwarded or held.
    {
        std::lock_guard<std::mutex> lock(stats_mutex_);
        for (; !queue.empty(); queue.pop()) ++(queue.top().up ? up_ : down_).held;
    }
    // Only the per-client sockets are closed here; stop() closes the listening socket and the
    // eventfd after the join.
    for (auto const& [fd, client] : client_of) close(fd);
}
