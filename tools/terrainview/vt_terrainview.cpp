// Renders a scenery headless, as the simulator's view would show it, into
// PNG files: from a chase camera on the demo airfield, on final approach,
// along the main ridge and at 3000 m (tools/terrainview/DemoViews.h), under
// the sky dome and sun of the demo situation, with a box where the aircraft
// is. Draws on SDL's offscreen driver through EGL (Mesa's llvmpipe), no
// display needed.
//
//   vt_terrainview -scenery=DIR [-out=DIR] [-size=WxH] [-check]
//
// With -check it writes no pictures: it draws the terrain of each view
// alone, without trees, and counts the holes in the ground (background
// pixels below ground in their column); the status is 1 when there is any.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "DemoViews.h"
#include "KbxLogger.h"
#include "NyxGL.h"
#include "NyxGLDrivers.h"
#include "NyxImage.h"
#include "NyxImagePngIO.h"
#include "VtArgs.h"
#include "forest/TzxForestGen.h"

namespace {

bool writePng(std::string const& path, int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    NyxImage image(std::move(px), w, h, NyxImage::RGBA_32);
    NyxImagePngIO io(path.c_str());
    return io.save(image);
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenery, out = "terrainview";
    int width = 800, height = 600;
    VtArgs args("vt_terrainview");
    args.text("scenery", "DIR", scenery).required();
    args.text("out", "DIR", out);
    args.option("size", "WxH", [&width, &height](std::string const& v) {
        int w = 0, h = 0;
        char end = 0;
        if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w <= 0 || h <= 0 || w > 4096 || h > 4096)
            return false;
        width = w;
        height = h;
        return true;
    });
    bool check = false;
    args.flag("check", check);
    if (!args.parse(argc, argv)) return args.exitStatus();
    std::error_code ec;
    if (!check) std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "vt_terrainview: cannot make %s\n", out.c_str());
        return 1;
    }
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    // The shader files of the runnable tree: <tree>/bin/vt_terrainview -> <tree>/shaders.
    std::filesystem::path const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) Tzx::shader_dir = (exe.parent_path().parent_path() / "shaders").string();

    // Mesa's software renderer on SDL's offscreen driver, unless told otherwise.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    nyxKeepGLDriversLoadedForLeakCheck();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vt_terrainview: SDL video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window =
        SDL_CreateWindow("vt_terrainview", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "vt_terrainview: GL context: %s\n", SDL_GetError());
        return 1;
    }
    NyxGL::initExtensions();

    int written = 0;
    long holes = 0;
    if (check) Tzx::use_forest = false;
    {
        NyxScene scene;
        scene.texture_manager_.setGLThread();
        vtview::useFlightTextureBudget(scene);
        KbxRef<TzxTerrainGroup> group(new TzxTerrainGroup(&scene));
        group->initialize();
        if (group->addScenery(scenery) < 1) {
            std::fprintf(stderr, "vt_terrainview: no terrain in %s\n", scenery.c_str());
            return 1;
        }
        double const lat_c = (group->lat_min_ + group->lat_max_) / 2, lon_c = (group->lon_min_ + group->lon_max_) / 2;
        // The sky of the demo situation around the viewer, drawn behind
        // everything, and its sun lighting the models on the ground.
        TzxSky sky(&scene, 64, 32, 19000.0);
        sky.setTimePos(lat_c, lon_c, vtview::sun_day, vtview::sun_hour);
        KbxRef<NyxTransform> sky_frame(new NyxTransform(&scene, AmxTransform3f()));
        sky_frame->addChild(sky.getSkyGroup());
        vtview::addSunLight(scene, sky, lat_c, lon_c);
        scene.root_->addChild(group.get());

        // Counted: the scene's traversal holds the camera while it draws.
        KbxRef<NyxCamera> cam(new NyxCamera);
        NyxCamera& camera = *cam;
        camera.viewport_ = {0, 0, width, height};
        camera.setPerspective(55.0, double(width) / height, 2.0, 120000.0);
        for (vtview::Shot const& s : vtview::shots) {
            vtview::View view;
            if (!vtview::placeShot(*group, s, camera, *sky_frame, view)) {
                std::fprintf(stderr, "vt_terrainview: %s lies outside the scenery\n", s.name);
                continue;
            }
            if (!vtview::streamIn(scene, *group, camera))
                std::fprintf(stderr, "vt_terrainview: %s drawn before all its tiles were in\n", s.name);
            if (check) {
                long const n = vtview::groundHoles(scene, camera, width, height);
                std::printf("%s: %ld background pixels inside the ground\n", s.name, n);
                holes += n;
                ++written;
                continue;
            }
            vtview::drawFrame(scene, camera, sky_frame.get(), view);
            glFinish();
            std::string const path = out + "/" + s.name + ".png";
            if (!writePng(path, width, height)) {
                std::fprintf(stderr, "vt_terrainview: cannot write %s\n", path.c_str());
                continue;
            }
            std::printf("wrote %s\n", path.c_str());
            ++written;
        }
        scene.root_->deleteChild(group.get());
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return written == static_cast<int>(std::size(vtview::shots)) && holes == 0 ? 0 : 1;
}
