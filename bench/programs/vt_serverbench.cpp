// The multiplayer server's costs, measured on the real clock:
//   start   time from start-up to the open port on a scenery (best of 3);
//   empty   processor share of an empty server's loop over 10 s;
//   idle32  processor time of the loop with 32 connected idle players over
//           10 s, against a bare ENet host serving the same 32 peers for
//           the same time in the same run.
// Usage: vt_serverbench <scenery-dir> [seconds]
// Processor times are the serving thread's own (CLOCK_THREAD_CPUTIME_ID).

#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KbxLogger.h"
#include "VskNetMessages.h"
#include "VskServer.h"

namespace {

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string tmpDir;

bool writeText(std::string const& path, std::string const& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text.c_str(), f);
    return std::fclose(f) == 0;
}

bool initServer(VskServer& s) {
    s.setBindHost("127.0.0.1");
    std::string const data = "-datadir=" + tmpDir;
    char const* argv[] = {"vtserver", data.c_str(), "-stn=bench.stn"};
    return s.init(3, argv);
}

// 32 client hosts with one peer each, served every 5 ms on their own
// thread as the simulator's client thread serves its host.
class Players {
public:
    bool connect(int port, bool login) {
        for (int i = 0; i < 32; ++i) {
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
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    void close() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (ENetHost* h : hosts_) enet_host_destroy(h);
        hosts_.clear();
        peers_.clear();
    }
    int connected() const { return connected_; }

private:
    void serve() {
        std::vector<bool> up(hosts_.size(), false);
        while (!stop_) {
            for (std::size_t i = 0; i < hosts_.size(); ++i) {
                ENetEvent e;
                while (enet_host_service(hosts_[i], &e, 0) > 0) {
                    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vt_serverbench <scenery-dir> [seconds]\n");
        return 2;
    }
    // The situation lives in a scratch data directory: a relative scenery
    // path would be read from there.
    std::string const scenery = std::filesystem::absolute(argv[1]).string();
    double const seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    char tmpl[] = "/tmp/vtserverbench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    tmpDir = tmpl;
    std::string const servers = tmpDir + "/servers";
    std::system(("mkdir -p " + servers).c_str());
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
    double const empty = (threadCpu() - c0) / (wall() - w0) * 100.0;
    std::printf("  empty server: %.3f %% of a core over %.0f s (aim: at most 0.5 %%)\n", empty, seconds);

    // 32 idle players: the server, then a bare host on the same peers.
    Players players;
    players.connect(s.port(), true);
    for (double t = wall(); wall() - t < 10.0 && s.getNumActivePlayers() < 32;) s.loopStep(10);
    int const active = s.getNumActivePlayers();
    for (double t = wall(); wall() - t < 1.0;) s.loopStep(100);
    c0 = threadCpu(), w0 = wall();
    while (wall() - w0 < seconds) s.loopStep(100);
    double const server_cpu = threadCpu() - c0, server_wall = wall() - w0;
    players.close();

    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    ENetHost* bare = enet_host_create(&a, 32, 2, 0, 0);
    if (!bare) return 1;
    players.connect(bare->address.port, false);
    ENetEvent e;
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
    std::system(("rm -rf " + tmpDir).c_str());
    return 0;
}
