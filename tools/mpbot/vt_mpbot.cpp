// vt_mpbot: a headless multiplayer player.
//
//   vt_mpbot login --server=HOST --port=N --datadir=DIR [--nick=NAME] [--pilot=NAME] [--stn=FILE]
//   vt_mpbot fly   --server=HOST --port=N --datadir=DIR [--id=N] [--duration=S] [--radius=M]
//                  [--speed=MS] [--chat=S:TEXT]... [--voice=S] [--record=FILE]
//
// login logs in as the launcher does, prints the player id and, with
// --stn, writes the multiplayer keys into that situation file. fly joins
// with the given id (or logs in first), flies, and logs out; --record writes
// what it received, one time-stamped line per packet. The data directory
// holds the bot's own machine identifier. Exit status 0 on success, 1 when
// the server refused or could not be reached, 2 on a bad command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VskMPBot.h"

namespace {

int usage() {
    std::fputs("usage: vt_mpbot login|fly --server=HOST --port=N --datadir=DIR [options]\n", stderr);
    return 2;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string const mode = argv[1];
    if (mode != "login" && mode != "fly") return usage();
    VskMPBotOptions o;
    std::string stn, record, v;
    for (int i = 2; i < argc; ++i) {
        char const* a = argv[i];
        double x = 0.0;
        if (value(a, "--server=", o.server) || value(a, "--datadir=", o.data_dir) || value(a, "--nick=", o.nick) ||
            value(a, "--pilot=", o.pilot_name) || value(a, "--aircraft=", o.aircraft_id) ||
            value(a, "--stn=", stn) || value(a, "--record=", record))
            continue;
        if (value(a, "--port=", v) && number(v, x)) {
            o.port = static_cast<int>(x);
        } else if (value(a, "--id=", v) && number(v, x)) {
            o.player_id = static_cast<int>(x);
        } else if (value(a, "--duration=", v) && number(v, x)) {
            o.duration = x;
        } else if (value(a, "--radius=", v) && number(v, x)) {
            o.radius = x;
        } else if (value(a, "--speed=", v) && number(v, x)) {
            o.speed = x;
        } else if (value(a, "--voice=", v) && number(v, x)) {
            o.voice_interval = x;
        } else if (value(a, "--chat=", v) && v.find(':') != std::string::npos &&
                   number(v.substr(0, v.find(':')), x)) {
            o.chats.emplace_back(x, v.substr(v.find(':') + 1));
        } else {
            std::fprintf(stderr, "vt_mpbot: unknown or bad option %s\n", a);
            return usage();
        }
    }
    if (o.data_dir.empty()) return usage();

    VskMPBot bot(o);
    bool ok = true;
    if (mode == "login" || o.player_id < 0) {
        ok = bot.login();
        if (ok) std::printf("player %d\n", bot.options().player_id);
        if (ok && !stn.empty())
            ok = VskMPBot::writeSituation(stn, o.server, o.port, o.nick, bot.options().player_id);
    }
    if (ok && mode == "fly") {
        ok = bot.fly();
        std::printf("%s: %d updates sent, %zu packets received\n", ok ? "flown" : "refused", bot.updatesSent(),
                    bot.received().size());
    }
    if (!record.empty() && !bot.writeRecord(record)) ok = false;
    return ok ? 0 : 1;
}
