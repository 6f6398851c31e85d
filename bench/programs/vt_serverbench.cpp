// The multiplayer server's costs, measured on the real clock:
//   start   time from start-up to the open port on a scenery (best of 3);
//   empty   processor share of an empty server's loop over 10 s;
//   idle32  processor time of the loop with 32 connected idle players over
//           10 s, against a bare ENet host serving the same 32 peers for
//           the same time in the same run;
//   relay   32 players each sending a state ten times a second, relayed
//           by the server and, in the same run, by a bare ENet relay (one
//           event a service call, the same fan-out): processor share, the
//           time from a player's send to a peer's receipt (99th
//           percentile) and the server's resident memory over the run.
// Usage: vt_serverbench <scenery-dir> [seconds] [relay-seconds]
// Processor times are the serving thread's own (CLOCK_THREAD_CPUTIME_ID).

#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KbxLogger.h"
#include "VskNetMessages.h"
#include "TzxTerrainGroup.h"
#include "VskServer.h"

namespace {

// Runs the server, its bare ENet counterparts and the clients in one process over the loopback
// address. The main thread steps whichever host is being measured, so its thread clock leaves out
// the clients, which live on a thread of their own inside Players or Fleet. main goes through the
// stages in order: timed starts, an empty loop, idle Players, then a sending Fleet, the last two
// first against the server and then against a bare host. The client stages wait for the clients to
// be up, let the traffic settle and only then read the clocks.
double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Scratch data directory. main must set it before the first initServer, which builds the -datadir
// argument from it.
std::string tmpDir;

bool writeText(std::string const& path, std::string const& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text.c_str(), f);
    // fputs may leave the text in the buffer, so a failed write can show up only when fclose
    // flushes it.
    return std::fclose(f) == 0;
}

bool initServer(VskServer& s) {
    s.setBindHost("127.0.0.1");
    std::string const data = "-datadir=" + tmpDir;
    // Every player comes from 127.0.0.1.
    char const* argv[] = {"vtserver", data.c_str(), "-stn=bench.stn", "-per_address=64"};
    return s.init(4, argv);
}

// 32 client hosts with one peer each, served every 5 ms on their own
// thread as the simulator's client thread serves its host.
class Players {
public:
    bool connect(int port, bool login) {
        for (int i = 0; i < 32; ++i) {
            // A null address makes a client host that accepts no incoming connections; it has one
            // peer, two channels and no bandwidth limits.
            ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
            if (!h) return false;
            ENetAddress a;
            enet_address_set_host(&a, "127.0.0.1");
            a.port = static_cast<enet_uint16>(port);
            hosts_.push_back(h);
            peers_.push_back(enet_host_connect(h, &a, 2, 0));
        }
        login_ = login;
        stop_ = false;
        // Started last: serve() sizes its table from hosts_ and walks both vectors without a lock,
        // so they must be complete by now and stay unchanged until close() has joined the thread.
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    void close() {
        stop_ = true;
        // The thread has to be gone before the hosts are destroyed, as it may be in the middle of
        // servicing one.
        if (thread_.joinable()) thread_.join();
        for (ENetHost* h : hosts_) enet_host_destroy(h);
        hosts_.clear();
        peers_.clear();
        connected_ = 0;
    }
    int connected() const { return connected_; }

private:
    void serve() {
        std::vector<bool> up(hosts_.size(), false);
        while (!stop_) {
            for (std::size_t i = 0; i < hosts_.size(); ++i) {
                ENetEvent e;
                // A timeout of 0 never blocks, so one quiet host does not hold up the other 31;
                // the loop drains what has arrived and the sleep below sets the pace.
                while (enet_host_service(hosts_[i], &e, 0) > 0) {
                    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                    // up[i] lets each host count, and log in, once at most, so connected_ cannot
                    // pass 32.
                    if (e.type == ENET_EVENT_TYPE_CONNECT && !up[i]) {
                        up[i] = true;
                        ++connected_;
                        if (login_) {
                            KbxDataBuf b;
                            VskNet::Login{VskNet::VT_PROTOCOL_MAJ, VskNet::VT_PROTOCOL_MIN,
                                          0x1000u + static_cast<unsigned>(i), "Bench", "bot" + std::to_string(i)}
                                .build(b);
                            enet_peer_send(peers_[i], 0,
                                           enet_packet_create(b.data(), static_cast<std::size_t>(b.size()),
                                                              ENET_PACKET_FLAG_RELIABLE));
                        }
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::vector<ENetHost*> hosts_;
    std::vector<ENetPeer*> peers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connected_{0};
    bool login_ = false;
};

long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The number starts after the six characters of the label; atol skips the blanks before it and
    // stops at the unit. Without such a line the result is 0.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The 32-bit count wraps about every 71.6 minutes. Only differences are used, and unsigned
// subtraction gives the right one across a wrap as long as the interval is shorter than that.
std::uint32_t nowUs() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Times in 0.1-ms bins up to 2 s (the last bin takes the rest): a fixed
// size, so the measuring adds nothing to the resident memory it watches.
class Histogram {
public:
    void add(double ms) {
        // 1.23 ms becomes 12.3 and lands in bin 12. Clamping before the cast keeps negative times
        // in bin 0 and puts everything from 1999.9 ms up into bin 19999.
        auto const k = static_cast<std::size_t>(std::clamp(ms * 10.0, 0.0, static_cast<double>(bins_.size() - 1)));
        ++bins_[k];
        ++count_;
    }
    double percentile(double p) const {
        if (count_ == 0) return 0.0;
        // The rank to reach, rounded up: with 150 samples and p = 0.99, 148.5 becomes the 149th
        // smallest.
        auto const want = static_cast<long>(std::ceil(p * static_cast<double>(count_)));
        long seen = 0;
        // Returns the upper edge of the bin where the running total reaches the rank, so the
        // answer errs high by at most 0.1 ms: a hit in bin 12 reports 1.3 ms. In the last bin it
        // reports 2000 ms however long the sample took.
        for (std::size_t k = 0; k < bins_.size(); ++k)
            if ((seen += bins_[k]) >= want) return (static_cast<double>(k) + 1.0) / 10.0;
        return static_cast<double>(bins_.size()) / 10.0;
    }
    long count() const { return count_; }
    void clear() {
        bins_.fill(0);
        count_ = 0;
    }

private:
    std::array<long, 20000> bins_{};
    long count_ = 0;
};

// 32 players on one thread, served every millisecond. Joined to the
// server (login, then connect) or straight to a bare relay, each sends a
// 61-byte state every 100 ms with its send time in the attitude fields
// (any value is a valid angle there), so a receiver knows how long the
// relay took.
class Fleet {
public:
    Fleet(double lat, double lon) : lat_(lat), lon_(lon) {}

    bool start(int port, bool join) {
        for (int i = 0; i < 32; ++i) {
            ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
            if (!h) return false;
            ENetAddress a;
            enet_address_set_host(&a, "127.0.0.1");
            a.port = static_cast<enet_uint16>(port);
            hosts_.push_back(h);
            peers_.push_back(enet_host_connect(h, &a, 2, 0));
        }
        // -1 marks a player that has not joined yet; serve() sends no states for it.
        ids_.assign(32, -1);
        join_ = join;
        stop_ = false;
        // From here until stop() the hosts, the ids and the histogram belong to the serving
        // thread; main talks to it only through the atomic flags and the ready count.
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    // Ends the thread first, then frees the hosts and resets the flags, so that the next start()
    // begins silent. The latencies and the sent count survive for main to read; clear() drops them
    // before the fleet is used again.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (ENetHost* h : hosts_) enet_host_destroy(h);
        hosts_.clear();
        peers_.clear();
        ready_ = 0;
        sending_ = false;
        measuring_ = false;
    }
    int ready() const { return ready_; }
    void send(bool on) { sending_ = on; }
    void measure(bool on) { measuring_ = on; }
    // After stop: the send-to-receipt times and the counts.
    Histogram const& latencies() const { return latencies_; }
    long sent() const { return sent_; }
    long received() const { return latencies_.count(); }
    void clear() {
        latencies_.clear();
        sent_ = 0;
    }

private:
    void sendTo(std::size_t i, VskNet::Message const& m) {
        KbxDataBuf b;
        VskNet::build(m, b);
        enet_peer_send(peers_[i], 0,
                       enet_packet_create(b.data(), static_cast<std::size_t>(b.size()), ENET_PACKET_FLAG_RELIABLE));
    }

    void serve() {
        std::vector<double> next(hosts_.size());
        // Spreads the players over one 100 ms period, 3.125 ms apart, so their states do not
        // arrive as one burst: player 16 starts 50 ms after player 0.
        for (std::size_t i = 0; i < next.size(); ++i) next[i] = wall() + 0.1 * static_cast<double>(i) / 32.0;
        double t = 43200.0;
        while (!stop_) {
            for (std::size_t i = 0; i < hosts_.size(); ++i) {
                ENetEvent e;
                while (enet_host_service(hosts_[i], &e, 0) > 0) {
                    if (e.type == ENET_EVENT_TYPE_CONNECT) {
                        if (!join_) {
                            // A bare relay has no login, so the player's index serves as its id
                            // and it is ready as soon as it is connected.
                            ids_[i] = static_cast<int>(i);
                            ++ready_;
                        } else {
                            sendTo(i, VskNet::Login{VskNet::VT_PROTOCOL_MAJ, VskNet::VT_PROTOCOL_MIN,
                                                    0x2000u + static_cast<unsigned>(i), "Bench",
                                                    "relay" + std::to_string(i)});
                        }
                    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                        received(i, e.packet);
                        enet_packet_destroy(e.packet);
                    }
                }
                if (sending_ && ids_[i] >= 0 && wall() >= next[i]) {
                    // Advancing from the due time and not from the current time keeps the average
                    // at ten a second although the loop only looks about once a millisecond. Time
                    // spent waiting with sending off is made up afterwards, one state per player
                    // and pass: a 1 s wait leaves about ten extra states each, which the settling
                    // time in main absorbs.
                    next[i] += 0.1;
                    VskNet::AircraftUpdate u;
                    u.player_id = static_cast<std::uint8_t>(ids_[i]);
                    u.state.time_ = t;
                    // Places the players on a grid of 8 by 4 around the given point; player 13
                    // gets 5 steps of latitude and 1 of longitude, that is +0.0025 and +0.0005
                    // degrees.
                    u.state.latitude_ = lat_ + 0.0005 * static_cast<double>(i % 8);
                    u.state.longitude_ = lon_ + 0.0005 * static_cast<double>(i / 8);
                    u.state.altitude_ = 1500.0;
                    KbxDataBuf b;
                    u.build(b);
                    // Taken as late as possible, after the message is built, so that building it
                    // does not count as relay time.
                    std::uint32_t const stamp = nowUs();
                    // Overwrites four bytes of the finished message. The offset must match the one
                    // received() reads from, and both lie well inside the 61 bytes.
                    std::memcpy(b.bytes_.data() + 18, &stamp, 4);
                    // Flag 0 sends unreliably but in sequence, so a lost or overtaken state is
                    // dropped, not sent again. Channel 1 keeps the states apart from the reliable
                    // login messages on channel 0.
                    enet_peer_send(peers_[i], 1, enet_packet_create(b.data(), static_cast<std::size_t>(b.size()), 0));
                    if (measuring_) ++sent_;
                }
            }
            // The simulated time in the states moves 1 ms a pass; the latency does not depend on
            // it.
            t += 0.001;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Handles one packet for player i. States are timed and go no further; other messages matter
    // only when joining a server, where ServerInfo is answered with Connect and ConnectOk makes
    // the player ready. Packets that cannot be read are ignored, and the caller destroys the
    // packet in each case.
    void received(std::size_t i, ENetPacket const* p) {
        if (p->dataLength == 0) return;
        unsigned char const op = p->data[0];
        // The length check also guarantees that the four stamp bytes at offset 18 are there.
        if (op == VskNet::AIRCRAFT_UPDATE && p->dataLength == 61) {
            if (!measuring_) return;
            std::uint32_t stamp = 0;
            std::memcpy(&stamp, p->data + 18, 4);
            // Sender and receiver share a thread and a clock, so the difference needs no
            // correction. It includes the wait until this loop next services the receiving host,
            // which is the same for the server and the bare relay.
            latencies_.add((nowUs() - stamp) / 1000.0);
            return;
        }
        if (!join_) return;
        KbxDataBuf const b(p->data, static_cast<int>(p->dataLength));
        VskNet::Message m;
        if (!VskNet::read(b, m)) return;
        if (auto const* info = std::get_if<VskNet::ServerInfo>(&m)) {
            VskNet::Connect c;
            c.machine_id = 0x2000u + static_cast<unsigned>(i);
            c.player_id = info->player_id;
            c.aircraft_id = "ls4";
            // Held back until ConnectOk: setting ids_ here would let the player send states before
            // the server has accepted it.
            pending_id_[i] = info->player_id;
            sendTo(i, c);
        } else if (std::holds_alternative<VskNet::ConnectOk>(m)) {
            ids_[i] = pending_id_[i];
            ++ready_;
        }
    }

    double lat_, lon_;
    std::vector<ENetHost*> hosts_;
    std::vector<ENetPeer*> peers_;
    std::vector<int> ids_;
    int pending_id_[32] = {};
    std::thread thread_;
    // Written by main and read by the serving thread. Sending and measuring are separate so that
    // traffic can run for a while before it is counted.
    std::atomic<bool> stop_{false}, sending_{false}, measuring_{false};
    std::atomic<int> ready_{0};
    bool join_ = false;
    Histogram latencies_;
    // Not atomic: the serving thread counts it up, so main reads it only after stop() has joined
    // that thread.
    long sent_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vt_serverbench <scenery-dir> [seconds]\n");
        return 2;
    }
    // The situation lives in a scratch data directory: a relative scenery
    // path would be read from there.
    std::string const scenery = std::filesystem::absolute(argv[1]).string();
    // At least one second, also for text that is not a number, which atof turns into 0; the loops
    // and divisions below rely on a positive time.
    double const seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    double const relay_seconds = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 30.0;
    char tmpl[] = "/tmp/vtserverbench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    tmpDir = tmpl;
    std::string const servers = tmpDir + "/servers";
    std::system(("mkdir -p " + servers).c_str());
    // Port 0 leaves the choice of port open, so the clients ask for the real one through port().
    if (!writeText(servers + "/bench.stn", "terrainId = " + scenery + "\nmp_server_port = 0\n")) return 1;
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);

    // Start to open port.
    double best = 1e9, first = 0.0;
    for (int i = 0; i < 3; ++i) {
        double const t0 = wall();
        VskServer s;
        if (!initServer(s)) {
            std::fprintf(stderr, "server start failed on %s\n", scenery.c_str());
            return 1;
        }
        // The server is destroyed at the end of the pass, after the clock has been read, so
        // shutting down is not part of the figure. The first start is also reported by itself,
        // since later ones can find the scenery files in the system's cache.
        best = std::min(best, wall() - t0);
        if (i == 0) first = wall() - t0;
    }
    std::printf("  start to open port: %.3f s first, %.3f s best of 3 (aim: at most 2 s)\n", first, best);

    // The empty server.
    VskServer s;
    if (!initServer(s)) return 1;
    s.startLoop();
    double c0 = threadCpu(), w0 = wall();
    while (wall() - w0 < seconds) s.loopStep(100);
    // Processor time over wall time: 0.05 s of work in 10 s is 0.5 %.
    double const empty = (threadCpu() - c0) / (wall() - w0) * 100.0;
    std::printf("  empty server: %.3f %% of a core over %.0f s (aim: at most 0.5 %%)\n", empty, seconds);

    // 32 idle players: the server, then a bare host on the same peers.
    Players players;
    players.connect(s.port(), true);
    // The server must be stepped while waiting, as the logins are handled in its loop. After 10 s
    // the run goes on with whoever is there, and the printed count shows how many that is.
    for (double t = wall(); wall() - t < 10.0 && s.getNumActivePlayers() < 32;) s.loopStep(10);
    int const active = s.getNumActivePlayers();
    // One more second untimed, so that the work of logging in does not count as idle cost.
    for (double t = wall(); wall() - t < 1.0;) s.loopStep(100);
    c0 = threadCpu(), w0 = wall();
    while (wall() - w0 < seconds) s.loopStep(100);
    double const server_cpu = threadCpu() - c0, server_wall = wall() - w0;
    players.close();

    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    // ENet asks the system for a free port and stores it in the host's own address, from which it
    // is passed on to the clients; a itself keeps port 0 and can be used again for the relay.
    a.port = 0;
    ENetHost* bare = enet_host_create(&a, 32, 2, 0, 0);
    if (!bare) return 1;
    players.connect(bare->address.port, false);
    ENetEvent e;
    // The event is looked at only when the call returned more than 0; otherwise it holds nothing
    // to go by. A received packet belongs to the caller, who has to destroy it.
    for (double t = wall(); wall() - t < 10.0 && players.connected() < 32;)
        if (enet_host_service(bare, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    int const bare_connected = players.connected();
    for (double t = wall(); wall() - t < 1.0;)
        if (enet_host_service(bare, &e, 100) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    c0 = threadCpu(), w0 = wall();
    while (wall() - w0 < seconds)
        if (enet_host_service(bare, &e, 100) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    double const bare_cpu = threadCpu() - c0, bare_wall = wall() - w0;
    players.close();
    enet_host_destroy(bare);

    std::printf(
        "  32 idle players (%d logged in): server loop %.1f ms CPU in %.1f s, bare ENet host (%d peers) "
        "%.1f ms in %.1f s, ratio %.2f (aim: at most 2)\n",
        active, server_cpu * 1000, server_wall, bare_connected, bare_cpu * 1000, bare_wall,
        bare_cpu > 0 ? server_cpu / bare_cpu : 0.0);

    // 32 players at 10 Hz: the server (a fresh one, with room for 32
    // players from one address), then the bare relay, same players.
    VskServer r;
    if (!initServer(r)) return 1;
    r.startLoop();
    // The middle of the terrain, so that the grid of players lies over the scenery.
    double const lat = 0.5 * (r.terrain_->lat_min_ + r.terrain_->lat_max_);
    double const lon = 0.5 * (r.terrain_->lon_min_ + r.terrain_->lon_max_);
    Fleet fleet(lat, lon);
    fleet.start(r.port(), true);
    for (double t = wall(); wall() - t < 20.0 && fleet.ready() < 32;) r.loopStep(10);
    int const joined = fleet.ready();
    fleet.send(true);
    // Two seconds of traffic before measuring let the fleet work off the states that fell due
    // while it was joining.
    for (double t = wall(); wall() - t < 2.0;) r.loopStep(100);
    fleet.measure(true);
    // Read before the clocks start, so that parsing the status file is not charged to the server.
    long const rss0 = residentKb();
    c0 = threadCpu(), w0 = wall();
    long rss_mid = 0;
    while (wall() - w0 < relay_seconds) {
        r.loopStep(100);
        // 0 means not sampled yet, so the reading is taken once, in the first pass at or after
        // half time.
        if (rss_mid == 0 && wall() - w0 >= relay_seconds / 2) rss_mid = residentKb();
    }
    double const relay_cpu = threadCpu() - c0, relay_wall = wall() - w0;
    long const rss1 = residentKb();
    fleet.measure(false);
    fleet.stop();
    // Copied, since the same fleet is cleared and used again for the bare relay.
    Histogram const relay_lat = fleet.latencies();
    long const relay_sent = fleet.sent(), relay_got = fleet.received();
    fleet.clear();

    bare = enet_host_create(&a, 32, 2, 0, 0);
    if (!bare) return 1;
    fleet.start(bare->address.port, false);
    // Handles at most one event a call and forwards a received state to each connected peer but
    // its sender. enet_packet_create copies the bytes, so each peer gets a packet of its own and
    // the received one can be destroyed at the end.
    auto bareRelay = [bare](unsigned timeout) {
        ENetEvent ev;
        if (enet_host_service(bare, &ev, timeout) <= 0 || ev.type != ENET_EVENT_TYPE_RECEIVE) return;
        for (std::size_t k = 0; k < bare->peerCount; ++k) {
            ENetPeer* p = &bare->peers[k];
            // The host's table has a slot for each possible peer, so unused or half-open ones must
            // be passed over. Leaving out the sender makes 31 copies of each state with all 32
            // players connected.
            if (p == ev.peer || p->state != ENET_PEER_STATE_CONNECTED) continue;
            enet_peer_send(p, 1, enet_packet_create(ev.packet->data, ev.packet->dataLength, 0));
        }
        enet_packet_destroy(ev.packet);
    };
    for (double t = wall(); wall() - t < 10.0 && fleet.ready() < 32;) bareRelay(10);
    int const bare_joined = fleet.ready();
    fleet.send(true);
    for (double t = wall(); wall() - t < 2.0;) bareRelay(100);
    fleet.measure(true);
    c0 = threadCpu(), w0 = wall();
    while (wall() - w0 < relay_seconds) bareRelay(100);
    double const brelay_cpu = threadCpu() - c0, brelay_wall = wall() - w0;
    fleet.measure(false);
    fleet.stop();
    enet_host_destroy(bare);
    // Read after stop(), when the serving thread no longer writes to the histogram.
    Histogram const bare_lat = fleet.latencies();

    double const relay_share = relay_cpu / relay_wall * 100.0, bare_share = brelay_cpu / brelay_wall * 100.0;
    std::printf("  32 players at 10 Hz (%d joined, %d on the bare relay), %.0f s each:\n", joined, bare_joined,
                relay_seconds);
    std::printf("    server: %.1f %% of a core (aim: at most 30 %%), bare ENet relay %.1f %%, ratio %.2f (aim: at most 2)\n",
                relay_share, bare_share, bare_share > 0 ? relay_share / bare_share : 0.0);
    std::printf("    send to receipt: server p50 %.2f ms, p99 %.2f ms (aim: at most 20 ms); bare p50 %.2f ms, p99 %.2f ms\n",
                relay_lat.percentile(0.5), relay_lat.percentile(0.99), bare_lat.percentile(0.5),
                bare_lat.percentile(0.99));
    // Each state should reach the 31 other players: 32 players at 10 Hz send 9600 in 30 s, so
    // 297600 receipts are 100 %.
    std::printf("    states relayed: %ld of %ld x 31 (%.1f %%)\n", relay_got, relay_sent,
                relay_sent > 0 ? 100.0 * static_cast<double>(relay_got) / (31.0 * static_cast<double>(relay_sent)) : 0.0);
    // The growth is scaled to a minute: 50 kB more after 30 s prints as +100.0.
    std::printf("    resident memory: %ld kB at the start, %ld kB half-way, %ld kB at the end (%+.1f kB a minute)\n",
                rss0, rss_mid, rss1, static_cast<double>(rss1 - rss0) / relay_wall * 60.0);
    std::system(("rm -rf " + tmpDir).c_str());
    return 0;
}
