// The sky's furniture of a flight frame on llvmpipe at 1024 x 768: the sun
// sprite and the lens flare low ahead (as at 19:00 in June over the demo
// valley), the demo task's four markers with their labels, and four
// windsocks turned by the wind, drawn by the scene's render traversal as
// the flight draws them. The argument picks the items: 1 the sun, 2 the
// flare, 4 the task markers, 8 the windsocks; 0 draws the empty frame
// (clear and traversal), 15 everything. The difference to 0 is an item's
// share of the frame. Time: per frame, real and the process's CPU time
// (the drawing is llvmpipe's threads: CPU time counts them, and waits less
// for other programs than real time). Run it with LP_NUM_THREADS=2 beside
// glxgears. BM_SkyFurnitureShare: the items' share with their frames
// alternating with the empty ones in one run (real time only), and a third
// frame each iteration, the floor: the same pixels filled the plainest way
// (SkyScene::floor), so that furniture_over_floor_ms is what the items cost
// beyond their fill.
//
// VT_SKY_SHOT=<prefix> writes the last frame of each run to
// <prefix>-<items>.png, the share's (its floor) to <prefix>-floor-<items>.png.

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchDataDir.h"
#include "BenchGL.h"
#include "BenchPairs.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxLensFlare.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "NyxWindsock.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "VskAtmosphere.h"
#include "VskCloudGroup.h"
#include "VskDataDir.h"
#include "VskSituation.h"
#include "setup/VskSkySetup.h"
#include "VskSun.h"
#include "VskTaskGfx.h"
#include "VskTileModel.h"
#include "task/VskTask.h"

namespace {

using vtbench::column;

constexpr int width = 1024, height = 768;
constexpr double lat0 = 44.245, lon0 = 5.9;  // the demo flight's start
constexpr double m_per_deg = Tzx::earth_radius * M_PI / 180;

// The runnable tree's data: the demo data with the fonts.
std::string const demo_data = VT_TREE_DATA_DIR;


class Wind : public VskWindSource {
public:
    VskAtmosphere const* windAtmosphere() const override { return &air_; }
    double frameTime() const override { return 0.02; }
    VskAtmosphere air_{nullptr, VskGeoBounds{lat0 - 1, lon0 - 1, lat0 + 1, lon0 + 1}, nullptr};
};

// The evening sky seen from 700 m up and the items asked for (the
// argument's bits) in a scene of its own; the data directory and the
// floating origin set for it while it lives.
class SkyScene {
public:
    explicit SkyScene(int items) : items_(items) {
        if (!gl_.ok()) return;
        NyxGL::initExtensions();
        scene_.context_.makeCurrent();
    }
    ~SkyScene() {
        socks_.clear();
        if (sky_) scene_.root_->deleteChild(sky_.get());
        if (items_ & 4) scene_.root_->deleteChild(task_gfx_.get());
    }
    SkyScene(SkyScene const&) = delete;
    SkyScene& operator=(SkyScene const&) = delete;

    bool ok() const { return gl_.ok(); }

    // False when the sky's textures are missing.
    bool load() {
        NyxScene& scene = scene_;
        // The eye 700 m up, heading 297 degrees towards the evening sun,
        // 6 degrees up; the floating origin at the eye as in the flight.
        origin_ = TzxTools::geoToXYZ(lat0, lon0, 0);
        TzxTerrain::curr_origin_ = origin_;
        AmxTransform3f const local = VskCloudGroup::placement(lat0, lon0, 700, origin_);
        double const heading = 297 * M_PI / 180, elevation = 6 * M_PI / 180;
        AmxVector3f const sun(float(std::cos(heading) * std::cos(elevation)),
                              float(std::sin(heading) * std::cos(elevation)), float(-std::sin(elevation)));
        AmxVector3f const north = column(local, 0), east = column(local, 1), down = column(local, 2);
        AmxVector3f const e = column(local, 3);
        float const ch = float(std::cos(heading)), sh = float(std::sin(heading));
        AmxVector3f const ahead = e + 1000.0f * (ch * north + sh * east) + 100.0f * down;
        camera_ = new NyxCamera;
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(60, double(width) / height, 1, 40000);
        camera_->setLookAt(e.x, e.y, e.z, ahead.x, ahead.y, ahead.z, -down.x, -down.y, -down.z);

        // The sky's frame: the local axes at the eye.
        sky_ = new NyxTransform(&scene);
        sky_->setTransMatrix(local);
        scene.root_->addChild(sky_.get());
        task_gfx_ = new VskTaskGfx(&scene);
        struct P {
            double lat, lon;
            int oz;
            double radius;
        } const points[] = {{44.2, 5.9, 0, 1000}, {44.27, 5.8, 1, 500}, {44.31, 6.0, 1, 500}, {44.2, 5.9, 2, 1000}};
        for (P const& p : points) {
            VskTaskPoint tp;
            tp.latitude = p.lat;
            tp.longitude = p.lon;
            tp.oz = p.oz;
            tp.radius = p.radius;
            task_.tps_.push_back(tp);
        }
        {
            VskSituation stn;
            stn.max_num_thermals = 0;
            stn.max_num_sink = 0;
            stn.wind_layers.push_back({0.0, 0.0, 8.0});
            wind_.air_.initialize(stn);
        }
        if (items_ & 1) {
            sun_sprite_ = new VskSun(&scene);
            if (!sun_sprite_->init((demo_data + "/textures/sun.tif").c_str(), 18900, 8000)) return false;
            sun_sprite_->update(sun, VskSun::spriteColor(NyxColor4f(0.9f, 0.55f, 0.3f, 1)));
            sky_->addChild(sun_sprite_.get());
        }
        if (items_ & 2) {
            flare_ = Vsk::makeLensFlare(&scene, demo_data);
            flare_->light_position_ = AmxPoint3f(4900 * sun.x, 4900 * sun.y, 4900 * sun.z);
            NyxColor4f const c = Vsk::flareColor(VskSun::spriteColor(NyxColor4f(0.9f, 0.55f, 0.3f, 1)), 1.0f);
            for (int i = 0; i < 4; ++i) flare_->color_[i] = c[i];
            sky_->addChild(flare_.get());
        }
        if (items_ & 4) {
            task_gfx_->setTask(&task_);
            scene.root_->addChild(task_gfx_.get());
        }
        if (items_ & 8) {
            // Four windsocks 2 km ahead, 20 m apart.
            for (int k = 0; k < 4; ++k) {
                double const d = 2000.0, side = (k - 1.5) * 20.0;
                double const n = d * std::cos(heading) - side * std::sin(heading);
                double const ea = d * std::sin(heading) + side * std::cos(heading);
                double const east_deg = ea / (m_per_deg * std::cos(lat0 * M_PI / 180));
                AmxPoint3d const p = TzxTools::geoToXYZ(lat0 + n / m_per_deg, lon0 + east_deg, 0);
                socks_.push_back(new VskTileModel(p, NyxWindsock::windsock(&scene).get(), &wind_));
            }
        }
        return true;
    }

    // Without the items (bare), the sun, flare and markers stay in the
    // scene hidden and the socks are not drawn: their filters step per
    // drawing, so the frames with them see what the items' own run does.
    // Kept out of line: a profiler's count per frame.
    void __attribute__((noinline)) frame(bool bare = false) {
        scene(bare);
        if (!bare)
            for (auto const& s : socks_) s->render(*camera_, camera_->view_matrix_, origin_, frame_no_);
        glFinish();
    }

    // The cleared frame and the scene's traversal, the items hidden or not.
    void scene(bool hidden) {
        for (NyxNode* n : {static_cast<NyxNode*>(sun_sprite_.get()), static_cast<NyxNode*>(flare_.get()),
                           static_cast<NyxNode*>(task_gfx_.get())})
            if (n) n->hidden_ = hidden;
        glClearColor(0.45f, 0.6f, 0.85f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
        ++frame_no_;
    }

    // The renderer's floor for the items: the bare frame, then the pixels
    // they cover filled the plainest way. The sun's and the flare's own
    // polygons, each in its own state, drawn directly; each marker's column
    // as one translucent fan across its axis, facing the eye, as wide and
    // high as the column, and its label as one translucent quad of its box
    // (the text's few pixels lie within it), both in the markers' state;
    // the windsocks' couple of pixels left out.
    void floor() {
        scene(true);
        NyxContext& context = scene_.context_;
        AmxTransform3f const view = camera_->view_matrix_;
        glMatrixMode(GL_MODELVIEW);
        AmxTransform3f const sky = view * sky_->getTransMatrix();
        for (NyxRenderNode* n : {static_cast<NyxRenderNode*>(sun_sprite_.get()),
                                 static_cast<NyxRenderNode*>(flare_.get())}) {
            if (!n) continue;
            context.pushState();
            if (n->state_) context.apply(*n->state_);
            glLoadMatrixf(sky.m_);
            n->redraw(*camera_, sky);
            context.popState();
        }
        if (items_ & 4) {
            context.pushState();
            context.apply(*task_gfx_->state_);
            // The columns, then the labels in their own colour.
            for (bool labels : {false, true})
                for (auto const& child : task_gfx_->getChildren())
                    if (auto* geo = dynamic_cast<NyxTransform*>(child.get()))
                        markerFloor(*geo, view * geo->getTransMatrix(), labels);
            context.popState();
        }
        glFinish();
    }

    double markers() const { return items_ & 4 ? double(task_.tps_.size()) : 0; }
    double windsocks() const { return double(socks_.size()); }

private:
    // A marker's column or label, its place's axes under m, for floor().
    void markerFloor(NyxTransform& place, AmxTransform3f const& m, bool labels) {
        VskTaskGfx::Column const* column = nullptr;
        VskTaskGfx::Label const* label = nullptr;
        AmxTransform3f label_m;
        for (auto const& c : place.getChildren()) {
            if (auto* zone = dynamic_cast<NyxGroup*>(c.get()); zone && !zone->getChildren().empty())
                if (auto* col = dynamic_cast<VskTaskGfx::Column*>(zone->getChildren()[0].get())) column = col;
            if (auto* up = dynamic_cast<NyxTransform*>(c.get()); up && !up->getChildren().empty())
                if (auto* l = dynamic_cast<VskTaskGfx::Label*>(up->getChildren()[0].get())) {
                    label = l;
                    label_m = m * up->getTransMatrix();
                }
        }
        if (column && !labels) {
            // Across the axis, square to the eye's bearing from it.
            AmxTransform3f eye = m;
            eye.inverse();
            double const ex = eye.m_[12], ey = eye.m_[13], d = std::hypot(ex, ey);
            if (d > column->radius_) {
                float const ux = float(-ey / d * column->radius_), uy = float(ex / d * column->radius_);
                float const h = float(-column->height_);
                glLoadMatrixf(m.m_);
                glBegin(GL_TRIANGLE_FAN);
                glVertex3f(-ux, -uy, 0);
                glVertex3f(ux, uy, 0);
                glVertex3f(ux, uy, h);
                glVertex3f(-ux, -uy, h);
                glEnd();
            }
        }
        if (label && labels) {
            AmxTransform3f const& p = camera_->getProjectionMatrix();
            AmxPoint3f const c = label_m.transform(AmxPoint3f(0, 0, 0));
            AmxPoint3f const q = p.transform(c);
            int w = 0, h = 0;
            label->textSize(w, h);
            if (c.z < 0 && std::fabs(q.x) < 1 && std::fabs(q.y) < 1) {
                float const x = float(width) * (q.x + 1) / 2, y = float(height) * (q.y + 1) / 2;
                // The box's core and its borders of 5 pixels.
                float const hw = (w + 15) / 2.0f, hh = (h + 15) / 2.0f;
                glMatrixMode(GL_PROJECTION);
                glPushMatrix();
                glLoadIdentity();
                glOrtho(0, width, 0, height, -1, 1);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                scene_.context_.setColor(label->background_);
                glBegin(GL_QUADS);
                glVertex2f(x - hw, y - hh);
                glVertex2f(x + hw, y - hh);
                glVertex2f(x + hw, y + hh);
                glVertex2f(x - hw, y + hh);
                glEnd();
                glMatrixMode(GL_PROJECTION);
                glPopMatrix();
                glMatrixMode(GL_MODELVIEW);
            }
        }
    }

    // The floating origin as it was, back when the scene has gone.
    struct OriginScope {
        AmxPoint3d saved = TzxTerrain::curr_origin_;
        ~OriginScope() { TzxTerrain::curr_origin_ = saved; }
    };

    int items_;
    vtbench::DataDirScope data_{demo_data};
    OriginScope origin_scope_;
    vtbench::BenchGL gl_{width, height};
    NyxScene scene_;
    AmxPoint3d origin_;
    KbxRef<NyxCamera> camera_;
    KbxRef<NyxTransform> sky_;
    KbxRef<VskTaskGfx> task_gfx_;
    VskTask task_;
    Wind wind_;
    std::vector<KbxRef<VskTileModel>> socks_;
    KbxRef<VskSun> sun_sprite_;
    KbxRef<NyxLensFlare> flare_;
    long frame_no_ = 0;
};

// The scene made and loaded, else the benchmark skipped with the reason.
bool ready(SkyScene& sky, benchmark::State& state) {
    if (!sky.ok()) {
        state.SkipWithError("no GL context");
        return false;
    }
    if (!sky.load()) {
        state.SkipWithError("sky textures not found");
        return false;
    }
    return true;
}

void BM_SkyFurniture(benchmark::State& state) {
    int const items = static_cast<int>(state.range(0));
    SkyScene sky(items);
    if (!ready(sky, state)) return;
    // Textures up, shaders compiled: apart from the frames measured.
    [&]() __attribute__((noinline)) { for (int k = 0; k < 3; ++k) sky.frame(); }();
    for (auto _ : state) sky.frame();
    state.counters["markers"] = sky.markers();
    state.counters["windsocks"] = sky.windsocks();
    vtbench::saveShot("VT_SKY_SHOT", std::to_string(items).c_str(), width, height);
}

// All the items' frames alternating in one run with the bare frame
// (argument 0's: clear and traversal).
void BM_SkyFurnitureShare(benchmark::State& state) {
    SkyScene sky(static_cast<int>(state.range(0)));
    if (!ready(sky, state)) return;
    vtbench::runPairs(state, "furniture", [&](bool with) { sky.frame(!with); }, [&] { sky.floor(); });
    vtbench::saveShot("VT_SKY_SHOT", ("floor-" + std::to_string(state.range(0))).c_str(), width, height);
}

// Each item alone, then all of them.
void eachItem(benchmark::internal::Benchmark* b) {
    for (int items : {1, 2, 4, 8, 15}) b->Arg(items);
}

BENCHMARK(BM_SkyFurniture)
    ->ArgName("items")
    ->Arg(0)
    ->Apply(eachItem)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_SkyFurnitureShare)->ArgName("items")->Apply(eachItem)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
