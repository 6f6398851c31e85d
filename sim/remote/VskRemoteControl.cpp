/*
 * Receives text lines over UDP or TCP on a thread of its own and hands them over through a bounded
 * queue. begin() opens what is needed and starts run(), whose serving loop passes raw bytes to
 * receiveBytes(); that cuts them at newlines and queueLine() stores the result for takeLines() or
 * popLine(). lock_ guards the queue, the drop count and done_, while the half-read line belongs to
 * the receiving side and is used without it. stop() ends a blocked wait through a pipe and joins
 * the thread before the destructor closes the descriptors.
 */
#include "VskRemoteControl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KbxLogger.h"

VskRemoteControl::VskRemoteControl(Mode mode, int port) : port_(port), mode_(mode) {}

VskRemoteControl::~VskRemoteControl() {
    // The thread must have ended first, as it polls and reads the descriptors closed below.
    stop();
    if (socket_ >= 0) ::close(socket_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
    std::lock_guard<KbxMutex> hold(lock_);
    if (dropped_ > 0)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskRemoteControl: %zu lines dropped, the queue was full", dropped_);
}

// Only the two spellings listed select TCP; anything else, "Tcp" or an empty text included, gives
// UDP.
VskRemoteControl::Mode VskRemoteControl::modeFromOption(std::string const& text) {
    return text == "TCP" || text == "tcp" ? TCP : UDP;
}

// On failure socket_ is -1 again, so a later begin() tries afresh. A failed bind is not logged
// here but by the caller, which names the mode.
bool VskRemoteControl::bindSocket(int type) {
    in_addr address{};
    if (inet_pton(AF_INET, address_.c_str(), &address) != 1) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl: not an IPv4 address: %s", address_.c_str());
        return false;
    }
    socket_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl: no socket: %s", std::strerror(errno));
        return false;
    }
    if (type == SOCK_STREAM) {
        // Lets a restarted program bind the port while old connections still linger in TIME_WAIT.
        int const one = 1;
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port_));
    local.sin_addr = address;
    socklen_t length = sizeof local;
    // The address is read back because port 0 lets the system choose; bound_port_ then holds the
    // real port.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    bound_port_ = ntohs(local.sin_port);
    return true;
}

bool VskRemoteControl::openUDP() {
    if (bindSocket(SOCK_DGRAM)) return true;
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl::openUDP: bind() failed");
    return false;
}

int VskRemoteControl::openTCP() {
    if (!bindSocket(SOCK_STREAM)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl::openTCP: bind() failed");
        return -1;
    }
    if (::listen(socket_, 1) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl::openTCP: listen() failed: %s", std::strerror(errno));
        ::close(socket_);
        socket_ = -1;
        return -1;
    }
    return socket_;
}

bool VskRemoteControl::begin() {
    if (running_) return true;
    // A socket already opened through openUDP() or openTCP() is kept.
    if (socket_ < 0) {
        bool const opened = mode_ == TCP ? openTCP() >= 0 : openUDP();
        if (!opened) return false;
    }
    if (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl: no wake-up pipe: %s", std::strerror(errno));
        return false;
    }
    {
        std::lock_guard<KbxMutex> hold(lock_);
        // Cleared before the thread starts, or its first wait would return at once.
        done_ = false;
    }
    if (!start()) return false;
    running_ = true;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Remote control listening on %s:%d (%s)", address_.c_str(), bound_port_,
                       mode_ == TCP ? "TCP" : "UDP");
    return true;
}

void VskRemoteControl::run() {
    if (mode_ == TCP)
        serveTCP();
    else
        serveUDP();
}

// Blocks without a timeout until fd has something to report; false means the serving loop must
// end. The pipe is looked at before fd, so a stop wins over waiting data. Any event counts, errors
// and hang-ups too, and the recv() or accept that follows finds out which.
bool VskRemoteControl::waitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        if (isDone()) return false;
        int const n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void VskRemoteControl::serveUDP() {
    char buffer[max_line];
    while (waitReadable(socket_)) {
        // Everything waiting, a bounded number of datagrams per wake-up so
        // that stop() is still seen during a flood.
        for (int i = 0; i < 256; ++i) {
            // The socket itself is blocking, so the flag is what ends this loop once nothing is
            // waiting. An empty datagram returns 0 and is passed over.
            ssize_t const n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) break;
            if (n > 0) receiveBytes(buffer, static_cast<std::size_t>(n));
        }
    }
}

void VskRemoteControl::serveTCP() {
    char buffer[max_line];
    while (waitReadable(socket_)) {
        int const connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno != EINTR && errno != EAGAIN)
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskRemoteControl: accept() failed!");
            continue;
        }
        // One client is served at a time; another waits in the listen backlog until this one
        // leaves.
        for (;;) {
            if (!waitReadable(connection)) break;
            ssize_t const n = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                receiveBytes(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Reached when the peer closed (0) or on a real error. A break caused by stop() comes
            // from the wait above and skips this warning.
            if (!isDone()) Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskRemoteControl: lost connection");
            break;
        }
        ::close(connection);
    }
}

// A line may arrive in several pieces, so partial_ and skipping_ carry over between calls. With
// "ab\ncd" the line "ab\n" is queued, newline included, and "cd" waits for the next bytes.
void VskRemoteControl::receiveBytes(char const* data, std::size_t size) {
    char const* const end = data + size;
    while (data < end) {
        char const* const feed = static_cast<char const*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
        char const* const stop = feed ? feed + 1 : end;
        if (!skipping_) partial_.append(data, stop);
        // The size counts the newline, so a line of exactly max_line bytes with it still passes.
        // Dropping the text here bounds the memory a sender without newlines can use.
        if (!skipping_ && partial_.size() > max_line) {
            too_long_.log("VskRemoteControl: a line over %zu bytes was dropped", max_line);
            partial_.clear();
            skipping_ = true;
        }
        // The newline that ends an overlong line only switches skipping off; the line after it is
        // kept whole.
        if (feed) {
            if (skipping_)
                skipping_ = false;
            else
                queueLine();
        }
        data = stop;
    }
}

void VskRemoteControl::queueLine() {
    {
        std::lock_guard<KbxMutex> hold(lock_);
        if (lines_.size() < max_queued) {
            // When the queue is full the newest line is lost and the older ones stay in order.
            // Only the first loss is logged here; takeLines() reports the total.
            lines_.push_back(partial_);
        } else if (dropped_++ == 0) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskRemoteControl: queue full, lines dropped");
        }
    }
    partial_.clear();
}

int VskRemoteControl::pendingLines() const {
    std::lock_guard<KbxMutex> hold(lock_);
    return static_cast<int>(lines_.size());
}

// An empty string means nothing was queued, as a blank line still carries its newline.
std::string VskRemoteControl::popLine() {
    std::lock_guard<KbxMutex> hold(lock_);
    if (lines_.empty()) return {};
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::size_t VskRemoteControl::takeLines(std::vector<std::string>& out, std::size_t max) {
    out.clear();
    std::lock_guard<KbxMutex> hold(lock_);
    while (out.size() < max && !lines_.empty()) {
        out.push_back(std::move(lines_.front()));
        lines_.pop_front();
    }
    // The total is reported once the queue has been emptied, then counting starts again, so a long
    // overflow gives one summary instead of a message per line.
    if (lines_.empty() && dropped_ > 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskRemoteControl: %zu lines dropped, the queue was full", dropped_);
        dropped_ = 0;
    }
    return out.size();
}

void VskRemoteControl::stop() {
    {
        std::lock_guard<KbxMutex> hold(lock_);
        // Set before the byte is written, so the woken thread already finds the flag. The lock is
        // released before join(), because the thread needs it in isDone() and queueLine() to
        // finish.
        done_ = true;
    }
    if (!running_) return;
    char const byte = 1;
    ssize_t const written = ::write(wake_[1], &byte, 1);
    (void)written;  // a full pipe wakes the thread as well
    join();
    running_ = false;
}

bool VskRemoteControl::isDone() const {
    std::lock_guard<KbxMutex> hold(lock_);
    return done_;
}
