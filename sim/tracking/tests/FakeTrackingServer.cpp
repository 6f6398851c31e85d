/*
 * Plays a scriptable HTTP server for tests: one background thread accepts a connection, records
 * its request, asks the handler for a reply and plays it out before accepting the next. The test's
 * threads read the recorded requests under the mutex that also guards the handler call. Idle waits
 * run in short slices that recheck the stop flag, which lets the destructor join the thread.
 */
#include "FakeTrackingServer.h"

#include <chrono>

namespace {

// Large bodies may take more than one send.
void sendAll(KbxSocket& conn, std::string const& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // A send may take fewer bytes than offered, so the next slice starts after the n bytes
        // taken; slices are capped at 1 MiB.
        int const n = conn.sendBytes(data.substr(done, 1 << 20));
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

FakeTrackingServer::FakeTrackingServer(Handler handler)
    : handler_(std::move(handler)), listener_(std::make_unique<KbxSocketServer>(0, 8, KbxSocket::NonBlocking)) {
    port_ = listener_->port();
    // Started last, since serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
}

FakeTrackingServer::~FakeTrackingServer() {
    stopping_ = true;
    thread_.join();
}

std::vector<std::string> FakeTrackingServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeTrackingServer::targets() const {
    std::vector<std::string> out;
    for (std::string const& r : requests()) out.push_back(targetOf(r));
    return out;
}

bool FakeTrackingServer::waitForRequests(std::size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

std::string FakeTrackingServer::targetOf(std::string const& request) {
    std::size_t const from = request.find(' ');
    // With no space at all, from + 1 wraps to 0, which is harmless because both results are
    // checked next.
    std::size_t const to = request.find(' ', from + 1);
    if (from == std::string::npos || to == std::string::npos) return {};
    return request.substr(from + 1, to - from - 1);
}

std::string FakeTrackingServer::queryValue(std::string const& target, std::string const& key) {
    std::size_t const q = target.find('?');
    if (q == std::string::npos) return {};
    // The added separators let the first and last pairs match like the others, and keep "name"
    // from matching inside "username". For "/p?a=1&b=22" and key b, at is 4, from is 7 and the
    // value is "22".
    std::string const query = "&" + target.substr(q + 1) + "&";
    std::size_t const at = query.find("&" + key + "=");
    if (at == std::string::npos) return {};
    std::size_t const from = at + key.size() + 2;
    return query.substr(from, query.find('&', from) - from);
}

bool FakeTrackingServer::pause(int ms) const {
    auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stopping_;
}

void FakeTrackingServer::serve() {
    while (!stopping_) {
        if (listener_->waitForData(20) <= 0) continue;
        std::unique_ptr<KbxSocket> conn(listener_->accept());
        if (!conn) continue;
        // The request: lines up to the empty one, read without ever
        // blocking past a stop.
        std::string request;
        while (!stopping_ && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int const w = conn->waitForData(20);
            if (w < 0) break;
            if (w == 0) continue;
            std::string const line = conn->receiveLine();
            if (line.empty()) break;
            request += line;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before answering, so a waiter may wake before the reply is sent.
            requests_.push_back(request);
        }
        changed_.notify_all();
        answer(*conn, request);
    }
}

void FakeTrackingServer::answer(KbxSocket& conn, std::string const& request) {
    Reply reply;
    {
        // The handler must not call requests() or update(), which would lock this mutex again. It
        // is released before sending, so a long reply doesn't block the tests.
        std::lock_guard<std::mutex> lock(mutex_);
        reply = handler_(targetOf(request));
    }
    std::string const all = reply.header + reply.body;
    switch (reply.kind) {
    case Reply::Answer:
        sendAll(conn, all);
        break;
    case Reply::Silent:
        // Holds the connection open until shutdown, so no later connection is served.
        while (pause(20)) {
        }
        break;
    case Reply::Trickle:
        for (char c : all) {
            if (conn.sendBytes(std::string(1, c)) != 1 || !pause(reply.trickle_ms)) break;
        }
        while (pause(20)) {
        }
        break;
    case Reply::Cut:
        sendAll(conn, reply.header + reply.body.substr(0, reply.cut_at));
        break;
    case Reply::KeepOpen:
        sendAll(conn, all);
        while (pause(20)) {
        }
        break;
    }
}
