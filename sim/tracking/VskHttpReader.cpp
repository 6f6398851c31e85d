/*
 * Buffers what a connected socket delivers and hands it out as lines, in pieces or as a whole. The
 * readers take bytes from buf_ starting at pos_ and call fill() when they need more, so a caller
 * can read header lines first and the body with another method without losing bytes that came in
 * the same receive. fill() alone touches the socket, and its result is passed up when it brings no
 * bytes.
 */
#include "VskHttpReader.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/socket.h>

#include "KbxSocket.h"

namespace {

// Longest single wait: a stop request is seen within it.
constexpr long slice_ms = 100;

}  // namespace

VskHttpReader::VskHttpReader(KbxSocket& socket, std::function<bool()> stop, long readTimeoutMs)
    : socket_(socket), stop_(std::move(stop)), timeout_(readTimeoutMs) {}

char const* VskHttpReader::resultName(Result r) {
    switch (r) {
    case Ok: return "ok";
    case End: return "end of data";
    case Stopped: return "stopped";
    case TimedOut: return "timed out";
    case Failed: return "receive failed";
    case TooLong: return "too long";
    }
    return "unknown";
}

VskHttpReader::Result VskHttpReader::fill() {
    using Clock = std::chrono::steady_clock;
    if (ended_) return End;
    // Set anew on each call, so the time-out measures silence and not the length of the whole
    // reply.
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(timeout_);
    for (;;) {
        if (stop_ && stop_()) return Stopped;
        int const w = socket_.waitForData(slice_ms);
        if (w < 0) {
            error_ = errno;
            return Failed;
        }
        if (w == 0) {
            if (Clock::now() >= deadline) return TimedOut;
            continue;
        }
        char piece[16384];
        // Does not block even if the data is gone after the wait; EAGAIN then leads back to the
        // stop question.
        ssize_t const n = ::recv(socket_.fd(), piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) {
            // Drop what was handed out before growing the buffer.
            if (pos_ > 0) {
                buf_.erase(0, pos_);
                pos_ = 0;
            }
            buf_.append(piece, static_cast<std::size_t>(n));
            received_ += static_cast<std::size_t>(n);
            return Ok;
        }
        if (n == 0) {
            ended_ = true;
            return End;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        error_ = errno;
        return Failed;
    }
}

VskHttpReader::Result VskHttpReader::readLine(std::string& line) {
    line.clear();
    std::size_t scanned = pos_;
    for (;;) {
        std::size_t const lf = buf_.find('\n', scanned);
        if (lf != std::string::npos) {
            if (lf + 1 - pos_ > max_line) return TooLong;
            line.assign(buf_, pos_, lf + 1 - pos_);
            pos_ = lf + 1;
            return Ok;
        }
        if (buf_.size() - pos_ > max_line) return TooLong;
        std::size_t const had = buf_.size() - pos_;
        Result const r = fill();
        if (r == End) {
            if (buf_.size() == pos_) return End;
            line.assign(buf_, pos_, std::string::npos);
            pos_ = buf_.size();
            return Ok;
        }
        if (r != Ok) return r;
        // fill() may have erased the consumed front, so the position is rebuilt from pos_. With
        // pos_ 100 and 130 bytes buffered, had is 30; afterwards pos_ is 0 and the search resumes
        // at 30, the first new byte.
        scanned = pos_ + had;
    }
}

VskHttpReader::Result VskHttpReader::readAll(std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    for (;;) {
        if (buf_.size() - pos_ > maxBytes) return TooLong;
        Result const r = fill();
        if (r == End) break;
        if (r != Ok) return r;
    }
    bytes.assign(buf_, pos_, std::string::npos);
    pos_ = buf_.size();
    return Ok;
}

VskHttpReader::Result VskHttpReader::readSome(std::string& bytes) {
    bytes.clear();
    // Bytes left over from earlier reads go out first, without waiting on the socket.
    if (pos_ == buf_.size()) {
        Result const r = fill();
        if (r != Ok) return r;
    }
    bytes.assign(buf_, pos_, std::string::npos);
    pos_ = buf_.size();
    return Ok;
}
