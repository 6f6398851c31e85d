// Renders a scenery headless, as the simulator's view would show it, into
// PNG files: from a chase camera at a few points of a flight from the demo
// airfield up to the ridge, under the sky dome of a summer afternoon, with a
// box where the aircraft is. Draws on
// SDL's offscreen driver through EGL (Mesa's llvmpipe), no display needed.
//
//   vt_terrainview -scenery=DIR [-out=DIR] [-size=WxH]

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "Amx.h"
#include "KbxLogger.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxImage.h"
#include "NyxImagePngIO.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxSky.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VtArgs.h"

namespace {

// Where the aircraft is and where it heads.
struct Shot {
    char const* name;
    double north, east;  // m from the scenery's centre
    double height;       // m above the ground under it
    double heading;      // degrees
    double pitch;        // degrees, nose up
};

// Lined up on the runway, climbing out east, heading for the ridge 12 km
// north, along its crest, and high over the valley looking back.
Shot const shots[] = {
    {"1-runway", 78.0, -443.0, 1.0, 100.0, 0.0},
    {"2-climb", -250.0, 1500.0, 250.0, 100.0, 8.0},
    {"3-to-ridge", 5000.0, 3000.0, 700.0, 350.0, 0.0},
    {"4-ridge", 10500.0, 1000.0, 450.0, 90.0, 0.0},
    {"5-valley", 2000.0, 8000.0, 2500.0, 250.0, -10.0},
};

struct Frame {
    AmxVector3d east, north, up;
};

Frame localFrame(double lat, double lon) {
    double const p = lat * Amx::deg_to_rad, l = lon * Amx::deg_to_rad;
    return {{-std::sin(l), std::cos(l), 0.0},
            {-std::sin(p) * std::cos(l), -std::sin(p) * std::sin(l), std::cos(p)},
            {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)}};
}

// The local north-east-down axes at the point as a rotation into
// earth-centred axes: the sky dome's frame.
AmxTransform3f nedToEarth(Frame const& f) {
    AmxTransform3f m;
    AmxVector3d const cols[3] = {f.north, f.east, -f.up};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m.m_[c * 4 + r] = c == 3 ? (r == 3 ? 1.0f : 0.0f) : 0.0f;
    for (int c = 0; c < 3; ++c) {
        m.m_[c * 4 + 0] = static_cast<float>(cols[c].x);
        m.m_[c * 4 + 1] = static_cast<float>(cols[c].y);
        m.m_[c * 4 + 2] = static_cast<float>(cols[c].z);
    }
    return m;
}

// A box of the glider's span, length and height around the point, drawn in
// coordinates relative to the drawing origin.
void drawAircraftBox(AmxPoint3d const& centre, Frame const& f, double heading, double pitch) {
    double const h = heading * Amx::deg_to_rad, p = pitch * Amx::deg_to_rad;
    AmxVector3d const level = f.north * std::cos(h) + f.east * std::sin(h);
    AmxVector3d const right = f.east * std::cos(h) - f.north * std::sin(h);
    AmxVector3d const fwd = level * std::cos(p) + f.up * std::sin(p);
    AmxVector3d const up = f.up * std::cos(p) - level * std::sin(p);
    double const half[3] = {3.5, 7.5, 1.0};  // length, span, height
    AmxVector3d const c = centre - TzxTerrain::curr_origin_;
    auto corner = [&](int i) {
        AmxVector3d const v = c + fwd * ((i & 1) ? half[0] : -half[0]) + right * ((i & 2) ? half[1] : -half[1]) +
                              up * ((i & 4) ? half[2] : -half[2]);
        glVertex3d(v.x, v.y, v.z);
    };
    static int const faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    for (int i = 0; i < 6; ++i) {
        glColor3f(i < 2 ? 0.9f : 0.7f, 0.1f, 0.1f);
        for (int k : faces[i]) corner(k);
    }
    glEnd();
    glPopAttrib();
}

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
    if (!args.parse(argc, argv)) return args.exitStatus();
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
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
    {
        NyxScene scene;
        scene.texture_manager_.setGLThread();
        KbxRef<TzxTerrainGroup> group(new TzxTerrainGroup(&scene));
        group->initialize();
        if (group->addScenery(scenery) < 1) {
            std::fprintf(stderr, "vt_terrainview: no terrain in %s\n", scenery.c_str());
            return 1;
        }
        scene.root_->addChild(group.get());
        double const lat_c = (group->lat_min_ + group->lat_max_) / 2, lon_c = (group->lon_min_ + group->lon_max_) / 2;
        // The sky of a summer afternoon around the viewer, drawn behind everything.
        TzxSky sky(&scene, 64, 32, 19000.0);
        sky.setTimePos(lat_c, lon_c, 172, 15.0);
        KbxRef<NyxTransform> sky_frame(new NyxTransform(&scene, AmxTransform3f()));
        sky_frame->addChild(sky.getSkyGroup());

        // Counted: the scene's traversal holds the camera while it draws.
        KbxRef<NyxCamera> cam(new NyxCamera);
        NyxCamera& camera = *cam;
        camera.viewport_ = {0, 0, width, height};
        camera.setPerspective(55.0, double(width) / height, 2.0, 120000.0);
        for (Shot const& s : shots) {
            double const lat = lat_c + s.north * Tzx::meters_to_deg;
            double const lon = lon_c + s.east * Tzx::meters_to_deg / std::cos(lat_c * Amx::deg_to_rad);
            TzxSearchTriangle tri(0.5f);
            double const ground = group->calcElevationGuaranteed(lat, lon, tri);
            if (ground == TzxGroundQuery::no_data) {
                std::fprintf(stderr, "vt_terrainview: %s lies outside the scenery\n", s.name);
                continue;
            }
            double const alt = ground + s.height;
            // Behind and above the aircraft, looking past it.
            double const h = s.heading * Amx::deg_to_rad;
            double const back = 70.0, above = 18.0;
            double const cam_lat = lat - back * std::cos(h) * Tzx::meters_to_deg;
            double const cam_lon = lon - back * std::sin(h) * Tzx::meters_to_deg / std::cos(lat * Amx::deg_to_rad);
            AmxPoint3d const eye = TzxTools::geoToXYZ(cam_lat, cam_lon, alt + above);
            AmxPoint3d const plane = TzxTools::geoToXYZ(lat, lon, alt);
            Frame const f = localFrame(lat, lon);
            TzxTerrain::curr_origin_ = eye;
            // The terrains' spheres are relative to the drawing origin.
            for (auto const& t : group->terrains_) t->invalidateBSphere();
            AmxVector3d const dir = (plane - eye) + (f.north * std::cos(h) + f.east * std::sin(h)) * 300.0;
            camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                             AmxVector3f(float(f.up.x), float(f.up.y), float(f.up.z)));
            sky_frame->setTransMatrix(nedToEarth(localFrame(cam_lat, cam_lon)));
            group->prefetchArea(lat, lon, 20000000, 16000000, 8000.0, camera, nullptr);
            // Frames until the tiles the view asks for have streamed in.
            for (int frame = 0; frame < 400; ++frame) {
                glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                scene.redraw(&camera);
                for (auto const& t : group->terrains_) t->processFinishedData();
                if (frame > 10 && group->getInputQueueSize() == 0 && group->getOutputQueueSize() == 0) break;
                SDL_Delay(2);
            }
            glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            camera.apply();
            scene.redraw(&camera, sky_frame.get());
            glClear(GL_DEPTH_BUFFER_BIT);
            scene.redraw(&camera);
            camera.apply();
            drawAircraftBox(plane, f, s.heading, s.pitch);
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
    return written == static_cast<int>(std::size(shots)) ? 0 : 1;
}
