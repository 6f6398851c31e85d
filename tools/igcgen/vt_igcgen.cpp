// Writes a made-up glider flight as an IGC file: tow, release, circling
// climbs and glides (see builder/VtIgcSynth.h).
//   vt_igcgen -out=FILE [-lat= -lon= -elev= -start=SECONDS -heading=DEG
//             -climbs=N -left -pilot= -type= -comp= -reg=]

#include <cstdio>
#include <string>

#include "VtArgs.h"
#include "VtIgcSynth.h"

int main(int argc, char** argv) {
    VtIgc::Flight f;
    std::string out;
    VtArgs args("vt_igcgen");
    args.text("out", "FILE", out).required();
    args.number("lat", "DEG", f.lat, -89, 89);
    args.number("lon", "DEG", f.lon, -180, 180);
    args.number("elev", "M", f.elevation, -500, 9000);
    args.integer("start", "SECONDS", f.start, 0, 86399);
    args.number("heading", "DEG", f.tow_heading, 0, 360);
    args.integer("climbs", "N", f.climbs, 0, 50);
    args.flag("left", f.left_turns);
    args.text("pilot", "NAME", f.pilot);
    args.text("type", "NAME", f.glider_type);
    args.text("comp", "ID", f.comp_id);
    args.text("reg", "ID", f.glider_id);
    if (!args.parse(argc, argv)) return args.exitStatus();
    IGC::LogFile const log = VtIgc::synthesize(f);
    if (!log.save(out)) {
        std::fprintf(stderr, "vt_igcgen: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d fixes, release %.0f s after the first\n", out.c_str(), log.getNumFixes(),
                VtIgc::releaseTime(f));
    return 0;
}
