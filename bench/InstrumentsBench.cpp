// The cockpit instruments' share of a frame. BM_GaugesUpdate: the six
// needle gauges (generated models) refreshing from a moving aircraft, all
// six per iteration. BM_ScreenFrame: a frame of 256 x 256 on llvmpipe (clear,
// scene, finish) that is empty (argument 0), holds a plain textured quad of
// 128 x 128 texels (1), or one 128 x 128 digital screen that is not redrawn
// (2; 3 the same through a pixel buffer, whose copy is not mip-mapped) on
// the same rectangle: the differences to the empty frame are the quad's
// and the idle screen's shares, which should be alike. Time: per
// iteration (the frame in real time, the drawing is llvmpipe's threads),
// and the GL state calls of one frame. BM_DockFrame: the instrument dock's
// share of a cockpit frame (below).

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchCockpit.h"
#include "BenchDataDir.h"
#include "BenchGL.h"
#include "BenchPairs.h"
#include "FakeFlightView.h"
#include "GLCallCount.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxGaugeModels.h"
#include "NyxImage.h"
#include "NyxImagePngIO.h"
#include "NyxNativeIO.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "VskOptions.h"
#include "base/VskDigitalScreen.h"
#include "gauges/VskAirspeedInd.h"
#include "gauges/VskAltimeter.h"
#include "gauges/VskAttitudeIndicator.h"
#include "gauges/VskCompass.h"
#include "gauges/VskFuelGauge.h"
#include "gauges/VskGMeter.h"
#include "gauges/VskVariometer.h"
#include "mass/VskAircraftMass.h"
#include "panel/VskInstrumentPanel.h"

namespace {

void BM_GaugesUpdate(benchmark::State& state) {
    std::filesystem::path const dir = std::filesystem::temp_directory_path() / "vt_bench_gauges";
    std::filesystem::create_directories(dir);
    NyxScene scene;
    for (auto const& file : NyxGaugeModels::files()) {
        NyxNativeIO io;
        io.save(file.make(&scene).get(), (dir / file.name).c_str(), nullptr);
    }
    auto path = [&](char const* name) { return (dir / name).string(); };
    AmxPoint3f const pos(0, 0, 0);
    KbxRef<VskAirspeedInd> asi = new VskAirspeedInd(&scene);
    KbxRef<VskAltimeter> alt = new VskAltimeter(&scene);
    KbxRef<VskAttitudeIndicator> ai = new VskAttitudeIndicator(&scene);
    KbxRef<VskCompass> compass = new VskCompass(&scene);
    KbxRef<VskFuelGauge> fuel = new VskFuelGauge(&scene);
    KbxRef<VskGMeter> g = new VskGMeter(&scene);
    bool const ok = asi->initialize(path("airspeed.nyx").c_str(), pos, 0.06, 0.06, {0, 250}, {0, 300}, 0, 250) &&
                    alt->initialize(path("altimeter.nyx").c_str(), pos, 0.06, 0.06) &&
                    ai->initialize(path("attitude.nyx").c_str(), pos, 0.06, 0.06) &&
                    compass->initialize(path("compass.nyx").c_str(), pos, 0.05) &&
                    fuel->initialize(path("fuel.nyx").c_str(), pos, 0.04, 0.04) &&
                    g->initialize(path("gmeter.nyx").c_str(), pos, 0.06, 0.06, {-4, 8}, {-150, 150}, -5, 5);
    std::filesystem::remove_all(dir);
    if (!ok) {
        state.SkipWithError("gauge models did not load");
        return;
    }
    // A panel: the gauges hang under one node, whose sphere they keep
    // invalidating as they move.
    KbxRef<NyxTransform> panel = new NyxTransform(&scene);
    for (VskInstrument* i : {static_cast<VskInstrument*>(asi.get()), static_cast<VskInstrument*>(alt.get()),
                             static_cast<VskInstrument*>(ai.get()), static_cast<VskInstrument*>(compass.get()),
                             static_cast<VskInstrument*>(fuel.get()), static_cast<VskInstrument*>(g.get())})
        panel->addChild(i);
    scene.root_->addChild(panel.get());
    VskAircraft aircraft;
    auto* mass = new VskAircraftMass;
    mass->total_mass_ = 450;
    mass->inv_mass_ = 1.0 / 450;
    mass->fuel_mass_ = 12;
    mass->fuel_capacity_ = 20;
    aircraft.mass_model_ = mass;
    vttest::FakeFlightView view;
    view.addAircraft(&aircraft);
    double t = 0;
    for (auto _ : state) {
        t += 0.02;
        aircraft.eas_ = 30 + 5 * std::sin(t);
        aircraft.alpha_ = 0.05;
        aircraft.alt_ = 1000 + 10 * t;
        aircraft.pitch_ = 0.1 * std::sin(t);
        aircraft.roll_ = 0.5 * std::cos(t);
        aircraft.heading_deg_ = std::fmod(20 * t, 360);
        aircraft.force_sum_ = AmxVector3d(0, 0, -(1.2 + 0.3 * std::sin(t)) * 450 * Vsk::gravity_accel);
        for (VskInstrument* i : {static_cast<VskInstrument*>(asi.get()), static_cast<VskInstrument*>(alt.get()),
                                 static_cast<VskInstrument*>(ai.get()), static_cast<VskInstrument*>(compass.get()),
                                 static_cast<VskInstrument*>(fuel.get()), static_cast<VskInstrument*>(g.get())})
            i->updateGfx(0.02, view);
        benchmark::DoNotOptimize(asi->needle_->getTransMatrix());
    }
}

// The peer: the same quad with a texture of the same size, drawn the same
// way.
class TexturedQuad : public NyxRenderNode {
public:
    TexturedQuad(NyxScene* scene, NyxTexture* texture) : NyxRenderNode(scene) {
        state_ = new NyxState;
        state_->enableTexture(GL_TEXTURE_2D, 0);
        state_->setTexture(texture, 0);
        state_->disable(GL_LIGHTING);
        state_->enable(GL_DEPTH_TEST);
        state_->setNewColor(NyxColor4f(1, 1, 1, 1));
    }
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0.1f, 0.2f);
        bs_radius_ = 0.04f;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(0, 0.06f, 0.23f);
        glTexCoord2f(1, 0);
        glVertex3f(0, 0.14f, 0.23f);
        glTexCoord2f(1, 1);
        glVertex3f(0, 0.14f, 0.17f);
        glTexCoord2f(0, 1);
        glVertex3f(0, 0.06f, 0.17f);
        glEnd();
    }
};

void BM_ScreenFrame(benchmark::State& state) {
    int const content = static_cast<int>(state.range(0));
    int const size = 256;
    vtbench::BenchGL gl(size, size);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    {
        NyxScene scene;
        scene.context_.makeCurrent();
        scene.texture_manager_.setGLThread();
        VskOptions options;
        options.use_fbo = content != 3;
        options.use_pbuffer = true;
        KbxRef<VskDigitalScreen> screen = new VskDigitalScreen(&scene, options);
        screen->setResolution(128, 128);
        screen->setGeometry({0, 0.1f, 0.2f}, 0.08f, 0.06f);
        // One update, as an instrument makes when its content changes.
        if (!screen->beginUpdate()) {
            state.SkipWithError("no offscreen target");
            return;
        }
        glColor3f(0, 1, 0);
        glRectf(10, 10, 60, 40);
        screen->endUpdate();
        KbxRef<NyxTexture2D> peer_texture = new NyxTexture2D(&scene.texture_manager_, NyxImage::RGBA_32);
        NyxImage image(std::vector<unsigned char>(128 * 128 * 4, 128), 128, 128, NyxImage::RGBA_32);
        peer_texture->setImage(image, 0);
        KbxRef<TexturedQuad> quad = new TexturedQuad(&scene, peer_texture.get());
        // Neither texture left bound by its set-up: each frame binds its own.
        scene.context_.disableTexturing();
        NyxNode* const node = content >= 2 ? static_cast<NyxNode*>(screen.get()) : quad.get();
        if (content != 0) scene.root_->addChild(node);
        KbxRef<NyxCamera> cam = new NyxCamera;
        cam->viewport_ = {0, 0, size, size};
        cam->setOrtho(-0.064, 0.064, -0.064, 0.064, 0.1, 10);
        cam->setLookAt(AmxPoint3f(-1, 0.1f, 0.2f), AmxPoint3f(0, 0.1f, 0.2f), AmxVector3f(0, 0, -1));
        auto frame = [&] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.redraw(cam.get());
            glFinish();
        };
        for (int i = 0; i < 3; ++i) frame();  // mip levels built, textures bound
        // The state calls of one frame: the same for the quad and the
        // idle screen when the screen does nothing beyond its quad.
        {
            vttest::GLCallCounter calls;
            frame();
            state.counters["gl_state_calls"] = static_cast<double>(calls.calls());
        }
        for (auto _ : state) frame();
        if (content != 0) scene.root_->deleteChild(node);
    }
}

// The four panel gauges in a cockpit scene of their own, seen from the
// pilot's eye, all four docked in the corners if asked.
class DockScene {
public:
    static constexpr int width = 1024, height = 768;

    DockScene() : data_(VT_TREE_DATA_DIR) {
        if (!gl_.ok()) return;
        NyxGL::initExtensions();
        scene_.context_.makeCurrent();
        scene_.texture_manager_.setGLThread();
        cam_ = new NyxCamera;
        cam_->viewport_ = {0, 0, width, height};
        cam_->setPerspective(50, double(width) / height, 0.01, 100);
        cam_->setLookAt(AmxPoint3f(-0.15f, 0, -0.55f), AmxPoint3f(0.875f, 0, -0.45f), AmxVector3f(0, 0, -1));
    }
    ~DockScene() {
        if (panel_) scene_.root_->deleteChild(panel_.get());
    }
    DockScene(DockScene const&) = delete;
    DockScene& operator=(DockScene const&) = delete;

    bool ok() const { return gl_.ok(); }
    // Where the gauge models lie (ending in "/").
    static std::string dir() { return std::string(VT_TREE_DATA_DIR) + "/instruments/"; }

    // False when a gauge model does not load.
    bool load(bool docked) {
        panel_ = new VskInstrumentPanel(&scene_);
        float const x = 0.875f;
        if (!gauges_.load(&scene_, dir(), {{{x, -0.2f, -0.52f}, {x, 0, -0.52f}, {x, 0.2f, -0.4f}, {x, -0.2f, -0.4f}}}))
            return false;
        auto const all = gauges_.all();
        for (VskInstrument* i : all) panel_->addChild(i);
        scene_.root_->addChild(panel_.get());
        panel_->setWindowSize(width, height);
        if (docked)
            for (VskInstrument* i : all) panel_->addDock(i);
        return true;
    }
    // Cleared and the cockpit drawn; then over it what over() draws, and
    // finished.
    template <class Over>
    void frame(Over&& over) {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(cam_.get());
        over();
        glFinish();
    }
    VskInstrumentPanel& panel() { return *panel_; }

private:
    vtbench::BenchGL gl_{width, height};
    vtbench::DataDirScope data_;
    NyxScene scene_;
    KbxRef<NyxCamera> cam_;
    KbxRef<VskInstrumentPanel> panel_;
    vtbench::FourGauges gauges_;
};

// The instrument dock's share of a cockpit frame at 1024 x 768: the panel's
// four gauges (the generated models of the runnable tree, faces and all)
// seen from the pilot's eye, cleared, drawn and finished, without the dock
// (argument 0) and with all four docked in the corners (1). The difference
// is the dock's share, in real time and in the CPU time of the whole
// process (llvmpipe's threads count), which a busy machine inflates less;
// run with LP_NUM_THREADS=2. Argument 2, the renderer's floor for the same
// pixels: the depth cleared and the four dial pictures drawn as plain
// textured discs of one dock unit in the corners (same filter, blended),
// by hand, without the scene graph, cases or needles.
void BM_DockFrame(benchmark::State& state) {
    bool const docked = state.range(0) == 1;
    bool const floor = state.range(0) == 2;
    int const width = DockScene::width, height = DockScene::height;
    DockScene dock;
    if (!dock.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::string const dir = DockScene::dir();
    if (!dock.load(docked)) {
        state.SkipWithError("gauge models did not load (build the runnable tree first)");
        return;
    }
    GLuint faces[4] = {0, 0, 0, 0};
    if (floor) {
        glGenTextures(4, faces);
        char const* const names[4] = {"airspeed_face.png", "altimeter_face.png", "variometer_face.png",
                                      "gmeter_face.png"};
        for (int i = 0; i < 4; ++i) {
            NyxImage image;
            NyxImagePngIO reader((dir + names[i]).c_str());
            bool const loaded = reader.load(image);
            bool const rgba = image.format() == NyxImage::RGBA_32;
            if (!loaded || (!rgba && image.format() != NyxImage::RGB_24)) {
                glDeleteTextures(4, faces);
                state.SkipWithError("dial pictures did not load");
                return;
            }
            glBindTexture(GL_TEXTURE_2D, faces[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.width(), image.height(), 0, rgba ? GL_RGBA : GL_RGB,
                         GL_UNSIGNED_BYTE, image.getData());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Four discs of one dock unit (a fifth of the width) in the corners.
    auto floorPass = [&] {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glClear(GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 5, 0, 5.0 * height / width, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        double const h = 5.0 * height / width;
        double const centres[4][2] = {{0.5, 0.5}, {4.5, 0.5}, {0.5, h - 0.5}, {4.5, h - 0.5}};
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, faces[i]);
            glBegin(GL_TRIANGLE_FAN);
            glTexCoord2f(0.5f, 0.5f);
            glVertex2d(centres[i][0], centres[i][1]);
            for (int k = 0; k <= 64; ++k) {
                double const a = 2 * 3.141592653589793 * k / 64;
                glTexCoord2d(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
                glVertex2d(centres[i][0] + 0.48 * std::cos(a), centres[i][1] + 0.48 * std::sin(a));
            }
            glEnd();
        }
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
    };
    auto frame = [&] {
        dock.frame([&] {
            if (floor)
                floorPass();
            else
                dock.panel().drawDock(width, height);
        });
    };
    for (int i = 0; i < 3; ++i) frame();  // textures loaded and bound
    for (auto _ : state) frame();
    if (floor) glDeleteTextures(4, faces);
}

// The docked frames alternating with the same cockpit without the dock's
// pass in one run. The dock keeps no state between frames; the base frame
// leaves out only its drawing (the undocked run's drawDock returns at
// once).
void BM_DockShare(benchmark::State& state) {
    DockScene dock;
    if (!dock.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    if (!dock.load(true)) {
        state.SkipWithError("gauge models did not load (build the runnable tree first)");
        return;
    }
    vtbench::runPairs(state, "dock", [&](bool with) {
        dock.frame([&] {
            if (with) dock.panel().drawDock(DockScene::width, DockScene::height);
        });
    });
}

}  // namespace

BENCHMARK(BM_DockFrame)
    ->ArgName("docked")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_DockShare)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GaugesUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenFrame)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
