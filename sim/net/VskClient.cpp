/*
 * Keeps one ENet connection to a server and passes packets between its callers and the network.
 * sendData copies a packet into a queue; a processEvents pass swaps the queues out, hands them to
 * ENet, serves events and moves arrivals into a ring that popData empties. Outside the destructor,
 * the ENet host and peer are used under the service lock, held for a whole pass, while queues and
 * ring have short locks of their own. init must come before connect, which needs the host. A pass
 * that finds the status DISCONNECTED starts a new connection itself.
 */
#include "VskClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <enet/enet.h>
#include <mutex>
#include <utility>

#include "KbxLogger.h"

namespace {

// Held across ENet's start and release as well as the count, so a second user can't go on before
// the first one's initialisation has finished.
std::mutex s_enet_mutex;
int s_enet_users = 0;

using Lock = std::lock_guard<KbxMutex>;

}  // namespace

VskENetLibrary::VskENetLibrary() {
    std::lock_guard<std::mutex> lock(s_enet_mutex);
    if (s_enet_users == 0 && enet_initialize() != 0) {
        std::fputs("An error occurred while initializing ENet.\n", stderr);
        std::abort();
    }
    ++s_enet_users;
}

VskENetLibrary::~VskENetLibrary() {
    std::lock_guard<std::mutex> lock(s_enet_mutex);
    if (--s_enet_users == 0) enet_deinitialize();
}

VskClient::VskClient() = default;

// The thread is stopped and joined first because its passes use host_. The wait of up to 10000
// sleeps, about 10 s, only decides whether the finish is logged; join() follows in either case.
VskClient::~VskClient() {
    if (started_) {
        bool const was_running = isRunning();
        stop();
        if (was_running) {
            Kbx::logWarning() << "Waiting for MP client thread to exit...." << Kbx::endl;
            for (int i = 0; i < 10000; ++i) {
                if (!isRunning()) {
                    Kbx::logWarning() << "MP client finished" << Kbx::endl;
                    break;
                }
                KbxThread::usleep(1000);
            }
        }
        join();
    }
    // The host goes before the library that made it.
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
    setPeer(nullptr);
}

void VskClient::PacketList::add(unsigned char const* data, std::size_t size) {
    if (count == packets.size()) packets.emplace_back();
    KbxDataBuf& p = packets[count++];
    p.bytes_.assign(data, data + size);  // within the kept storage once grown
    p.pos_ = 0;
}

void VskClient::PacketList::clear() {
    // Swapping with an empty vector gives the storage back, which clear() would not: a buffer
    // grown for a 60000-byte packet is freed, one with a capacity of 4096 stays.
    for (std::size_t i = 0; i < count; ++i)
        if (packets[i].bytes_.capacity() > kept_buffer_capacity) std::vector<unsigned char>().swap(packets[i].bytes_);
    count = 0;
}

// have_peer_ mirrors peer_ so that calcBandwidth can ask without the service lock; change both
// through here. A non-null peer doesn't mean a live connection: after a reset the pointer still
// names the host's slot, and only the status tells the state.
void VskClient::setPeer(_ENetPeer* peer) {
    peer_ = peer;
    have_peer_ = peer != nullptr;
}

bool VskClient::init(int bandwidth_in, int bandwidth_out) {
    Lock service(service_mutex_);
    if (host_) {
        // The peer lives in the host's memory, so its pointer must be dropped with the host.
        enet_host_destroy(host_);
        setPeer(nullptr);
    }
    // The options hold bytes per second already (the launcher stores its
    // bit rates divided by 8), which is what ENet takes.
    auto const limit = [](int bytes) { return bytes > 0 ? static_cast<enet_uint32>(bytes) : 0u; };
    host_ = enet_host_create(nullptr, 1, 2, limit(bandwidth_in), limit(bandwidth_out));
    if (!host_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "An error occurred while trying to create an ENet client host");
        return false;
    }
    // ENet's defaults would take 32 MiB packets and hold as much waiting.
    host_->maximumPacketSize = max_packet_size;
    host_->maximumWaitingData = max_waiting_data;
    return true;
}

// Only begins the handshake: success shows later as a CONNECT event, which connect() or a pass
// must serve. The host name is looked up on each attempt, and a port outside 1 to 65535 fails
// before the lookup. The caller holds the service lock and has checked host_.
bool VskClient::startConnect() {
    ENetAddress address;
    if (server_port_ <= 0 || server_port_ > 65535 || enet_address_set_host(&address, server_host_.c_str()) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskClient: couldn't resolve %s:%d", server_host_.c_str(), server_port_);
        setPeer(nullptr);
        return false;
    }
    address.port = static_cast<enet_uint16>(server_port_);
    setPeer(enet_host_connect(host_, &address, 2, 0));
    // ENet puts a peer's time-outs back to its defaults on a reset, so each attempt sets them
    // anew.
    if (peer_ && (timeout_limit_ || timeout_min_ || timeout_max_))
        enet_peer_timeout(peer_, timeout_limit_, timeout_min_, timeout_max_);
    return peer_ != nullptr;
}

// A new connection takes the throttle settings; ENet only accepts them
// from a connected peer.
void VskClient::connected() {
    if (peer_ && throttle_set_)
        enet_peer_throttle_configure(peer_, throttle_interval_, throttle_acceleration_, throttle_deceleration_);
}

bool VskClient::connect(char const* host, int port, int timeout_ms) {
    Lock service(service_mutex_);
    server_host_ = host ? host : "";
    server_port_ = port;
    if (!host_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskClient: no host to connect from");
        return false;
    }
    if (!startConnect()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "No available peers for initiating an ENet connection.");
        return false;
    }
    // Served in short slices: ENet resends only from a service call that
    // wakes, and one long wait with nothing arriving would never send a
    // lost first datagram again.
    ENetEvent event;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
    int r = 0;
    for (;;) {
        // With 50 ms allowed the slices are about 20, 20 and 10 ms, and one last call with 0
        // follows once the time is up. A timeout_ms of 0 or less still gets that one call.
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        r = enet_host_service(host_, &event, static_cast<enet_uint32>(std::clamp<long long>(left, 0, 20)));
        if (r != 0 || left <= 0) break;
    }
    if (r > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Connection to %s:%d OK", server_host_.c_str(), server_port_);
        setStatus(CONNECTED);
        connected();
        return true;
    }
    if (r > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    // Frees the host's only peer slot; left half open, it would make the next startConnect fail
    // for want of a peer.
    enet_peer_reset(peer_);
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "Connection to %s:%d failed!", server_host_.c_str(), server_port_);
    return false;
}

void VskClient::disconnect() {
    Lock service(service_mutex_);
    if (!host_ || !peer_) {
        setStatus(DISCONNECTED);
        return;
    }
    // What ENet holds goes out first: right after connect the handshake's
    // last acknowledgement is still queued, and disconnecting drops it, so
    // the server would never hear of the connection it is asked to end.
    enet_host_flush(host_);
    enet_peer_disconnect(peer_, 0);
    // One deadline: packets that keep coming do not prolong the wait.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(disconnect_wait_ms);
    while (getStatus() != DISCONNECTED) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        ENetEvent event;
        if (enet_host_service(host_, &event, static_cast<enet_uint32>(left)) <= 0) break;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskClient disconnected OK");
            setStatus(DISCONNECTED);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    }
    if (getStatus() != DISCONNECTED) {
        Kbx::log.logPuts(Kbx::LOG_WARNING, "VskClient disconnect failed - force disconnect");
        // A reset drops the connection on this side only, without telling the server, and frees
        // the slot at once.
        enet_peer_reset(peer_);
        setStatus(DISCONNECTED);
    }
}

void VskClient::flush() {
    Lock service(service_mutex_);
    if (host_) enet_host_flush(host_);
}

void VskClient::sendData(KbxDataBuf const& buf, unsigned int reliable) {
    Lock lock(send_mutex_);
    (reliable == 1 ? reliable_queue_ : unreliable_queue_).add(buf.data(), static_cast<std::size_t>(buf.size()));
}

bool VskClient::popData(KbxDataBuf& buf) {
    // Most frames find nothing: no lock for them.
    if (waiting_.load(std::memory_order_acquire) == 0 || !recv_mutex_.tryLock()) return false;
    bool const have = received_count_ > 0;
    if (have) {
        // The caller's storage takes the packet's place, for the thread to
        // fill or free: nothing is freed here.
        buf.bytes_.swap(received_[received_head_].bytes_);
        // Only the bytes were swapped, so the read position is still that of the caller's previous
        // packet.
        buf.pos_ = 0;
        received_head_ = (received_head_ + 1) % received_.size();
        waiting_.store(--received_count_, std::memory_order_release);
    }
    recv_mutex_.unlock();
    return have;
}

// A true answer doesn't promise that the next popData succeeds, since that call can find the
// receive lock taken.
bool VskClient::dataWaiting() const { return waiting_.load(std::memory_order_acquire) > 0; }

// A rate is the growth of a total divided by the window's real length: 60000 bytes at its start
// and 90000 at its close 6 s later give 5000 bytes/s. Without a peer the window stays open and the
// last rates stand.
void VskClient::calcBandwidth() {
    if (!have_peer_.load()) return;
    std::int64_t const now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    double const seconds = static_cast<double>(now - bw_start_ns_) * 1e-9;
    if (seconds > 5.0) {
        int const in = bytes_in_.load(), out = bytes_out_.load();
        rate_in_ = (in - bytes_in_window_.load()) / seconds;
        rate_out_ = (out - bytes_out_window_.load()) / seconds;
        bytes_in_window_ = in;
        bytes_out_window_ = out;
        bw_start_ns_ = now;
    }
}

VskClient::ConnectionStatus VskClient::getStatus() const { return status_.load(); }

void VskClient::setStatus(ConnectionStatus status) { status_ = status; }

void VskClient::setGreeting(KbxDataBuf const& packet) {
    // Copied before the lock is taken, so a pass waiting for send_mutex_ is held up only by the
    // move.
    KbxDataBuf copy(packet.bytes());
    Lock lock(send_mutex_);
    greeting_ = std::move(copy);
}

void VskClient::setPeerTimeout(unsigned limit, unsigned minimum_ms, unsigned maximum_ms) {
    Lock service(service_mutex_);
    timeout_limit_ = limit;
    timeout_min_ = minimum_ms;
    timeout_max_ = maximum_ms;
}

void VskClient::setThrottle(unsigned interval_ms, unsigned acceleration, unsigned deceleration) {
    Lock service(service_mutex_);
    throttle_set_ = true;
    throttle_interval_ = interval_ms;
    throttle_acceleration_ = acceleration;
    throttle_deceleration_ = deceleration;
    if (peer_ && getStatus() == CONNECTED) connected();
}

void VskClient::sendPacket(KbxDataBuf const& p, bool reliable) {
    bytes_out_ += p.size();
    if (!peer_ || p.size() <= 0) return;
    // ENet copies the bytes here, as no flag tells it otherwise, so the caller's buffer may be
    // reused at once.
    ENetPacket* packet =
        enet_packet_create(p.data(), static_cast<std::size_t>(p.size()), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet keeps a packet it takes; one it refuses (not connected, too
    // large) is ours to free.
    if (packet && enet_peer_send(peer_, reliable ? 0 : 1, packet) < 0) enet_packet_destroy(packet);
}

void VskClient::sendQueued(PacketList& list, bool reliable) {
    for (std::size_t i = 0; i < list.count; ++i) sendPacket(list.packets[i], reliable);
    list.clear();
}

// The pass's packets go into the ring in one hand-over; the ring's free
// buffers (popped ones, the caller's former storage) come back in their
// place. The ring grows here, never on the frame side.
void VskClient::deliverReceived() {
    if (incoming_.count == 0) return;
    {
        Lock lock(recv_mutex_);
        // Grows to twice the need, at least 16: with 3 waiting and 20 new, a ring of 16 is
        // replaced by one of 46. The waiting packets move to the front in their order, so the head
        // starts again at 0.
        if (received_count_ + incoming_.count > received_.size()) {
            std::vector<KbxDataBuf> ring(std::max<std::size_t>(16, 2 * (received_count_ + incoming_.count)));
            for (std::size_t i = 0; i < received_count_; ++i)
                ring[i] = std::move(received_[(received_head_ + i) % received_.size()]);
            received_.swap(ring);
            received_head_ = 0;
        }
        // The next free slot is head plus count, wrapped: in a ring of 16 with head 14 and 3
        // waiting, slots 14, 15 and 0 are taken and the new packet goes to 1.
        for (std::size_t i = 0; i < incoming_.count; ++i)
            incoming_.packets[i].bytes_.swap(received_[(received_head_ + received_count_++) % received_.size()].bytes_);
        waiting_.store(received_count_, std::memory_order_release);
    }
    incoming_.clear();  // frees what a caller's buffer brought in past the kept size
}

// The time-out applies to each wait for an event, not to the pass, so steady arrivals can keep the
// service lock held for longer than timeout_ms.
void VskClient::processEvents(unsigned int timeout_ms) {
    Lock service(service_mutex_);
    if (!host_) return;
    {
        // The sent lists, cleared, go back for the frame side to fill.
        Lock lock(send_mutex_);
        if (reliable_queue_.count > 0) std::swap(reliable_queue_, reliable_sending_);
        if (unreliable_queue_.count > 0) std::swap(unreliable_queue_, unreliable_sending_);
        // The greeting opens the session again before anything else.
        if (greeting_due_ && greeting_.size() > 0) sendPacket(greeting_, true);
        greeting_due_ = false;
    }
    // While the connection is down ENet refuses these packets and sendPacket frees them; they are
    // not kept for the next connection.
    sendQueued(reliable_sending_, true);
    sendQueued(unreliable_sending_, false);

    // This also follows a deliberate disconnect(), so a caller who wants to stay disconnected must
    // run no further pass.
    if (getStatus() == DISCONNECTED) {
        Kbx::log.logPuts(Kbx::LOG_WARNING, "VskClient reconnecting...");
        if (!startConnect()) {
            Kbx::log.logPuts(Kbx::LOG_ERROR,
                             "VskClient: reconnect: No available peers for initiating an ENet connection.");
            return;
        }
        // Keeps later passes from starting a second attempt while this one is open. If it fails,
        // ENet reports a DISCONNECT event, the status falls back and the next pass tries again.
        setStatus(CONNECTING);
    }

    ENetEvent event;
    int events = 0;
    while (enet_host_service(host_, &event, timeout_ms) > 0) {
        if (++events > max_events_per_pass) {
            Kbx::log.logPuts(Kbx::LOG_WARNING,
                             "VskClient: Infinite event handler loop. Breaking and dropping remaining packets!");
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            break;
        }
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            std::fprintf(stderr, "Connected to %x:%u.\n", event.peer->address.host, event.peer->address.port);
            connected();
            if (getStatus() == CONNECTING) {
                Kbx::log.logPuts(Kbx::LOG_INFO, "VskClient: reconnect OK");
                setStatus(CONNECTED);
                greeting_due_ = true;  // sent first by the next pass
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            Kbx::log.logPuts(Kbx::LOG_ERROR, "VskClient: Peer disconnected unexpectedly!");
            enet_peer_reset(event.peer);
            setStatus(DISCONNECTED);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (event.packet->dataLength == 0) {
                Kbx::log.logPuts(Kbx::LOG_WARNING, "VskClient: Empty packet!");
            } else {
                incoming_.add(event.packet->data, event.packet->dataLength);
                bytes_in_ += static_cast<int>(event.packet->dataLength);
            }
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
    deliverReceived();
}

// The pause lies outside the service lock, which gives other callers their chance to take it.
void VskClient::run() {
    setRunning(true);
    while (!isDone()) {
        processEvents(0);
        KbxThread::usleep(pass_pause_us);
    }
    setRunning(false);
}

// Takes effect when run() next tests done_, after the present pass and its pause. Nothing sets
// done_ back to false, so the loop of a stopped client would end at once if run again.
void VskClient::stop() {
    Lock service(service_mutex_);
    done_ = true;
}

bool VskClient::isDone() const {
    Lock service(service_mutex_);
    return done_;
}

bool VskClient::isRunning() const {
    Lock service(service_mutex_);
    return running_;
}

void VskClient::setRunning(bool running) {
    Lock service(service_mutex_);
    running_ = running;
}

bool VskClient::bandwidthLimits(std::uint32_t& in, std::uint32_t& out) const {
    Lock service(service_mutex_);
    if (!host_) return false;
    in = host_->incomingBandwidth;
    out = host_->outgoingBandwidth;
    return true;
}

bool VskClient::peerStatistics(std::uint32_t& rtt_ms, std::uint32_t& loss) const {
    Lock service(service_mutex_);
    if (!peer_) return false;
    rtt_ms = peer_->roundTripTime;
    loss = peer_->packetLoss;
    return true;
}
