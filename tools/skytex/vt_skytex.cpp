// vt_skytex: writes the demo data's sky textures as TIFF files.
//
//   vt_skytex -out=DIR
//
// DIR gets sun.tif (the sun sprite), flare1.tif, flare2.tif and flare3.tif
// (the lens flare) and env_posx.tif ... env_negz.tif (the environment cube
// map), drawn by tools/skytex/builder. Equal programs give equal files.

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "NyxImageTiffIO.h"
#include "NyxSkyTextures.h"
#include "VtArgs.h"

int main(int argc, char** argv) {
    std::string out;
    VtArgs args("vt_skytex");
    args.text("out", "DIR", out).required();
    if (!args.parse(argc, argv)) return args.exitStatus();
    mkdir(out.c_str(), 0755);
    for (auto const& file : NyxSkyTextures::files()) {
        std::string const path = out + "/" + file.name;
        NyxImageTiffIO writer(path.c_str());
        if (!writer.save(file.image)) {
            std::fprintf(stderr, "vt_skytex: couldn't write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
