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
#include <cstdlib>
#include <cstring>
#include <string>

#include "TzxForestBuilder.h"

int main(int argc, char** argv) {
    std::string out;
    int tiles = 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-out=", 5) == 0) {
            out = argv[i] + 5;
        } else if (std::strncmp(argv[i], "-tiles=", 7) == 0) {
            tiles = std::atoi(argv[i] + 7);
        } else {
            std::fprintf(stderr, "vt_forestbuild: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs("vt_forestbuild: -out=DIR is needed\n", stderr);
        return 2;
    }
    std::string error;
    if (!TzxForestBuild::writeForest(out, error, tiles, tiles)) {
        std::fprintf(stderr, "vt_forestbuild: %s\n", error.c_str());
        return 1;
    }
    std::printf("vt_forestbuild: forest written to %s\n", out.c_str());
    return 0;
}
