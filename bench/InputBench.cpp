// Pointer and joystick input of a flight. InstrumentPick: the flight's
// instrument pick at the middle of a 1024 x 768 cockpit view of 200 render
// nodes (40 gauges of two parts each, 120 panel and canopy parts), drawn in
// GL selection mode on llvmpipe; RaySpherePick: the same nodes picked on
// the CPU by a ray through the pixel against their bounding spheres, the
// peer in the same run. ResolveJoystick: one frame's joystick commands with
// a virtual SDL stick of 8 bound axes and 12 bound buttons.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "BenchGL.h"
#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftVisual.h"
#include "VskDataDir.h"
#include "base/VskInstrument.h"
#include "VskJoystick.h"
#include "VskOptions.h"
#include "cameras/VskCamera.h"
#include "flight/VskFlightModule.h"
#include "input/VskJoystickCommands.h"

namespace {

// The GL context, the flight's window size and the pixel-to-ray arithmetic all take their size
// from this pair, so both picks aim through the same pixel of the same view.
constexpr int width = 1024, height = 768;

// A flat box about c in cockpit axes (x ahead, y right, z down).
class Part : public NyxRenderNode {
public:
    Part(NyxScene* scene, AmxPoint3f c, float hy, float hz) : NyxRenderNode(scene), c_(c), hy_(hy), hz_(hz) {}
    // The quad lies flat at x = c_.x, so its half diagonal is the whole radius: a gauge face of
    // 0.04 by 0.04 gives about 0.057. Clearing bsphere_dirty_ marks the sphere as current; c_, hy_
    // and hz_ are not changed after construction, so it stays valid.
    void recalcBSphere() override {
        bs_center_ = c_;
        bs_radius_ = std::sqrt(hy_ * hy_ + hz_ * hz_);
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {
        glBegin(GL_QUADS);
        glVertex3f(c_.x, c_.y - hy_, c_.z - hz_);
        glVertex3f(c_.x, c_.y + hy_, c_.z - hz_);
        glVertex3f(c_.x, c_.y + hy_, c_.z + hz_);
        glVertex3f(c_.x, c_.y - hy_, c_.z + hz_);
        glEnd();
    }
    AmxPoint3f c_;
    float hy_, hz_;
};

// Nothing moves when this instrument is refreshed. It serves as the VskInstrument above a face and
// a needle, which is what a pick has to climb to from the part it hits.
class Gauge : public VskInstrument {
public:
    explicit Gauge(NyxScene* scene) : VskInstrument(scene) {}
    void updateGfx(double, VskFlightView const&) override {}
};

// 8 x 5 gauges of a face and a needle 1 m ahead, behind them a panel of
// 8 x 5 plates at 1.05 m, and 80 canopy bars in front between them.
KbxRef<NyxGroup> buildCockpit(NyxScene* scene) {
    KbxRef<NyxGroup> model = new NyxGroup(scene);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 5; ++j) {
            // Columns run from y = -0.35 to 0.35 and rows from z = -0.2 to 0.2, both 0.1 apart.
            // With faces 0.08 wide, neighbouring gauges leave a gap of 0.02 in which only the
            // plate behind can be hit.
            float const y = -0.35f + 0.1f * i, z = -0.2f + 0.1f * j;
            KbxRef<Gauge> gauge = new Gauge(scene);
            gauge->addChild(new Part(scene, {1.0f, y, z}, 0.04f, 0.04f));
            // The needle stands 1 cm nearer to the eye than its face, so the two do not share a
            // depth.
            gauge->addChild(new Part(scene, {0.99f, y, z}, 0.003f, 0.03f));
            model->addChild(gauge.get());
            model->addChild(new Part(scene, {1.05f, y, z}, 0.05f, 0.05f));
        }
    }
    for (int k = 0; k < 80; ++k) {
        float const y = -0.4f + 0.01f * k;
        model->addChild(new Part(scene, {0.6f, y, 0.0f}, 0.001f, 0.5f));
    }
    return model;
}

struct Cockpit {
    // The unused parameter makes the caller show a GL context before any set-up runs, since
    // initExtensions and the flight need one.
    explicit Cockpit(vtbench::BenchGL&) {
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);
        NyxGL::initExtensions();
        flight.resizeEvent(width, height);
        ok = flight.initialize();
        // The model is built in the flight's own scene, so this has to follow flight.initialize().
        model = buildCockpit(flight.scene_.get());
        aircraft = new VskAircraft;  // the flight deletes it
        auto* cockpit = new VskAircraftVisual;
        cockpit->initialize(model.get(), *aircraft);
        aircraft->int_visual_ = cockpit;
        flight.addAircraft(aircraft);
        flight.setInsideView();
        flight.show_cockpit_ = true;
        flight.cockpit_cam_.setPanning(0.0, 0.0);
        // BM_RaySpherePick uses the tangent of half this angle, 25 degrees. Change both together,
        // or the two benchmarks aim at different places.
        flight.cockpit_cam_.fov_ = 50.0;
        // One whole frame is drawn here, ahead of the timed loop, so first-frame work is not
        // counted as picking.
        flight.redrawEvent();
    }
    // Declared before model, so it is destroyed after it: the reference to the cockpit goes while
    // the flight and its scene still exist.
    VskFlightModule flight{nullptr};
    KbxRef<NyxGroup> model;
    VskAircraft* aircraft = nullptr;
    bool ok = false;
};

void BM_InstrumentPick(benchmark::State& state) {
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) return state.SkipWithError("no GL context");
    benchsupport::QuietStderr quiet;
    Cockpit c(gl);
    if (!c.ok) return state.SkipWithError("flight set-up failed");
    // The gauge left of the middle, behind a canopy bar.
    int const x = width / 2 - 41, y = height / 2;
    KbxRef<VskInstrument> instrument;
    KbxRef<NyxNode> node;
    for (auto _ : state) {
        bool const found = c.flight.clickInstrument(x, y, instrument, node);
        // Waits for the GL work of this pick, so that it is charged to its own iteration and does
        // not run into the next.
        glFinish();
        if (!found) return state.SkipWithError("nothing picked");
    }
    state.counters["nodes"] = 200;
}
BENCHMARK(BM_InstrumentPick)->Unit(benchmark::kMillisecond);

// The ray of the pixel against every render node's sphere in eye space:
// the nearest entry that belongs to an instrument.
struct Sphere {
    AmxPoint3f c;
    float r;
    NyxNode* node;
};

// Walks the tree depth first and stores each Part with its sphere. The centres are taken as they
// are, without applying any transform of the groups above, which fits this cockpit because its
// parts are given directly in cockpit axes. The spheres are copies: moving a part later would need
// a new collect.
void collect(NyxNode* node, std::vector<Sphere>& out) {
    if (auto* part = dynamic_cast<Part*>(node)) {
        part->recalcBSphere();
        out.push_back({part->bs_center_, part->bs_radius_, part});
        return;
    }
    if (auto* group = dynamic_cast<NyxGroup*>(node))
        for (auto const& child : group->getChildren()) collect(child.get(), out);
}

void BM_RaySpherePick(benchmark::State& state) {
    NyxScene scene;
    KbxRef<NyxGroup> model = buildCockpit(&scene);
    std::vector<Sphere> spheres;
    collect(model.get(), spheres);
    double const t = std::tan(25.0 * M_PI / 180.0);
    // Pixel 471, 384 gives dy = (942 / 1024 - 1) * 0.4663 * 4 / 3, about -0.0498, and dz = 0. At 1
    // m the ray therefore meets the gauge at y = -0.05, z = 0, and at 0.6 m it passes y = -0.03,
    // where a canopy bar stands.
    double const px = width / 2 - 41, py = height / 2;
    // Cockpit axes: x ahead, y right, z down.
    double const dy = (2.0 * px / width - 1.0) * t * width / height, dz = (2.0 * py / height - 1.0) * t;
    // With d at unit length the quadratic for the sphere needs no leading coefficient, and the
    // roots are distances in metres.
    double const n = std::sqrt(1.0 + dy * dy + dz * dz);
    double const d[3] = {1.0 / n, dy / n, dz / n};
    for (auto _ : state) {
        std::vector<std::pair<double, NyxNode*>> hits;
        for (Sphere const& s : spheres) {
            // b is the distance along the ray to the point nearest the centre, and disc is the
            // squared radius less the squared distance of the centre from the ray. A negative disc
            // is a miss; otherwise b - sqrt(disc) is the entry. For the face aimed at, that is
            // about 1.001 - 0.057 = 0.945.
            double const b = s.c.x * d[0] + s.c.y * d[1] + s.c.z * d[2];
            double const cc = s.c.x * s.c.x + s.c.y * s.c.y + s.c.z * s.c.z - double(s.r) * s.r;
            double const disc = b * b - cc;
            if (disc >= 0) hits.emplace_back(b - std::sqrt(disc), s.node);
        }
        // Nearest entry first. The bars have spheres of radius 0.5 about centres 0.6 m ahead, so
        // they are entered from about 0.1 m on and sort before the gauge. The loop below must pass
        // over hits without an instrument parent instead of stopping at the first.
        std::sort(hits.begin(), hits.end());
        VskInstrument* found = nullptr;
        for (auto const& h : hits)
            if ((found = VskInstrument::findParent(h.second))) break;
        if (!found) return state.SkipWithError("nothing picked");
        benchmark::DoNotOptimize(found);
    }
    // Counted from what collect found: 80 gauge parts, 40 plates and 80 bars make 200. A lower
    // figure means that part of the tree was not reached.
    state.counters["nodes"] = double(spheres.size());
}
BENCHMARK(BM_RaySpherePick)->Unit(benchmark::kMicrosecond);

// A flight as the joystick reaches it, with nothing recorded.
class BenchHost : public VskJoystickHost {
public:
    BenchHost() { camera_.setOptions(&options_); }
    VskAircraftControls* controls() override { return &controls_; }
    VskAutoPilot* autopilot() override { return nullptr; }
    VskCamera& camera() override { return camera_; }
    VskOptions const& options() const override { return options_; }
    bool keyDown(VskKeyboard::Function) const override { return false; }
    double realFrameTime() const override { return 0.02; }
    VskPushToTalk* pushToTalk() override { return nullptr; }
    bool autoRudder() const override { return false; }
    void setAutoRudder(bool) override {}
    bool autoPan() const override { return false; }
    void setAutoPan(bool) override {}
    void snap(int) override {}
    void clearSnapHold() override {}
    void viewChanged() override {}
    double timeScale() const override { return 1.0; }
    void setTimeScale(double) override {}
    void confirm(char const*) override {}
    void togglePadlock() override {}
    void setGear(bool) override {}
    void towRelease() override {}
    void holdHeading(double) override {}
    void releaseHeading() override {}
    bool autoBank() const override { return false; }
    void setAutoBank(bool) override {}
    bool autoSpeed() const override { return false; }
    void setAutoSpeed(bool) override {}
    void cycleView() override {}
    void restart() override {}
    double heading() const override { return 0.0; }

    // The camera is given a pointer to these options, so they are declared before it and outlive
    // it.
    VskOptions options_;
    VskAircraftControls controls_;
    VskCamera camera_;
};

void BM_ResolveJoystick(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return state.SkipWithError("no SDL joystick subsystem");
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL checks the version field, so it has to be filled in after SDL_zero has cleared the
    // structure.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 8;
    desc.nbuttons = 12;
    desc.nhats = 1;
    // The configuration text below names its device with the same string; keep the two equal.
    desc.name = "VT Bench Stick";
    int const index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!stick) return state.SkipWithError("no virtual joystick");
    std::string const saved = Vsk::data_dir;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vt_joybench.XXXXXX";
    if (!mkdtemp(pattern)) return state.SkipWithError("no temporary directory");
    std::string const dir = pattern;
    std::string text = "device {\n name = VT Bench Stick\n";
    char const* axes[] = {"elevator", "ailerons", "rudder", "throttle", "airbrakes", "flaps", "trim", "prop_pitch"};
    for (int a = 0; a < 8; ++a) text += " axis {\n func = " + std::string(axes[a]) + "\n id = " + std::to_string(a) + "\n }\n";
    char const* buttons[] = {"reset_view", "zoom_in", "zoom_out", "wheelbrakes", "prop_brake", "mast_extend",
                             "engine_start", "gear", "trim_up", "trim_down", "airbrakes_ext", "speak"};
    for (int b = 0; b < 12; ++b)
        text += " button {\n func = " + std::string(buttons[b]) + "\n id = " + std::to_string(b) + "\n repeat = true\n }\n";
    text += "}\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // readConfig runs.
    std::ofstream(dir + "/joystick.dat") << text;
    // A global of the whole process, shared with the other benchmarks. It has to point at the
    // temporary directory before readConfig and is put back after the loop.
    Vsk::data_dir = dir;
    {
        // The inner block ends the life of js and host before the stick is closed and the SDL
        // subsystem is shut down.
        benchsupport::QuietStderr quiet;
        VskJoystick js;
        js.initialize();
        js.readConfig();
        BenchHost host;
        // Each axis gets its own deflection, 0 for the first up to 7000 for the eighth, well
        // inside the range of Sint16.
        for (int a = 0; a < 8; ++a) SDL_JoystickSetVirtualAxis(stick, a, static_cast<Sint16>(1000 * a));
        for (auto _ : state) Vsk::resolveJoystick(js, host);
        benchmark::DoNotOptimize(host.controls_.elevator_);
    }
    Vsk::data_dir = saved;
    std::filesystem::remove_all(dir);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
BENCHMARK(BM_ResolveJoystick)->Unit(benchmark::kMicrosecond);

}  // namespace
