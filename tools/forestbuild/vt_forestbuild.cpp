// vt_forestbuild: writes the forest directory of a scenery.
//
//   vt_forestbuild -out=DIR [-tiles=N]
//
// DIR receives forest.cfg, the tree atlas trees.tga and the tree models
// conifer.nyx, conifer_bb.nyx, broadleaf.nyx and broadleaf_bb.nyx (see
// TzxForestBuilder.h), with N x N tree tiles a TIN tile (2 by default, as
// vt_terrainbuild divides its forest maps). The same run gives the same
// files.

#include <cstdio>
#include <string>

#include "TzxForestBuilder.h"
#include "VtArgs.h"

int main(int argc, char** argv) {
    std::string out;
    int tiles = 2;
    VtArgs args("vt_forestbuild");
    args.text("out", "DIR", out).required();
    args.integer("tiles", "N", tiles, 1);
    if (!args.parse(argc, argv)) return args.exitStatus();
    std::string error;
    if (!TzxForestBuild::writeForest(out, error, tiles, tiles)) {
        std::fprintf(stderr, "vt_forestbuild: %s\n", error.c_str());
        return 1;
    }
    std::printf("vt_forestbuild: forest written to %s\n", out.c_str());
    return 0;
}
