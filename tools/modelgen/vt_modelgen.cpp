// vt_modelgen: writes simple models as native model files.
//
//   vt_modelgen -out=DIR [-set=demo|scenery|instruments] [-font=FILE]
//
// demo (the default): the demo data's models, skylaunch.nyx (the winch),
// winch_parachute_open.nyx, winch_parachute_closed.nyx, glider.nyx and
// glider_cockpit.nyx. scenery: the demo scenery's tile models, runway.nyx,
// hangar.nyx, glider.nyx, windsock.nyx and the village's houses (house.nyx,
// house_large.nyx, farmhouse.nyx, barn.nyx, church.nyx), for its models
// directory. instruments: the cockpit gauges (airspeed.nyx, altimeter.nyx,
// attitude.nyx, compass.nyx, fuel.nyx, gmeter.nyx, variometer.nyx,
// turnslip.nyx, tachometer.nyx, oiltemp.nyx, yawstring.nyx), the glass
// instruments (cai302.nyx, radio.nyx, edcs.nyx), the hand-held map
// (pda.nyx) and the gauges' pictures
// (*_face.png, compass_card.png), drawn with GL on SDL's offscreen driver
// in the font FILE (default: the runnable tree's
// data/instruments/sserif.ttf). All are built from primitives
// (tools/modelgen/builder). Equal programs give equal files.

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "KbxLogger.h"
#include "KbxRef.h"
#include "NyxDemoModels.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxGLDrivers.h"
#include "NyxGaugeFaces.h"
#include "NyxGaugeModels.h"
#include "NyxGlassModels.h"
#include "NyxImagePngIO.h"
#include "NyxNativeIO.h"
#include "NyxPdaModel.h"
#include "NyxScene.h"
#include "NyxSceneryModels.h"
#include "VtArgs.h"

namespace {

// The dial pictures, on a GL context of their own.
bool writePictures(std::string const& out, std::string const& font_file) {
    KbxRef<NyxFont> font = new NyxFont(font_file, 24, NyxFont::POLYGON);
    if (!font->isLoaded()) {
        std::fprintf(stderr, "vt_modelgen: cannot read the font %s\n", font_file.c_str());
        return false;
    }
    nyxKeepGLDriversLoadedForLeakCheck();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vt_modelgen: SDL video: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("vt_modelgen", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    bool ok = context && SDL_GL_MakeCurrent(window, context) == 0;
    if (!ok) std::fprintf(stderr, "vt_modelgen: GL context: %s\n", SDL_GetError());
    if (ok) NyxGL::initExtensions();
    for (auto const& picture : NyxGaugeFaces::pictures()) {
        if (!ok) break;
        std::string const path = out + "/" + picture.name;
        NyxImage image;
        NyxImagePngIO writer(path.c_str());
        if (!NyxGaugeFaces::render(picture, *font, image) || !writer.save(image)) {
            std::fprintf(stderr, "vt_modelgen: couldn't write %s\n", path.c_str());
            ok = false;
            break;
        }
        std::printf("%s\n", path.c_str());
    }
    font = nullptr;
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, set = "demo", font;
    VtArgs args("vt_modelgen");
    args.text("out", "DIR", out).required();
    args.choice("set", {"demo", "scenery", "instruments"}, set);
    args.text("font", "FILE", font);
    if (!args.parse(argc, argv)) return args.exitStatus();
    mkdir(out.c_str(), 0755);
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    if (set == "instruments") {
        if (font.empty()) {
            // <tree>/bin/vt_modelgen -> <tree>/data/instruments/sserif.ttf
            std::error_code ec;
            std::filesystem::path const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
            font = (exe.parent_path().parent_path() / "data/instruments/sserif.ttf").string();
        }
        if (!writePictures(out, font)) return 1;
    }
    auto const& files = set == "scenery" ? NyxSceneryModels::files() : NyxDemoModels::files();
    NyxScene scene;
    auto save = [&](std::string const& name, KbxRef<NyxGroup> const& model) {
        std::string const path = out + "/" + name;
        NyxNativeIO io;
        if (!io.save(model.get(), path.c_str(), nullptr)) {
            std::fprintf(stderr, "vt_modelgen: couldn't write %s\n", path.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    };
    if (set == "instruments") {
        for (auto const& file : NyxGaugeModels::files())
            if (!save(file.name, file.make(&scene))) return 1;
        for (auto const& file : NyxGlassModels::files())
            if (!save(file.name, file.make(&scene))) return 1;
        if (!save("pda.nyx", NyxPdaModel::pda(&scene))) return 1;
        return 0;
    }
    for (auto const& file : files)
        if (!save(file.name, file.make(&scene))) return 1;
    return 0;
}
