// vt_serverload: a multiplayer flight of bots against the server, through
// the loss proxy, on 127.0.0.1.
//
//   vt_serverload [-bots=32] [-seconds=15] [-loss=0.05] [-seed=1] [-every_step] [-check] [-keep]
//
// The server runs in this process on its own thread, on a flat scenery of
// its own, with the per-address limit raised (every bot comes from
// 127.0.0.1). Each bot logs in as the launcher does, joins and flies a
// circle for the given time, sending by the simulator's rule (or at every
// 0.1-s step). Afterwards the bots' records say how long each took to learn
// of every other after the later of their two joins, and how long each
// went without an update from a peer in flight. -check makes the exit
// status 1 when a bot did not join, an announcement took over 2 s or the
// 99th percentile of the gaps is over 3.3 s. -keep leaves the data
// directory with the server's log.

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KbxLogger.h"
#include "TzxTerrainBuilder.h"
#include "VskMPBot.h"
#include "VskNetImpair.h"
#include "VskServer.h"
#include "VtArgs.h"

namespace {

double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

bool writeText(std::string const& path, std::string const& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return !out.fail();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t const k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(k, v.size() - 1)];
}

// "NEW_AIRCRAFT player=3 ..." gives 3 for the key "player=".
int playerOf(std::string const& text) {
    std::size_t const at = text.find(" player=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
}

bool startsWith(std::string const& text, char const* prefix) { return text.rfind(prefix, 0) == 0; }

struct BotRun {
    std::unique_ptr<VskMPBot> bot;
    bool logged_in = false;
    bool joined = false;
    double connected = 0.0;  // steady seconds of its CONNECT_OK
};

}  // namespace

int main(int argc, char** argv) {
    int bots = 32, seed = 1;
    double seconds = 15.0, loss = 0.05;
    bool every_step = false, check = false, keep = false;
    VtArgs args("vt_serverload");
    args.integer("bots", "N", bots, 1, 32);
    args.number("seconds", "S", seconds, 1.0, 86400.0);
    args.number("loss", "SHARE", loss, 0.0, 0.5);
    args.integer("seed", "N", seed, 0);
    args.flag("every_step", every_step);
    args.flag("check", check);
    args.flag("keep", keep);
    if (!args.parse(argc, argv)) return args.exitStatus();

    char tmpl[] = "/tmp/vtserverload.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string const dir = tmpl;
    ::mkdir((dir + "/servers").c_str(), 0755);
    ::mkdir((dir + "/scenery").c_str(), 0755);
    // A flat scenery of 2 x 2 cells of 0.01 degrees at 500 m.
    TzxBuildParams p;
    p.lat0 = 45.0;
    p.lon0 = 6.0;
    p.dlat = p.dlon = 0.01;
    p.levels = 2;
    p.tin_levels = 2;
    p.tex_size = 0;
    p.threads = 1;
    std::string error;
    if (!buildTerrain(TzxPlaneField(45.0, 6.0, 500.0, 0.0, 0.0), p, dir + "/scenery/flat/BLK045N006E01", error)) {
        std::fprintf(stderr, "scenery: %s\n", error.c_str());
        return 1;
    }
    if (!writeText(dir + "/servers/load.stn", "terrainId = flat\nmp_server_port = 0\n")) return 1;

    VskServer server;
    server.setBindHost("127.0.0.1");
    std::atomic<bool> ended{false};
    server.setExitHook([&ended](int) { ended = true; });
    std::string const data_arg = "-datadir=" + dir, log_arg = "-log=" + dir + "/vtserver.log";
    char const* sargv[] = {"vtserver", data_arg.c_str(), "-stn=load.stn", log_arg.c_str(), "-per_address=64"};
    if (!server.init(5, sargv)) {
        std::fprintf(stderr, "server start failed\n");
        return 1;
    }
    double server_cpu = 0.0;
    std::thread serving([&server, &server_cpu] {
        double const c0 = threadCpu();
        server.run();
        server_cpu = threadCpu() - c0;
    });
    double const server_start = wall();

    VskNetImpairOptions io;
    io.server_port = server.port();
    io.up.loss = io.down.loss = loss;
    io.seed = static_cast<unsigned>(seed);
    VskNetImpair impair(io);
    if (!impair.start()) return 1;

    std::vector<BotRun> runs(static_cast<std::size_t>(bots));
    std::vector<std::thread> threads;
    for (int i = 0; i < bots; ++i) {
        VskMPBotOptions o;
        o.port = impair.port();
        o.data_dir = dir + "/bot" + std::to_string(i);
        ::mkdir(o.data_dir.c_str(), 0700);
        o.nick = "bot" + std::to_string(i);
        o.registration = "D-" + std::to_string(1000 + i);
        o.comp_id = "B" + std::to_string(i);
        o.latitude = 45.004 + 0.0004 * (i % 8);
        o.longitude = 6.004 + 0.0004 * (i / 8);
        o.altitude = 1200.0 + 10.0 * i;
        o.duration = seconds;
        o.every_step = every_step;
        o.timeout_ms = 10000;
        runs[static_cast<std::size_t>(i)].bot = std::make_unique<VskMPBot>(o);
    }
    for (auto& r : runs) {
        threads.emplace_back([&r] {
            r.logged_in = r.bot->login();
            if (r.logged_in) r.joined = r.bot->fly();
        });
    }
    for (auto& t : threads) t.join();
    double const flown = wall() - server_start;

    // Stopped as the launcher stops it: by its control file.
    writeText(dir + "/servers/load.kill", "0\n");
    serving.join();
    Kbx::log.close();

    // Who is who, and when each joined.
    std::map<int, std::size_t> by_id;
    int joined = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        BotRun& r = runs[i];
        if (!r.joined) continue;
        ++joined;
        by_id[r.bot->options().player_id] = i;
        for (auto const& m : r.bot->received())
            if (startsWith(m.text, "CONNECT_OK")) {
                r.connected = r.bot->startTime() + m.time;
                break;
            }
    }
    std::vector<double> announce, gaps;
    int never_told = 0;
    double sent = 0.0;
    for (auto const& [id_i, i] : by_id) {
        BotRun const& ri = runs[i];
        sent += ri.bot->updatesSent();
        double const base = ri.bot->startTime();
        for (auto const& [id_j, j] : by_id) {
            if (i == j) continue;
            BotRun const& rj = runs[j];
            double known = -1.0;
            std::vector<double> heard;
            for (auto const& m : ri.bot->received()) {
                if (playerOf(m.text) != id_j) continue;
                if (known < 0.0 && (startsWith(m.text, "NEW_AIRCRAFT") || startsWith(m.text, "EXISTING_AIRCRAFT")))
                    known = base + m.time;
                else if (startsWith(m.text, "AIRCRAFT_UPDATE"))
                    heard.push_back(base + m.time);
            }
            if (known < 0.0) {
                ++never_told;
                continue;
            }
            announce.push_back(known - std::max(ri.connected, rj.connected));
            // While both fly: from the announcement to the first of the two
            // ends of flight.
            double const until = std::min(ri.connected, rj.connected) + seconds;
            double last = known;
            for (double t : heard) {
                if (t < known || t > until) continue;
                gaps.push_back(t - last);
                last = t;
            }
            if (until > last) gaps.push_back(until - last);
        }
    }

    std::printf("bots: %d joined of %d, %.1f s flown, loss %.0f %% each way\n", joined, bots, flown, loss * 100.0);
    std::printf("%s\n", impair.report().c_str());
    std::printf("announcements: %zu pairs, p99 %.3f s, max %.3f s (aim: at most 2 s), %d never told\n",
                announce.size(), percentile(announce, 0.99), percentile(announce, 1.0), never_told);
    double heard_total = 0.0;
    for (auto const& [id_i, i] : by_id)
        for (auto const& m : runs[i].bot->received()) heard_total += startsWith(m.text, "AIRCRAFT_UPDATE") ? 1.0 : 0.0;
    std::printf("updates sent: %.2f a bot a second; %.1f %% of them reached each peer\n",
                joined > 0 ? sent / joined / seconds : 0.0,
                joined > 1 && sent > 0 ? heard_total / (sent * (joined - 1)) * 100.0 : 0.0);
    std::printf("gaps between updates from a peer: %zu, p50 %.3f s, p99 %.3f s, max %.3f s (aim: p99 at most 3.3 s)\n",
                gaps.size(), percentile(gaps, 0.5), percentile(gaps, 0.99), percentile(gaps, 1.0));
    std::printf("server thread: %.2f s CPU in %.1f s, %.1f %% of a core\n", server_cpu, flown,
                server_cpu / flown * 100.0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        BotRun const& r = runs[i];
        if (r.joined) continue;
        std::printf("bot%zu: %s\n", i, r.logged_in ? "logged in, not joined" : "not logged in");
        for (auto const& m : r.bot->received()) std::printf("  %.3f %s\n", m.time, m.text.c_str());
    }
    impair.stop();
    if (keep)
        std::printf("data and server log kept in %s\n", dir.c_str());
    else
        std::system(("rm -rf " + dir).c_str());

    bool const ok = joined == bots && never_told == 0 && percentile(announce, 1.0) <= 2.0 &&
                    percentile(gaps, 0.99) <= 3.3 && ended;
    if (check && !ok) std::printf("FAILED\n");
    return check && !ok ? 1 : 0;
}
