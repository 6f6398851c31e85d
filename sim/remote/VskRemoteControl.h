#pragma once
// Text commands from an outside program: a thread receives bytes on one
// port (UDP datagrams or one TCP connection at a time), cuts them into lines
// at each line feed and queues the complete lines; the frame loop takes
// them. Only the local machine is heard unless an address is set.
//
// Bounds, so that a flood never grows memory or stalls frames: a line is at
// most max_line bytes (longer ones are dropped whole, logged once each), the
// queue holds max_queued lines (later ones are dropped until it drains,
// counted in one log line).

#include <deque>
#include <string>
#include <vector>

#include "KbxLogOnce.h"
#include "KbxMutex.h"
#include "KbxThread.h"

class VskRemoteControl : public KbxThread {
public:
    enum Mode { UDP = 0, TCP = 1 };

    static constexpr std::size_t max_line = 4096;  // bytes, line feed included
    static constexpr std::size_t max_queued = 256;
    static constexpr int default_port = 6070;

    VskRemoteControl(Mode mode = UDP, int port = default_port);
    // Stops and joins the thread.
    ~VskRemoteControl() override;

    // Only "TCP" and "tcp" choose TCP; anything else is UDP.
    static Mode modeFromOption(std::string const& text);

    void setMode(Mode mode) { mode_ = mode; }
    void setPort(int port) { port_ = port; }
    // Dotted IPv4 address to bind; "127.0.0.1" unless changed.
    void setAddress(std::string const& address) { address_ = address; }
    Mode mode() const { return mode_; }

    // Binds the socket on the caller's thread (so a port in use is known at
    // once) and starts the listening thread. False with a log line when the
    // socket cannot be made or bound, or the thread not started.
    bool begin();
    // The bound port (the given one, or the one the system chose for 0);
    // -1 before begin().
    int boundPort() const { return bound_port_; }
    // The socket, -1 until bound.
    int socket() const { return socket_; }

    void run() override;
    bool openUDP();
    int openTCP();

    // The listening thread's line assembly (also called by tests).
    void receiveBytes(char const* data, std::size_t size);
    void receiveByte(char c) { receiveBytes(&c, 1); }

    int pendingLines() const;
    // The oldest line, or "" when none waits.
    std::string popLine();
    // Moves at most max lines, oldest first, into out (cleared first).
    std::size_t takeLines(std::vector<std::string>& out, std::size_t max);

    // Ends the thread: wakes its wait and joins it. Safe to call twice.
    void stop();
    bool isDone() const;

private:
    bool bindSocket(int type);
    void serveUDP();
    void serveTCP();
    // Waits until fd is readable or stop() is called; false on stop.
    bool waitReadable(int fd);
    void queueLine();

    mutable KbxMutex lock_;
    std::deque<std::string> lines_;
    bool done_ = false;
    // The listening thread's own: bytes since the last line feed, and
    // whether the rest of an overlong line is being skipped.
    std::string partial_;
    bool skipping_ = false;
    std::size_t dropped_ = 0;  // lines refused since the queue was last full (under lock_)

    int port_;
    Mode mode_;
    std::string address_ = "127.0.0.1";
    int socket_ = -1;
    int bound_port_ = -1;
    int wake_[2] = {-1, -1};
    bool running_ = false;
    KbxLogOnce too_long_{Kbx::LOG_WARNING};
};
