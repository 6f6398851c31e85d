#pragma once
// A small ENet server on 127.0.0.1 for the tests and benchmarks of the
// multiplayer client: one thread serving its host, recording what arrives,
// echoing packets back on request, and able to vanish without a word (its
// host destroyed, as when the server process is killed) and come back on
// the same port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VskClient.h"

struct _ENetHost;
struct _ENetPeer;

namespace vttest {

class EnetTestServer {
public:
    struct Packet {
        std::vector<unsigned char> bytes;
        int channel = 0;
        bool reliable = false;
        std::chrono::steady_clock::time_point arrived;
    };

    EnetTestServer();
    ~EnetTestServer();
    EnetTestServer(EnetTestServer const&) = delete;
    EnetTestServer& operator=(EnetTestServer const&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and serves it; the port, or
    // 0 when ENet refuses.
    int start(int port = 0);
    // Gone without disconnecting anyone: the host is destroyed.
    void kill();
    int port() const { return port_; }

    // Packets that arrive are sent back to their sender as they came.
    void setEcho(bool echo);
    // Answers to each packet that arrives, sent to its sender: (bytes,
    // reliable). Called on the serving thread; it must not call the server.
    using Replies = std::vector<std::pair<std::vector<unsigned char>, bool>>;
    void setResponder(std::function<Replies(Packet const&)> responder);
    // Sends to every connected peer, from the serving thread.
    void send(std::vector<unsigned char> const& bytes, bool reliable);

    std::vector<Packet> received() const;
    // How many reliable (or unreliable) packets have arrived, without a copy.
    int receivedCount(bool reliable) const;
    int connects() const;
    int disconnects() const;
    // Waits (up to the time-out) until pred holds.
    bool waitFor(std::function<bool()> const& pred, int timeout_ms) const;

private:
    void serve();

    // First, so ENet outlives the host that kill() destroys.
    VskENetLibrary enet_;
    mutable std::mutex mutex_;
    std::thread thread_;
    bool stop_ = false;
    bool echo_ = false;
    std::function<Replies(Packet const&)> responder_;
    _ENetHost* host_ = nullptr;
    int port_ = 0;
    std::vector<Packet> received_;
    std::vector<std::pair<std::vector<unsigned char>, bool>> outbox_;
    int reliable_count_ = 0;
    int unreliable_count_ = 0;
    int connects_ = 0;
    int disconnects_ = 0;
};

}  // namespace vttest
