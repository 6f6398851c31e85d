#pragma once
// The one connection of a simulator, or of the launcher's login, to the
// multiplayer server, over ENet with two channels (0 reliable, 1
// unreliable). Callers queue packets and pick up received ones; the network
// work happens in processEvents: every 5 ms on the client's own thread in
// the simulator, or called in a loop by the launcher, which never starts the
// thread. A lost connection is taken up again by itself.
//
// Frame-side calls never wait for the network and, once the buffers have
// grown to the traffic, neither allocate nor free: packet buffers go round
// between the frame side and the thread, which alone releases storage.
// sendData waits only for the queue hand-over, popData tries its lock,
// dataWaiting, calcBandwidth and getStatus take none. Lock order: the
// service lock first, then at most one of the send and receive locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KbxDataBuf.h"
#include "KbxMutex.h"
#include "KbxThread.h"

struct _ENetHost;
struct _ENetPeer;

// ENet's library initialisation, counted: the first user initialises it,
// the last one releases it (the launcher makes a client per exchange, the
// server and the tests their own hosts beside).
class VskENetLibrary {
public:
    VskENetLibrary();
    ~VskENetLibrary();
    VskENetLibrary(VskENetLibrary const&) = delete;
    VskENetLibrary& operator=(VskENetLibrary const&) = delete;
};

class VskClient : public KbxThread {
public:
    enum ConnectionStatus { DISCONNECTED = 0, CONNECTING = 1, CONNECTED = 2 };

    static constexpr std::size_t max_packet_size = 64 * 1024;     // received and sent
    static constexpr std::size_t max_waiting_data = 1024 * 1024;  // ENet's buffer for one peer
    static constexpr int max_events_per_pass = 100000;
    static constexpr int disconnect_wait_ms = 3000;   // one deadline for the whole wait
    static constexpr unsigned long pass_pause_us = 5000;
    // Buffers that grew past this are released by the thread, not kept for
    // the next packet.
    static constexpr std::size_t kept_buffer_capacity = 4096;

    VskClient();
    ~VskClient() override;

    // Creates the host for one peer with the given bandwidths in bytes per
    // second, as the options hold them (0: no limit). False, with a log
    // line, when ENet refuses.
    bool init(int bandwidth_in, int bandwidth_out);
    // Blocking first connection with a time-out in ms; host and port are kept
    // for reconnecting. Status 2 on success; on failure it stays 0.
    bool connect(char const* host, int port, int timeout_ms);
    // Orderly disconnection; gives up after 3 s and resets the connection.
    void disconnect();
    // Sends what ENet already holds, without servicing events.
    void flush();

    // Queues a copy: reliable (channel 0) when reliable is 1, otherwise
    // unreliable (channel 1). The copy goes into a buffer sent before.
    void sendData(KbxDataBuf const& buf, unsigned int reliable);
    // Moves the oldest received packet (read position 0) into buf, whose
    // former storage goes back to the thread for a later packet. False, buf
    // untouched, when there is none or the queue is busy this instant.
    bool popData(KbxDataBuf& buf);
    bool dataWaiting() const;
    // Closes the rate window when more than 5 s have passed; once a frame,
    // from one thread at a time.
    void calcBandwidth();

    ConnectionStatus getStatus() const;
    void setStatus(ConnectionStatus status);

    // The packet that opens a session on the server (the simulator's
    // CONNECT): queued first after every reconnect, so the server takes the
    // player's slot back by identity. An empty buffer sends none.
    void setGreeting(KbxDataBuf const& packet);

    // ENet's time-outs of the server's peer in ms (limit, minimum, maximum),
    // for every connection attempt from now on; 0 keeps ENet's default.
    void setPeerTimeout(unsigned limit, unsigned minimum_ms, unsigned maximum_ms);
    // ENet's packet throttle of the connection (interval ms, acceleration,
    // deceleration), set on both ends once connected. ENet sends fewer
    // unreliable packets while round trips grow; a deceleration of 0 keeps
    // sending all of them. Not called: ENet's defaults.
    void setThrottle(unsigned interval_ms, unsigned acceleration, unsigned deceleration);

    // One pass: queued packets handed to ENet, a reconnect started when the
    // connection is lost, events served with the given time-out.
    void processEvents(unsigned int timeout_ms);
    void run() override;
    void stop();
    bool isDone() const;
    bool isRunning() const;
    void setRunning(bool running);

    // Rates of the last closed window (bytes/s) and the totals at its close,
    // as the HUD shows them; totals since the start.
    double rateIn() const { return rate_in_.load(); }
    double rateOut() const { return rate_out_.load(); }
    int bytesInAtWindow() const { return bytes_in_window_.load(); }
    int bytesOutAtWindow() const { return bytes_out_window_.load(); }
    int bytesIn() const { return bytes_in_.load(); }
    int bytesOut() const { return bytes_out_.load(); }
    // The host's limits as ENet holds them, bytes/s; false before init.
    bool bandwidthLimits(std::uint32_t& in, std::uint32_t& out) const;
    // ENet's round-trip time (ms) and packet loss (of 65536) of the server's
    // peer; false without a peer. Waits for the end of a pass.
    bool peerStatistics(std::uint32_t& rtt_ms, std::uint32_t& loss) const;

private:
    // Packets in buffers that keep their storage: the first count are in
    // use, the rest wait for reuse.
    struct PacketList {
        std::vector<KbxDataBuf> packets;
        std::size_t count = 0;
        void add(unsigned char const* data, std::size_t size);
        // Forgets the packets; buffers grown past the kept capacity are freed.
        void clear();
    };

    bool startConnect();
    void setPeer(_ENetPeer* peer);
    void connected();
    void sendPacket(KbxDataBuf const& p, bool reliable);
    void sendQueued(PacketList& list, bool reliable);
    void deliverReceived();

    mutable KbxMutex send_mutex_{KbxMutex::RECURSIVE};
    mutable KbxMutex recv_mutex_{KbxMutex::RECURSIVE};
    mutable KbxMutex service_mutex_{KbxMutex::RECURSIVE};
    std::atomic<ConnectionStatus> status_{DISCONNECTED};
    bool done_ = false;
    bool running_ = false;
    std::string server_host_;
    int server_port_ = 0;
    std::atomic<bool> have_peer_{false};
    // Start of the rate window, steady clock in ns; 0: the first call closes
    // a window at once.
    std::int64_t bw_start_ns_ = 0;
    std::atomic<double> rate_in_{0.0};
    std::atomic<double> rate_out_{0.0};
    std::atomic<int> bytes_in_{0};
    std::atomic<int> bytes_out_{0};
    std::atomic<int> bytes_in_window_{0};
    std::atomic<int> bytes_out_window_{0};
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    // Filled by sendData under the send lock; the thread swaps each with its
    // sent list of the same kind, buffers and all.
    PacketList reliable_queue_, unreliable_queue_;
    PacketList reliable_sending_, unreliable_sending_;  // under the service lock
    // Packets received in a pass (service lock), handed over at its end into
    // the ring popData reads (receive lock) in exchange for popped buffers.
    PacketList incoming_;
    std::vector<KbxDataBuf> received_;
    std::size_t received_head_ = 0, received_count_ = 0;
    // received_count_, read without the lock.
    std::atomic<std::size_t> waiting_{0};
    KbxDataBuf greeting_;  // under the send lock
    bool greeting_due_ = false;  // under the service lock
    unsigned timeout_limit_ = 0, timeout_min_ = 0, timeout_max_ = 0;  // under the service lock
    bool throttle_set_ = false;
    unsigned throttle_interval_ = 0, throttle_acceleration_ = 0, throttle_deceleration_ = 0;
    VskENetLibrary enet_;  // released after the host is destroyed
};
