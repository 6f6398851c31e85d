#pragma once
// Reads one HTTP reply from a connected socket in lines or as a whole,
// without ever blocking longer than a short slice: between slices it asks
// whether the caller wants to stop, and it gives up after a read time-out
// without any byte. Sizes are capped so a server cannot make it buffer
// without bound.

#include <cstddef>
#include <functional>
#include <string>

class KbxSocket;

class VskHttpReader {
public:
    enum Result {
        Ok,        // a line (or the whole rest) was read
        End,       // the server closed the connection; nothing more
        Stopped,   // the stop question said yes
        TimedOut,  // no byte for the read time-out
        Failed,    // the wait or the receive failed
        TooLong,   // a line or the whole rest passed its cap
    };

    // Longest line, line feed included.
    static constexpr std::size_t max_line = 64 * 1024;

    VskHttpReader(KbxSocket& socket, std::function<bool()> stop, long readTimeoutMs);

    // The next line with its line feed; at the end of the stream the last
    // piece without one (Ok), then End.
    Result readLine(std::string& line);
    // What has arrived: the bytes buffered, or else those of the next
    // receive (Ok); End once the connection has closed.
    Result readSome(std::string& bytes);
    // Everything up to the close of the connection, at most maxBytes.
    Result readAll(std::string& bytes, std::size_t maxBytes);

    // Bytes received so far.
    std::size_t received() const { return received_; }
    // errno of a failed wait or receive.
    int error() const { return error_; }

    static char const* resultName(Result r);

private:
    // Waits for and appends what the socket has; Ok when bytes came.
    Result fill();

    KbxSocket& socket_;
    std::function<bool()> stop_;
    long timeout_;
    std::string buf_;
    std::size_t pos_ = 0;
    std::size_t received_ = 0;
    int error_ = 0;
    bool ended_ = false;
};
