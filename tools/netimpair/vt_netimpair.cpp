// vt_netimpair: a UDP proxy that loses, delays and jitters datagrams each
// way, from a seeded draw, for multiplayer runs on one machine.
//
//   vt_netimpair -server=HOST:PORT [-listen=PORT] [-bind=ADDR]
//                [-loss=P] [-loss-up=P] [-loss-down=P]
//                [-delay=MS] [-delay-up=MS] [-delay-down=MS]
//                [-jitter=MS] [-jitter-up=MS] [-jitter-down=MS]
//                [-seed=N] [-duration=S] [-idle-timeout=MS]
//
// Loss is a share (0.05 = 5 %); -loss, -delay and -jitter set both ways,
// the -up (client to server) and -down forms one. It listens on 127.0.0.1
// unless -bind names another address, frees the slot of a client silent
// for -idle-timeout (60 000 ms; 64 slots), prints the port, and on SIGINT,
// SIGTERM or after the duration prints what it received, dropped and
// forwarded each way with the loss and the delays drawn and measured.

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "VskNetImpair.h"
#include "VtArgs.h"

namespace {

volatile std::sig_atomic_t s_stop = 0;

void onSignal(int) { s_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    VskNetImpairOptions o;
    double duration = 0.0;
    int seed = 1;
    VtArgs args("vt_netimpair");
    args.option("server", "HOST:PORT", [&o](std::string const& v) {
        std::size_t const colon = v.rfind(':');
        int port = 0;
        if (colon == std::string::npos || colon == 0 || !VtArgs::toInt(v.substr(colon + 1), port) || port < 1 ||
            port > 65535)
            return false;
        o.server = v.substr(0, colon);
        o.server_port = port;
        return true;
    }).required();
    args.integer("listen", "PORT", o.listen_port, 0, 65535);
    args.text("bind", "ADDR", o.bind);
    auto both = [&args](std::string const& key, std::string const& meta, double& up, double& down, double hi) {
        args.option(key, meta, [&up, &down, hi](std::string const& v) {
            double x = 0.0;
            if (!VtArgs::toDouble(v, x) || x < 0.0 || x > hi) return false;
            up = down = x;
            return true;
        });
        args.number(key + "-up", meta, up, 0.0, hi);
        args.number(key + "-down", meta, down, 0.0, hi);
    };
    both("loss", "P", o.up.loss, o.down.loss, 1.0);
    both("delay", "MS", o.up.delay_ms, o.down.delay_ms, 60000.0);
    both("jitter", "MS", o.up.jitter_ms, o.down.jitter_ms, 60000.0);
    args.integer("seed", "N", seed, 0);
    args.number("duration", "S", duration, 0.0);
    args.integer("idle-timeout", "MS", o.idle_timeout_ms, 1);
    if (!args.parse(argc, argv)) return args.exitStatus();
    o.seed = static_cast<unsigned>(seed);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    VskNetImpair proxy(o);
    if (!proxy.start()) return 1;
    std::printf("listening on %s:%d\n", o.bind.c_str(), proxy.port());
    std::fflush(stdout);
    for (double t = 0.0; !s_stop && (duration <= 0.0 || t < duration); t += 0.05) usleep(50000);
    proxy.stop();
    std::fputs(proxy.report().c_str(), stdout);
    return 0;
}
