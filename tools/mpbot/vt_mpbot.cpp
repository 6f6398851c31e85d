// vt_mpbot: a headless multiplayer player.
//
//   vt_mpbot -datadir=DIR [-server=HOST] [-port=N] [-nick=NAME] [-pilot=NAME] [-stn=FILE] login
//   vt_mpbot -datadir=DIR [-server=HOST] [-port=N] [-id=N] [-duration=S] [-radius=M] [-speed=MS]
//            [-lat=DEG -lon=DEG -alt=M] [-igc=FILE [-igc_start=S]] [-chat=S:TEXT]... [-voice=S] [-aerotow=S]
//            [-record=FILE] fly
//
// login logs in as the launcher does, prints the player id and, with -stn,
// writes the multiplayer keys into that situation file. fly joins with the
// given id (or logs in first), flies (a circle, or the fixes of an IGC file
// from igc_start seconds after its first), and logs out; -record writes what it
// received, one time-stamped line per packet. The data directory holds the
// bot's own machine identifier. Exit status 0 on success, 1 when the
// server refused or could not be reached, 2 on a bad command line.

#include <cstdio>
#include <string>

#include "VskMPBot.h"
#include "VskNet.h"
#include "VtArgs.h"

int main(int argc, char** argv) {
    VskMPBotOptions o;
    o.port = VskNet::default_port;
    std::string mode, stn, record, igc;
    VtArgs args("vt_mpbot");
    args.text("datadir", "DIR", o.data_dir).required();
    args.text("server", "HOST", o.server);
    args.integer("port", "N", o.port, 1, 65535);
    args.text("nick", "NAME", o.nick);
    args.text("pilot", "NAME", o.pilot_name);
    args.text("aircraft", "ID", o.aircraft_id);
    args.text("stn", "FILE", stn);
    args.integer("id", "N", o.player_id, 0, 254);
    args.number("duration", "S", o.duration, 0.0, 86400.0);
    args.number("radius", "M", o.radius, 0.0, 100000.0);
    args.number("speed", "MS", o.speed, 0.0, 300.0);
    // The centre of the circle flown.
    args.number("lat", "DEG", o.latitude, -89.0, 89.0);
    args.number("lon", "DEG", o.longitude, -180.0, 180.0);
    args.number("alt", "M", o.altitude, -500.0, 20000.0);
    args.text("igc", "FILE", igc);
    args.number("igc_start", "S", o.track_start, 0.0, 86400.0);
    args.number("voice", "S", o.voice_interval, 0.0, 3600.0);
    args.number("aerotow", "S", o.tow_release, 0.0, 86400.0);
    args.option("chat", "S:TEXT", [&o](std::string const& v) {
        double t = 0.0;
        std::size_t const colon = v.find(':');
        if (colon == std::string::npos || !VtArgs::toDouble(v.substr(0, colon), t) || t < 0.0) return false;
        o.chats.emplace_back(t, v.substr(colon + 1));
        return true;
    });
    args.text("record", "FILE", record);
    args.positional("login|fly", [&mode](std::string const& v) {
        mode = v;
        return v == "login" || v == "fly";
    });
    if (!args.parse(argc, argv)) return args.exitStatus();

    if (!igc.empty() && !VskMPBot::loadIgcTrack(igc, o.track)) {
        std::fprintf(stderr, "vt_mpbot: no track in %s\n", igc.c_str());
        return 1;
    }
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
