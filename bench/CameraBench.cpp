// The cameras' work per frame: the chase camera's update over the 3200
// frames that one second at time scale 64 records (pruned down to the
// lagged pair); one step of the free camera along a flyTo path; and the
// overview's ground pick through the middle of its view, 10 km from the
// demo airfield, beside a brute-force Moller-Trumbore search of every
// triangle the same tiles drew, for the same ray.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "Amx.h"
#include "BenchCommon.h"
#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "RayTriangle.h"
#include "TzxDemoField.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTools.h"
#include "VskAircraftState.h"
#include "cameras/VskChaseCam.h"
#include "cameras/VskFreeFlightCam.h"
#include "cameras/VskOverviewCam.h"
#include "cameras/VskOverviewHost.h"
#include "VskSimClock.h"
#include "objects/TzxRayIntersectVisitor.h"
#include "requests/TzxTinFile.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ChaseUpdate(benchmark::State& state) {
    double const saved_scale = Vsk::time_scale;
    Vsk::time_scale = 64.0;
    VskChaseCam cam;
    // One second of real time at 64 times: 3200 steps north at 30 m/s.
    for (int i = 1; i <= 3200; ++i)
        cam.updatePos(0.02, 47.0 + i * 0.6 * Tzx::meters_to_deg, 8.0, 1000.0 + 0.01 * i, 5.0, 2.0, 10.0 + 0.01 * i);
    std::deque<VskChaseCam::KeyFrame> const history = cam.key_frames_;
    VskAircraftState now;
    now.initialize();
    now.setPosition(47.0 + 3200 * 0.6 * Tzx::meters_to_deg, 8.0, 1032.0);
    std::size_t left = 0;
    for (auto _ : state) {
        cam.key_frames_ = history;  // not timed
        auto const t0 = Clock::now();
        cam.update(0.0, now);
        auto const t1 = Clock::now();
        benchmark::DoNotOptimize(cam.local_to_body_);
        left = cam.key_frames_.size();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["history"] = double(history.size());
    state.counters["kept"] = double(left);
    Vsk::time_scale = saved_scale;
}
BENCHMARK(BM_ChaseUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FlyToStep(benchmark::State& state) {
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    VskFreeFlightCam cam;
    cam.lat_ = 45.0, cam.lon_ = 10.0, cam.alt_ = 1000.0, cam.heading_ = 90.0;
    cam.updateEarthToLocal();
    cam.updateLocalToBody();
    cam.flyTo(45.1, 10.0, 2000.0, 0.0, -30.0, 20.0);
    for (auto _ : state) {
        cam.followPath(1.0 / 60.0);
        if (!cam.animating_) {
            cam.path_time_ = 0.0;
            cam.animating_ = true;
        }
        benchmark::DoNotOptimize(cam.local_to_body_);
    }
}
BENCHMARK(BM_FlyToStep)->Unit(benchmark::kNanosecond);

constexpr double lat_c = 44.2, lon_c = 5.9;

// The demo scenery, built once, its terrain a node of a scene root.
struct OverviewTerrain {
    OverviewTerrain() {
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);
        std::string t = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/vtcams.XXXXXX");
        if (!mkdtemp(t.data())) return;
        dir = t;
        TzxDemoField const demo(lat_c, lon_c, 1);
        TzxBuildParams p = TzxBuildParams::around(lat_c, lon_c, 60000.0, 6);
        p.tin_levels = 4;
        p.tex_size = 0;
        std::string error;
        terrain = new TzxTerrain(&scene);
        ok = buildTerrain(demo, p, dir, error) && tzxOpenTerrainFiles(*terrain, dir + "/terrain", tin);
        terrain->reader_ = &reader;
        root = new NyxGroup(&scene);
        root->addChild(terrain.get());
    }
    ~OverviewTerrain() {
        root = nullptr;
        terrain = nullptr;
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    NyxScene scene;
    KbxRef<TzxTerrain> terrain;
    KbxRef<NyxGroup> root;
    TzxTinFile tin;
    TzxLocalReader reader{tin};
    bool ok = false;
};

// The overview's side of the flight: an aircraft over the airfield, the
// scene with the terrain, nothing to switch.
class BenchHost : public VskOverviewHost {
public:
    bool viewedPosition(double& lat, double& lon, double& alt) const override {
        lat = lat_c, lon = lon_c, alt = TzxDemoField::airfield_elevation + 300.0;
        return true;
    }
    TzxGroundQuery const* ground() const override { return nullptr; }
    NyxCamera* sceneCamera() const override { return camera; }
    NyxNode* sceneRoot() const override { return root; }
    bool taskVisible() const override { return false; }
    void setTaskVisible(bool) override {}
    bool trackVisible() const override { return false; }
    void setTrackVisible(bool) override {}
    bool trackRibbonsAllowed() const override { return false; }
    int labelMode() const override { return 0; }
    void setLabelMode(int) override {}
    void setLabelsVisible(bool) override {}
    void setLensFlareVisible(bool) override {}
    void setCloudsVisible(bool) override {}
    void setSkyVisible(bool) override {}
    void setSunVisible(bool) override {}
    void enableFog(bool) override {}

    NyxCamera* camera = nullptr;
    NyxNode* root = nullptr;
};

// Arg 0: the overview's pick (a ray visitor over the scene); 1:
// Moller-Trumbore over every drawn triangle, nearest in front.
void BM_OverviewPick(benchmark::State& state) {
    static OverviewTerrain d;
    if (!d.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    int const w = 1024, h = 768;
    BenchHost host;
    KbxRef<NyxCamera> camera = new NyxCamera;
    host.camera = camera.get();
    host.root = d.root.get();
    VskOverviewCam cam;
    cam.resizeEvent(w, h);
    double lat, lon, alt;
    host.viewedPosition(lat, lon, alt);
    cam.init(lat, lon, alt, 10000.0, host);

    // The scene camera as the flight sets it: at the eye, looking at the
    // centre, the sky up.
    AmxPoint3d const eye = TzxTools::geoToXYZ(cam.eye_lat_, cam.eye_lon_, alt + cam.eye_height_);
    AmxPoint3d const centre = TzxTools::geoToXYZ(lat, lon, alt);
    TzxTerrain::curr_origin_ = eye;
    TzxTerrain::cam_pos_ = eye;
    camera->viewport_ = {0, 0, w, h};
    camera->setPerspective(50.0, double(w) / h, 1.0, 200000.0);
    AmxVector3d const up = eye - AmxPoint3d(0, 0, 0), dir = centre - eye;
    camera->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                      AmxVector3f(float(up.x), float(up.y), float(up.z)));
    auto* root_tile = static_cast<TzxQuadTile*>(d.terrain->root_tile_.get());
    float const k = static_cast<float>(h / (2.0 * std::atan2(camera->getTop(), camera->getNear())));
    for (int i = 0; i < 12; ++i) {
        ++d.scene.frame_;
        root_tile->frustum_state_ = NyxCamera::INTERSECTING;
        root_tile->refine(*camera, camera->view_matrix_, k);
        d.reader.serve();
    }
    std::vector<TzxRayIntersectVisitor::Triangle> const tris = TzxRayIntersectVisitor::drawnTriangles(*d.terrain);
    // The ray the overview casts: the middle pixel, from the near plane.
    TzxRayIntersectVisitor ray(camera.get(), w / 2, h / 2);
    ray.searchTerrain(*d.terrain);
    AmxPoint3d const o = ray.ray_origin_;
    AmxVector3d const v = ray.ray_dir_;

    // Bounding spheres as the last frame's drawing left them.
    d.terrain->recalcBSphere();
    d.root->recalcBSphere();
    bool const brute = state.range(0) == 1;
    std::optional<benchsupport::QuietStderr> quiet(std::in_place);
    AmxPoint3d hit;
    bool found = false;
    for (auto _ : state) {
        if (brute) {
            double best = -1.0;
            for (auto const& t : tris) {
                std::optional<double> const tt = vttest::mollerTrumbore(o, v, t.a, t.b, t.c);
                if (tt && *tt >= 0.0 && (best < 0.0 || *tt < best)) best = *tt;
            }
            found = best >= 0.0;
            if (found) hit = o + v * best;
        } else {
            cam.following_ = true;
            cam.lat_ = lat, cam.lon_ = lon, cam.alt_ = alt;
            cam.mouseClickEvent(w / 2, h / 2, 1);
            hit = TzxTools::geoToXYZ(cam.lat_, cam.lon_, cam.alt_);
            found = (hit - centre).length() > 1.0;
        }
        benchmark::DoNotOptimize(hit);
    }
    quiet.reset();
    if (!found) state.SkipWithError("the ray met no ground");
    // Both find the ground beyond the centre, which flies 300 m up.
    state.counters["from_centre_m"] = found ? (hit - centre).length() : -1.0;
    state.counters["drawn_triangles"] = double(tris.size());
    state.SetLabel(brute ? "Moller-Trumbore, all drawn" : "overview pick");
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
}
BENCHMARK(BM_OverviewPick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
