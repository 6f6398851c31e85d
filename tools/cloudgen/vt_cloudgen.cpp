// vt_cloudgen: writes the demo data's cloud templates and particle atlas.
//
//   vt_cloudgen -out=DIR
//
// DIR gets cu300.clo, cu500.clo, cu700.clo, cu1000.clo and cu2000.clo
// (tools/cloudgen/builder/VskCumulusShapes.cpp) and cumulus.tif (the atlas,
// VskCloudAtlas.cpp). Equal programs give equal files.

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "NyxImageTiffIO.h"
#include "VskCloudAtlas.h"
#include "VskCumulusShapes.h"
#include "VtArgs.h"

int main(int argc, char** argv) {
    std::string out;
    VtArgs args("vt_cloudgen");
    args.text("out", "DIR", out).required();
    if (!args.parse(argc, argv)) return args.exitStatus();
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
