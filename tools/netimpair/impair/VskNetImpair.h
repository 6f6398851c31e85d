#pragma once
// A UDP proxy that loses and delays datagrams, each way on its own, from a
// seeded random draw: the network of a multiplayer flight on one machine,
// where the build machines have no traffic shaper. Clients send to the
// proxy's port; each client gets its own socket towards the server, so the
// server sees one peer per client. It listens on 127.0.0.1 unless another
// address is named.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>

struct VskImpairDirection {
    double loss = 0.0;       // share of datagrams dropped, 0 .. 1
    double delay_ms = 0.0;   // added to every datagram
    double jitter_ms = 0.0;  // +- this much more, evenly spread; may reorder
};

struct VskNetImpairOptions {
    std::string bind = "127.0.0.1";
    int listen_port = 0;  // 0: a free port
    std::string server = "127.0.0.1";
    int server_port = 0;
    VskImpairDirection up;    // client to server
    VskImpairDirection down;  // server to client
    unsigned seed = 1;
    // A client silent this long gives its slot (and its socket towards the
    // server) back once its datagrams have left. ENet gives a silent peer
    // up within 30 s; a client that sends again later is taken as new.
    int idle_timeout_ms = 60000;
};

class VskNetImpair {
public:
    struct Stats {
        long received = 0;
        long dropped = 0;
        long forwarded = 0;
        long held = 0;  // still waiting out their delay when the proxy stopped
        double drawn_sum_ms = 0.0;  // the delays drawn for the forwarded
        double delay_sum_ms = 0.0;  // the same as measured: drawn plus lateness
        double delay_max_ms = 0.0;
        double loss() const { return received > 0 ? static_cast<double>(dropped) / received : 0.0; }
        double meanDrawnMs() const { return forwarded > 0 ? drawn_sum_ms / forwarded : 0.0; }
        double meanDelayMs() const { return forwarded > 0 ? delay_sum_ms / forwarded : 0.0; }
    };

    static constexpr int max_clients = 64;

    explicit VskNetImpair(VskNetImpairOptions options);
    ~VskNetImpair();
    VskNetImpair(VskNetImpair const&) = delete;
    VskNetImpair& operator=(VskNetImpair const&) = delete;

    // Binds and starts forwarding; false with a message on standard error.
    bool start();
    void stop();
    int port() const { return port_; }

    Stats upstream() const;
    Stats downstream() const;
    // Two lines, "up: ..." and "down: ...": what was received, dropped,
    // forwarded and held back at the stop, the loss and the delay drawn beside the settings, and the
    // delay measured (the drawn one plus the proxy's own lateness, which
    // grows on a busy machine).
    std::string report() const;

private:
    void serve();

    VskNetImpairOptions options_;
    sockaddr_in server_{};  // resolved by start()
    int listen_fd_ = -1;
    int wake_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex stats_mutex_;
    Stats up_, down_;
};
