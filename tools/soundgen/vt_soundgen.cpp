// vt_soundgen: the demo fleet's sounds.
//
//   vt_soundgen [-out=DIR] [-configs=DIR]
//
// -out: writes every sample (wind, variometer tones, clicks, rolling and
// engine sounds) as DIR/<name>.wav. -configs: writes the sound.cfg of each
// aircraft of the fleet into DIR/<aircraft>/ (the aircraft directories, for
// data/aircraft). Equal programs give equal files.

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "VtArgs.h"
#include "VtSoundSynth.h"

namespace {

bool writeFile(std::string const& path, std::string const& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, configs;
    VtArgs args("vt_soundgen");
    args.text("out", "DIR", out);
    args.text("configs", "DIR", configs);
    if (!args.parse(argc, argv)) return args.exitStatus();
    if (out.empty() && configs.empty()) {
        std::fprintf(stderr, "vt_soundgen: nothing to do: give -out=DIR and/or -configs=DIR\n");
        return 1;
    }
    if (!out.empty()) {
        mkdir(out.c_str(), 0755);
        for (auto const& s : VtSoundSynth::samples()) {
            std::string const path = out + "/" + s.name;
            if (!writeFile(path, VtSoundSynth::wavBytes(s))) {
                std::fprintf(stderr, "vt_soundgen: couldn't write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
        }
    }
    if (!configs.empty()) {
        for (auto const& c : VtSoundSynth::configs()) {
            std::string const dir = configs + "/" + c.aircraft;
            mkdir(dir.c_str(), 0755);
            std::string const path = dir + "/sound.cfg";
            if (!writeFile(path, c.text)) {
                std::fprintf(stderr, "vt_soundgen: couldn't write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
        }
    }
    return 0;
}
