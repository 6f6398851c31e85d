// vt_cloudgen: writes the demo data's cloud templates and particle atlas.
//
//   vt_cloudgen -out=DIR
//
// DIR gets cu300.clo, cu500.clo, cu700.clo, cu1000.clo and cu2000.clo
// (tools/cloudgen/builder/VskCumulusShapes.cpp) and cumulus.tif (the atlas,
// VskCloudAtlas.cpp). Equal programs give equal files.

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "NyxImageTiffIO.h"
#include "VskCloudAtlas.h"
#include "VskCumulusShapes.h"

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-out=", 5) == 0) {
            out = argv[i] + 5;
            continue;
        }
        std::fprintf(stderr, "vt_cloudgen: unknown argument %s\n", argv[i]);
        return 2;
    }
    if (out.empty()) {
        std::fputs("vt_cloudgen: -out=DIR is needed\n", stderr);
        return 2;
    }
    mkdir(out.c_str(), 0755);
    for (VskCumulusShape const& shape : cumulusShapes()) {
        std::string const path = out + "/" + shape.file;
        if (!buildCumulusTemplate(shape)->saveCloud(path)) {
            std::fprintf(stderr, "vt_cloudgen: couldn't write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    std::string const atlas = out + "/cumulus.tif";
    NyxImageTiffIO writer(atlas.c_str());
    if (!writer.save(buildCloudAtlas())) {
        std::fprintf(stderr, "vt_cloudgen: couldn't write %s\n", atlas.c_str());
        return 1;
    }
    std::printf("%s\n", atlas.c_str());
    return 0;
}
