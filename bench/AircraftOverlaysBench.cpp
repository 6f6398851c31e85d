// What the 3-D view draws over the aircraft on llvmpipe at 1024 x 768:
// the labels and 600-s track ribbons of 20 aircraft (each kind in a group
// of its own, as the flight keeps them), and the water spray
// of 10 000 particles, updated and drawn each frame (topped up to 10 000,
// as a dumping glider keeps emitting), seen from 40 m behind the fleet's
// nearest aircraft. The argument picks the items: 1 the ribbons, 2 the
// labels, 4 the spray; 0 draws the empty frame (clear and traversal). The
// difference to 0 is an item's share of the frame. Time per frame, real and
// the process's CPU time (llvmpipe's threads count). Run it with
// LP_NUM_THREADS=2 beside glxgears. BM_AircraftOverlaysShare: the share of
// the items with their frames alternating with the empty ones in one run
// (real time only), and a third frame, the renderer's floor for what the
// items send it (see countFloor).
//
// VT_OVERLAY_SHOT=<prefix> writes the last frame of each run to
// <prefix>-<items>.png; VT_LABELS_APART=1 has each label draw on its own
// instead of with the others of its group (counter label_draws: 0);
// VT_SPRAY_SQUARE=1 has the spray's composite cover the particles' whole
// extent instead of the rows they reach (counter composite_cells).

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "BenchPairs.h"
#include "NyxCamera.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "label/VskLabelGroup.h"
#include "VskOptions.h"
#include "VskTrackRibbon.h"
#include "spray/VskParticleSystem.h"

namespace {

constexpr int width = 1024, height = 768;
constexpr double R = 6378000.0;
constexpr int fleet = 20;

// Over 0 N 0 E at 1000 m: x up, y east, z north, all relative to origin.
AmxPoint3d const origin(R + 1000.0, 0.0, 0.0);

// The fleet's overlays asked for (the argument's bits) in a scene of its
// own, seen from 40 m behind the nearest aircraft; the floating origin and
// the label mode set for it while it lives.
class OverlayScene {
public:
    explicit OverlayScene(int items) : items_(items) {
        if (!gl_.ok()) return;
        NyxGL::initExtensions();
        scene_.context_.makeCurrent();
        TzxTerrain::curr_origin_ = origin;
        VskAircraftLabel::labelMode = 1;
    }
    ~OverlayScene() {
        if (gl_.ok()) VskParticleTexture::cleanup();
    }
    OverlayScene(OverlayScene const&) = delete;
    OverlayScene& operator=(OverlayScene const&) = delete;

    bool ok() const { return gl_.ok(); }

    void load() {
        NyxScene& scene = scene_;
        camera_ = new NyxCamera;
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(60, double(width) / height, 1, 40000);
        // 40 m behind and 10 m above the nearest aircraft, looking east
        // along the tracks.
        camera_->setLookAt(40, 2960, 0, 30, 3500, 150, 1, 0, 0);
        font_ = new NyxFont(VT_TREE_DATA_DIR "/fonts/arial.ttf", 12, NyxFont::TEXTURE);
        if (items_ & 3) {
            // In groups of their own, as the flight keeps them: all
            // ribbons, then all labels.
            KbxRef<NyxGroup> ribbon_group = new NyxGroup(&scene);
            KbxRef<VskLabelGroup> label_group = new VskLabelGroup(&scene);
            label_group->together_ = std::getenv("VT_LABELS_APART") == nullptr;
            scene.root_->addChild(ribbon_group.get());
            scene.root_->addChild(label_group.get());
            label_group_ = label_group;
            // 20 aircraft 30 m apart flying east at 5 m/s for 600 s, a fix
            // every 2 s: 300 samples each, slightly climbing, each 100 m
            // further ahead than the last.
            for (int k = 0; k < fleet; ++k) {
                auto a = std::make_unique<VskAircraft>();
                double const north = k * 30.0 / R * 180 / M_PI;
                for (int i = 0; i < 300; ++i) {
                    VskFix f;
                    f.time = static_cast<float>(2 * i);
                    f.latitude = north;
                    f.longitude = (i * 10.0 + k * 100.0) / R * 180 / M_PI;
                    f.altitude = 1000.0 + 0.1 * i + k;
                    a->fixes_.push_back(f);
                }
                a->lat_ = north;
                a->lon_ = (3000.0 + k * 100.0) / R * 180 / M_PI;
                a->alt_ = 1030.0 + k;
                a->pilot_name_ = "Pilot " + std::to_string(k);
                a->comp_id_ = "C" + std::to_string(k);
                KbxRef<VskTrackRibbon> ribbon = new VskTrackRibbon(&scene);
                ribbon->init(a.get(), 300, 0.0);
                ribbon->setColor(NyxColor4f(0.2f, 1.0f, 0.3f, 1.0f));
                ribbon->update(0, 600);
                if (items_ & 1) ribbon_group->addChild(ribbon.get());
                ribbons_.push_back(ribbon);
                auto* label = new VskAircraftLabel(&scene, font_.get(), options_);
                label->updateText(*a);
                AmxTransform3f at;
                at.setTranslate(30.0f + k, 3000.0f + 100.0f * k, static_cast<float>(k * 30.0));
                KbxRef<NyxTransform> place = new NyxTransform(&scene, at);
                place->addChild(label);
                if (items_ & 2) label_group->addChild(place.get());
                labels_.push_back(place);
                aircraft_.push_back(std::move(a));
            }
        }
        if (items_ & 4) {
            VskParticleTexture::initialize(&scene.texture_manager_, 32, 32);
            spray_ = new VskParticleSystem(&scene);
            spray_->field_spans_ = std::getenv("VT_SPRAY_SQUARE") == nullptr;
            // Behind the nearest aircraft, as seen from the spot view.
            spray_->origin_ = AmxPoint3d(origin.x + 30.0, 3000.0, 0.0);
            AmxTransform3f at;
            at.setTranslate(30.0f, 3000.0f, 0.0f);
            spray_place_ = new NyxTransform(&scene, at);
            spray_place_->addChild(spray_.get());
            scene.root_->addChild(spray_place_.get());
            srandom(54);
        }
    }

    // Without the items (bare), they stay in the scene hidden and the
    // spray is not stepped: it steps by a fixed time a frame, so the frames
    // with it see the cloud the items' own run does.
    // Kept out of line: a profiler's count per frame.
    void __attribute__((noinline)) frame(bool bare = false) {
        draw(bare);
        glFinish();
    }

    // What the items' frame sends llvmpipe: one more frame with them,
    // counted. The floor is then made of as many primitives of one pixel
    // each and one translucent quad of as many pixels as that frame writes.
    // Primitives: the spray as points, one a particle (the least any
    // drawing of a particle each asks); labels and ribbons as the
    // triangles they send.
    void countFloor() {
        GLuint q[2] = {0, 0};
        glGenQueries(2, q);
        glBeginQuery(GL_PRIMITIVES_GENERATED, q[0]);
        glBeginQuery(GL_SAMPLES_PASSED, q[1]);
        frame();
        glEndQuery(GL_SAMPLES_PASSED);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint primitives = 0, fragments = 0;
        glGetQueryObjectuiv(q[0], GL_QUERY_RESULT, &primitives);
        glGetQueryObjectuiv(q[1], GL_QUERY_RESULT, &fragments);
        glDeleteQueries(2, q);
        floor_points_ = spray_ != nullptr;
        std::size_t const n = spray_ ? spray_->particles_.size() : primitives;
        // On a grid over the screen, so they fall on llvmpipe's tiles as
        // spread out as the items' do.
        std::size_t const columns = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(n) * width / height)));
        std::size_t const rows = (n + columns - 1) / columns;
        floor_vertices_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            float const x = 0.5f + static_cast<float>(i % columns * width / columns);
            float const y = 0.5f + static_cast<float>(i / columns * height / rows);
            if (floor_points_) {
                floor_vertices_.insert(floor_vertices_.end(), {x, y});
            } else {
                floor_vertices_.insert(floor_vertices_.end(), {x - 0.5f, y - 0.5f, x + 0.5f, y - 0.5f, x - 0.5f, y + 0.5f});
            }
        }
        floor_rows_ = std::min(height, static_cast<int>((fragments + width - 1) / width));
        floor_primitives_ = static_cast<double>(n);
        floor_fragments_ = fragments;
    }

    // The bare frame with the floor over it.
    void floorFrame() {
        draw(true);
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glColor4f(1, 1, 1, 0.5f);
        glVertexPointer(2, GL_FLOAT, 0, floor_vertices_.data());
        glPointSize(1);
        glDrawArrays(floor_points_ ? GL_POINTS : GL_TRIANGLES, 0,
                     static_cast<GLsizei>(floor_vertices_.size() / 2));
        glPopClientAttrib();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glRecti(0, 0, width, floor_rows_);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glPopAttrib();
        glFinish();
    }
    double floorPrimitives() const { return floor_primitives_; }
    double floorFragments() const { return floor_fragments_; }

private:
    void draw(bool bare) {
        for (auto const& r : ribbons_) r->hidden_ = bare;
        for (auto const& l : labels_) l->hidden_ = bare;
        if (spray_place_) spray_place_->hidden_ = bare;
        if (spray_ && !bare) {
            int const missing = 10000 - static_cast<int>(spray_->particles_.size());
            spray_->addParticles(missing, tail_a_, tail_b_, AmxVector3d(0, 20, 0));
            spray_->update(0.02);
        }
        glClearColor(0.45f, 0.6f, 0.85f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (items_ & 8) glEnable(GL_RASTERIZER_DISCARD);
        scene_.redraw(camera_.get());
        if (items_ & 8) glDisable(GL_RASTERIZER_DISCARD);
    }

public:
    double ribbons() const { return items_ & 1 ? static_cast<double>(ribbons_.size()) : 0.0; }
    double labels() const { return items_ & 2 ? static_cast<double>(labels_.size()) : 0.0; }
    VskParticleSystem const* spray() const { return spray_.get(); }
    // GL draws of the last frame's plates (0 when each label drew its own).
    double labelDraws() const { return label_group_ && label_group_->together_ ? label_group_->lastDraws() : 0.0; }

private:
    // The floating origin and the label mode as they were, back when the
    // scene has gone.
    struct Saved {
        AmxPoint3d origin = TzxTerrain::curr_origin_;
        int label_mode = VskAircraftLabel::labelMode;
        ~Saved() {
            TzxTerrain::curr_origin_ = origin;
            VskAircraftLabel::labelMode = label_mode;
        }
    };

    int items_;
    Saved saved_;
    vtbench::BenchGL gl_{width, height};
    NyxScene scene_;
    KbxRef<NyxCamera> camera_;
    VskOptions options_;
    KbxRef<NyxFont> font_;
    std::vector<std::unique_ptr<VskAircraft>> aircraft_;
    std::vector<KbxRef<VskTrackRibbon>> ribbons_;
    std::vector<KbxRef<NyxTransform>> labels_;
    KbxRef<VskLabelGroup> label_group_;
    KbxRef<VskParticleSystem> spray_;
    KbxRef<NyxTransform> spray_place_;
    std::vector<float> floor_vertices_;
    bool floor_points_ = false;
    int floor_rows_ = 0;
    double floor_primitives_ = 0, floor_fragments_ = 0;
    // The wing's trailing edge, 15 m either side of the fuselage.
    AmxPoint3d const tail_a_{origin.x + 29.0, 2999.0, -15.0}, tail_b_{origin.x + 29.0, 2999.0, 15.0};
};

void BM_AircraftOverlays(benchmark::State& state) {
    int const items = static_cast<int>(state.range(0));
    OverlayScene overlays(items);
    if (!overlays.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    overlays.load();
    // Textures up and the spray grown: apart from the frames measured.
    [&]() __attribute__((noinline)) {
        for (int k = 0; k < 50; ++k) overlays.frame();
    }
    ();
    for (auto _ : state) overlays.frame();
    // Fragments of one more frame, outside the measured ones.
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    overlays.frame();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint fragments = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &fragments);
    glDeleteQueries(1, &query);
    VskParticleSystem const* spray = overlays.spray();
    state.counters["fragments"] = static_cast<double>(fragments);
    state.counters["ribbons"] = overlays.ribbons();
    state.counters["labels"] = overlays.labels();
    state.counters["label_draws"] = overlays.labelDraws();
    state.counters["particles"] = spray ? static_cast<double>(spray->particles_.size()) : 0.0;
    // The big particles' share, drawn at a smaller size (1: none).
    state.counters["division"] = spray ? spray->lastDivision() : 1;
    state.counters["reduced"] = spray ? static_cast<double>(spray->lastReduced()) : 0.0;
    // Those drawn as points, the rest as squares.
    state.counters["points"] = spray ? static_cast<double>(spray->lastPoints()) : 0.0;
    // 1 when the big ones were laid over the coarse field.
    state.counters["field"] = spray && spray->lastField() ? 1.0 : 0.0;
    // The field cells its composite covered.
    state.counters["composite_cells"] = spray ? static_cast<double>(spray->lastCompositeCells()) : 0.0;
    vtbench::saveShot("VT_OVERLAY_SHOT", std::to_string(items).c_str(), width, height);
}

// The items' frames alternating in one run with the bare frame (argument
// 0's: clear and traversal), after the same 50 frames growing the spray.
void BM_AircraftOverlaysShare(benchmark::State& state) {
    OverlayScene overlays(static_cast<int>(state.range(0)));
    if (!overlays.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    overlays.load();
    for (int k = 0; k < 46; ++k) overlays.frame();
    overlays.countFloor();
    vtbench::runPairs(
        state, "overlays", [&](bool with) { overlays.frame(!with); }, [&] { overlays.floorFrame(); });
    if (VskParticleSystem const* spray = overlays.spray()) {
        state.counters["particles"] = static_cast<double>(spray->particles_.size());
        state.counters["points"] = static_cast<double>(spray->lastPoints());
    }
    state.counters["floor_primitives"] = overlays.floorPrimitives();
    state.counters["floor_fragments"] = overlays.floorFragments();
}

BENCHMARK(BM_AircraftOverlays)
    ->ArgName("items")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK(BM_AircraftOverlaysShare)
    ->ArgName("items")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
