// vt_netimpair: a UDP proxy that loses, delays and jitters datagrams each
// way, from a seeded draw, for multiplayer runs on one machine.
//
//   vt_netimpair --server=HOST:PORT [--listen=PORT] [--bind=ADDR]
//                [--loss=P] [--loss-up=P] [--loss-down=P]
//                [--delay=MS] [--delay-up=MS] [--delay-down=MS]
//                [--jitter=MS] [--jitter-up=MS] [--jitter-down=MS]
//                [--seed=N] [--duration=S]
//
// Loss is a share (0.05 = 5 %). It listens on 127.0.0.1 unless --bind names
// another address, prints the port, and on SIGINT, SIGTERM or after the
// duration prints what it received, dropped and forwarded each way with the
// measured loss and delay.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "VskNetImpair.h"

namespace {

volatile std::sig_atomic_t s_stop = 0;

void onSignal(int) { s_stop = 1; }

bool value(char const* arg, char const* key, std::string& out) {
    std::size_t const n = std::strlen(key);
    if (std::strncmp(arg, key, n) != 0) return false;
    out = arg + n;
    return true;
}

bool number(std::string const& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

int usage() {
    std::fputs("usage: vt_netimpair --server=HOST:PORT [--listen=PORT] [--bind=ADDR] [--loss=P] [--delay=MS] "
               "[--jitter=MS] [--seed=N] [--duration=S] (each of loss, delay, jitter also -up / -down)\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    VskNetImpairOptions o;
    double duration = 0.0;
    std::string v;
    for (int i = 1; i < argc; ++i) {
        char const* a = argv[i];
        double x = 0.0;
        if (value(a, "--bind=", o.bind)) continue;
        if (value(a, "--server=", v) && v.rfind(':') != std::string::npos &&
            number(v.substr(v.rfind(':') + 1), x)) {
            o.server = v.substr(0, v.rfind(':'));
            o.server_port = static_cast<int>(x);
            continue;
        }
        bool ok = true;
        if (value(a, "--listen=", v) && (ok = number(v, x)))
            o.listen_port = static_cast<int>(x);
        else if (value(a, "--loss=", v) && (ok = number(v, x)))
            o.up.loss = o.down.loss = x;
        else if (value(a, "--loss-up=", v) && (ok = number(v, x)))
            o.up.loss = x;
        else if (value(a, "--loss-down=", v) && (ok = number(v, x)))
            o.down.loss = x;
        else if (value(a, "--delay=", v) && (ok = number(v, x)))
            o.up.delay_ms = o.down.delay_ms = x;
        else if (value(a, "--delay-up=", v) && (ok = number(v, x)))
            o.up.delay_ms = x;
        else if (value(a, "--delay-down=", v) && (ok = number(v, x)))
            o.down.delay_ms = x;
        else if (value(a, "--jitter=", v) && (ok = number(v, x)))
            o.up.jitter_ms = o.down.jitter_ms = x;
        else if (value(a, "--jitter-up=", v) && (ok = number(v, x)))
            o.up.jitter_ms = x;
        else if (value(a, "--jitter-down=", v) && (ok = number(v, x)))
            o.down.jitter_ms = x;
        else if (value(a, "--seed=", v) && (ok = number(v, x)))
            o.seed = static_cast<unsigned>(x);
        else if (value(a, "--duration=", v) && (ok = number(v, x)))
            duration = x;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "vt_netimpair: unknown or bad option %s\n", a);
            return usage();
        }
    }
    if (o.server_port <= 0) return usage();
    for (VskImpairDirection const* d : {&o.up, &o.down}) {
        if (d->loss < 0.0 || d->loss > 1.0 || d->delay_ms < 0.0 || d->jitter_ms < 0.0) {
            std::fputs("vt_netimpair: loss must lie within 0 .. 1, delay and jitter not below 0\n", stderr);
            return 2;
        }
    }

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
