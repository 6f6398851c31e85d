#include "EnetTestServer.h"

#include <enet/enet.h>

namespace vttest {

namespace {

void sendTo(ENetPeer* peer, int channel, std::vector<unsigned char> const& bytes, bool reliable) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), p) < 0) enet_packet_destroy(p);
}

}  // namespace

EnetTestServer::EnetTestServer() = default;

EnetTestServer::~EnetTestServer() { kill(); }

int EnetTestServer::start(int port) {
    kill();
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    ENetHost* host = enet_host_create(&address, 32, 2, 0, 0);
    if (!host) return 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        host_ = host;
        port_ = host->address.port;
        stop_ = false;
    }
    thread_ = std::thread([this] { serve(); });
    return port_;
}

void EnetTestServer::kill() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
}

void EnetTestServer::setEcho(bool echo) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = echo;
}

void EnetTestServer::setResponder(std::function<Replies(Packet const&)> responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void EnetTestServer::send(std::vector<unsigned char> const& bytes, bool reliable) {
    std::lock_guard<std::mutex> lock(mutex_);
    outbox_.emplace_back(bytes, reliable);
}

std::vector<EnetTestServer::Packet> EnetTestServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int EnetTestServer::receivedCount(bool reliable) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reliable ? reliable_count_ : unreliable_count_;
}

int EnetTestServer::connects() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
}

int EnetTestServer::disconnects() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnects_;
}

bool EnetTestServer::waitFor(std::function<bool()> const& pred, int timeout_ms) const {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void EnetTestServer::serve() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        for (auto const& [bytes, reliable] : outbox_) {
            for (std::size_t i = 0; i < host_->peerCount; ++i) {
                ENetPeer* peer = &host_->peers[i];
                if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
                sendTo(peer, reliable ? 0 : 1, bytes, reliable);
            }
        }
        outbox_.clear();
        ENetEvent event;
        int r = enet_host_service(host_, &event, 0);
        if (r <= 0) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: ++connects_; break;
        case ENET_EVENT_TYPE_DISCONNECT: ++disconnects_; break;
        case ENET_EVENT_TYPE_RECEIVE: {
            Packet p;
            p.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            p.channel = event.channelID;
            p.reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
            p.arrived = std::chrono::steady_clock::now();
            if (echo_) {
                sendTo(event.peer, event.channelID, p.bytes, p.reliable);
                // Each echo in a datagram of its own: a lost datagram takes
                // one packet, as it would at the client's pace.
                enet_host_flush(host_);
            }
            if (responder_) {
                for (auto const& [bytes, reliable] : responder_(p)) sendTo(event.peer, reliable ? 0 : 1, bytes, reliable);
            }
            ++(p.reliable ? reliable_count_ : unreliable_count_);
            received_.push_back(std::move(p));
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
}

}  // namespace vttest
