// vt_modelgen: writes simple models as native model files.
//
//   vt_modelgen -out=DIR [-set=demo|scenery]
//
// demo (the default): the demo data's models, skylaunch.nyx (the winch),
// winch_parachute_open.nyx, winch_parachute_closed.nyx, glider.nyx and
// glider_cockpit.nyx. scenery: the demo scenery's tile models, runway.nyx,
// hangar.nyx, glider.nyx, windsock.nyx and the village's houses (house.nyx,
// house_large.nyx, farmhouse.nyx, barn.nyx, church.nyx), for its models
// directory. All are built from primitives (tools/modelgen/builder). Equal
// programs give equal files.

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "NyxDemoModels.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxSceneryModels.h"
#include "VtArgs.h"

int main(int argc, char** argv) {
    std::string out, set = "demo";
    VtArgs args("vt_modelgen");
    args.text("out", "DIR", out).required();
    args.choice("set", {"demo", "scenery"}, set);
    if (!args.parse(argc, argv)) return args.exitStatus();
    mkdir(out.c_str(), 0755);
    NyxScene scene;
    for (auto const& file : set == "scenery" ? NyxSceneryModels::files() : NyxDemoModels::files()) {
        std::string const path = out + "/" + file.name;
        NyxNativeIO io;
        if (!io.save(file.make(&scene).get(), path.c_str(), nullptr)) {
            std::fprintf(stderr, "vt_modelgen: couldn't write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
