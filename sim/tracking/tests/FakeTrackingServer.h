#pragma once
// A tracking server of our own on 127.0.0.1 for the client's tests. It
// serves one connection at a time, records each raw request and answers as
// the handler says: a whole reply, silence, a reply trickled byte by byte,
// a body cut short, or a reply after which the connection stays open.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KbxSocket.h"

class FakeTrackingServer {
public:
    struct Reply {
        enum Kind { Answer, Silent, Trickle, Cut, KeepOpen };
        Kind kind = Answer;
        std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        std::string body;
        std::size_t cut_at = 0;  // Cut: bytes of the body sent before closing
        int trickle_ms = 1000;   // Trickle: pause after each byte
    };
    using Handler = std::function<Reply(std::string const& target)>;

    explicit FakeTrackingServer(Handler handler);
    ~FakeTrackingServer();
    FakeTrackingServer(FakeTrackingServer const&) = delete;
    FakeTrackingServer& operator=(FakeTrackingServer const&) = delete;

    int port() const { return port_; }
    std::vector<std::string> requests() const;
    std::vector<std::string> targets() const;
    // Waits (at most timeoutMs) until n requests have come.
    bool waitForRequests(std::size_t n, int timeoutMs) const;

    // Runs f under the lock the handler is called with: for tests that
    // change what the handler answers while the server runs.
    template <class F>
    void update(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        f();
    }

    // The target of a raw "GET <target> HTTP/1.0" request.
    static std::string targetOf(std::string const& request);
    // The value of a query key of a target, as sent.
    static std::string queryValue(std::string const& target, std::string const& key);

private:
    void serve();
    void answer(KbxSocket& conn, std::string const& request);
    // Sleeps in slices; false once the server is stopping.
    bool pause(int ms) const;

    Handler handler_;
    std::unique_ptr<KbxSocketServer> listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
