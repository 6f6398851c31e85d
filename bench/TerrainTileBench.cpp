// Terrain tiles on the demo scenery: ground queries through the tile tree,
// with the cached triangle (a point moving a metre per query) and cold (a
// fresh record at random points), against a brute-force point-in-triangle
// scan over the same TIN level; and refine plus draw of the whole tree from
// 150 m above the airfield on the software renderer, in ms per frame with
// the TIN triangles drawn per frame; and picking the ground through a pixel
// of that view, against Moller-Trumbore over every triangle drawn.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "Amx.h"
#include "BenchCommon.h"
#include "BenchGL.h"
#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "RayTriangle.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxDemoField.h"
#include "TzxHeightField.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTools.h"
#include "objects/TzxRayIntersectVisitor.h"
#include "requests/TzxTinFile.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace {

constexpr double lat_c = 44.2, lon_c = 5.9;

// The demo scenery's geometry as tools/demo.sh builds it, opened once.
struct DemoTerrain {
    DemoTerrain() {
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);
        std::string t = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/vttiles.XXXXXX");
        if (!mkdtemp(t.data())) return;
        dir = t;
        TzxDemoField const demo(lat_c, lon_c, 1);
        TzxBuildParams p = TzxBuildParams::around(lat_c, lon_c, 60000.0, 6);
        p.tin_levels = 4;
        p.tex_size = 0;
        std::string error;
        ok = buildTerrain(demo, p, dir, error) && tzxOpenTerrainFiles(terrain, dir + "/terrain", tin);
        terrain.reader_ = &reader;
    }
    ~DemoTerrain() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    TzxQuadTile* root() { return static_cast<TzxQuadTile*>(terrain.root_tile_.get()); }
    // Every cell loaded at its finest level.
    void loadAll() {
        if (loaded) return;
        for (int r = 0; r < terrain.nlat_; ++r)
            for (int c = 0; c < terrain.nlon_; ++c)
                root()->findTile(terrain.lat_min_ + (r + 0.5) * terrain.dlat_, terrain.lon_min_ + (c + 0.5) * terrain.dlon_);
        reader.serve();
        for (TzxTinTile* t : terrain.tin_grid_) {
            t->load_state_ = 1;
            reader.addRequest(t, static_cast<int>(t->levels_.size()) - 1);
        }
        reader.serve();
        loaded = true;
    }

    std::string dir;
    NyxScene scene;
    TzxTerrain terrain{&scene};
    TzxTinFile tin;
    TzxLocalReader reader{tin};
    bool ok = false;
    bool loaded = false;
};

DemoTerrain& demo() {
    static DemoTerrain d;
    return d;
}

// The query as the terrain routes it: the tile of the last answer first.
bool groundQuery(TzxQuadTile* root, TzxSearchTriangle& s, double lat, double lon) {
    if (auto* t = static_cast<TzxTile*>(s.tile_.get()); t && t->findTriangle(lat, lon, s)) return true;
    s.releaseTile();
    return root->findTriangle(lat, lon, s);
}

// Every triangle of every collection of the cell's finest level, in doubles.
double bruteForce(TzxTerrain const& terrain, double lat, double lon) {
    int const r = std::min(terrain.nlat_ - 1, static_cast<int>((lat - terrain.lat_min_) / terrain.dlat_));
    int const c = std::min(terrain.nlon_ - 1, static_cast<int>((lon - terrain.lon_min_) / terrain.dlon_));
    TzxTinTile const* t = terrain.tinTile(r, c);
    double const x = (lon - t->lonW()) / (t->lonE() - t->lonW()) * 65535.0;
    double const y = (lat - t->latS()) / (t->latN() - t->latS()) * 65535.0;
    TzxLevel const& l = *t->levels_.back();
    std::vector<TzxTriStripColl const*> colls = {&l.inner_strips_, &l.hidden_strips_, &l.north_edge_[1], &l.east_edge_[1]};
    for (auto const& e : l.south_edges_) colls.push_back(&e);
    for (auto const& e : l.west_edges_) colls.push_back(&e);
    auto test = [&](int a, int b, int cc, double& h) {
        double const ax = t->vtx_lon_[a], ay = t->vtx_lat_[a], bx = t->vtx_lon_[b], by = t->vtx_lat_[b];
        double const cx = t->vtx_lon_[cc], cy = t->vtx_lat_[cc];
        double const d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
        if (d == 0.0) return false;
        double const w0 = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / d;
        double const w1 = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / d;
        double const w2 = 1.0 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) return false;
        h = w0 * t->vtx_height_[a] + w1 * t->vtx_height_[b] + w2 * t->vtx_height_[cc];
        return true;
    };
    for (TzxTriStripColl const* coll : colls)
        for (auto const& a : coll->arrays_) {
            if (!a) continue;
            auto const& p = a->indices_;
            int const n = a->getSize();
            double h;
            for (int k = 2; k < n; ++k) {
                bool hit = false;
                if (a->mode_ == TzxIndexArray::triangle_strip)
                    hit = test(p[k - 2], p[k - 1], p[k], h);
                else if (a->mode_ == TzxIndexArray::triangle_fan)
                    hit = test(p[0], p[k - 1], p[k], h);
                else if (k % 3 == 2)
                    hit = test(p[k - 2], p[k - 1], p[k], h);
                if (hit) return h;
            }
        }
    return TzxGroundQuery::no_data;
}

// Arg 0: brute force; 1: through the tiles, cached; 2: through the tiles, cold.
void BM_TileGroundQuery(benchmark::State& state) {
    DemoTerrain& d = demo();
    if (!d.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    d.loadAll();
    int const mode = static_cast<int>(state.range(0));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.05, 0.95);
    double const m = 1.0 / (Amx::deg_to_rad * Tzx::earth_radius);  // degrees per metre
    double lat = lat_c, lon = lon_c;
    TzxSearchTriangle moving(0.0f);
    double sum = 0.0;
    for (auto _ : state) {
        if (mode == 1) {
            lat += 0.6 * m;
            lon += 0.8 * m;
            if (lat > lat_c + 0.1) lat = lat_c, lon = lon_c;
            if (!groundQuery(d.root(), moving, lat, lon)) state.SkipWithError("no ground");
            sum += moving.height_;
        } else {
            lat = d.terrain.lat_min_ + u(rng) * (d.terrain.lat_max_ - d.terrain.lat_min_);
            lon = d.terrain.lon_min_ + u(rng) * (d.terrain.lon_max_ - d.terrain.lon_min_);
            if (mode == 0) {
                sum += bruteForce(d.terrain, lat, lon);
            } else {
                TzxSearchTriangle fresh(0.0f);
                if (!groundQuery(d.root(), fresh, lat, lon)) state.SkipWithError("no ground");
                sum += fresh.height_;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(mode == 0 ? "brute force" : mode == 1 ? "tiles, cached" : "tiles, cold");
}
BENCHMARK(BM_TileGroundQuery)->Arg(0)->Arg(1)->Arg(2);

// Arg: display lists off (0) or on (1). A fresh terrain per run, so the
// tiles load as the view needs them during the warm-up frames.
void BM_TileRefineDraw(benchmark::State& state) {
    int const w = 512, h = 512;
    vtbench::BenchGL gl(w);
    DemoTerrain& d = demo();
    if (gl.ok()) NyxGL::initExtensions();
    if (!gl.ok() || !d.ok) {
        state.SkipWithError(!d.ok ? "demo scenery not built" : "no GL context");
        return;
    }
    NyxContext context;
    NyxScene scene;
    TzxTerrain terrain(&scene);
    TzxTinFile tin;
    TzxLocalReader reader(tin);
    if (!tzxOpenTerrainFiles(terrain, d.dir + "/terrain", tin)) {
        state.SkipWithError("cannot open the scenery");
        return;
    }
    terrain.reader_ = &reader;
    Tzx::use_textures = false;
    Tzx::use_display_lists = state.range(0) != 0;

    // 150 m above the airfield, looking along the runway a little down.
    double const ground = TzxDemoField::airfield_elevation;
    AmxPoint3d const eye = TzxTools::geoToXYZ(lat_c, lon_c, ground + 150.0);
    AmxPoint3d const at = TzxTools::geoToXYZ(lat_c - 0.002, lon_c + 0.03, ground);
    TzxTerrain::curr_origin_ = eye;
    TzxTerrain::cam_pos_ = eye;
    NyxCamera camera;
    camera.viewport_ = {0, 0, w, h};
    camera.setPerspective(60.0, double(w) / h, 1.0, 100000.0);
    AmxVector3d const up = eye - AmxPoint3d(0, 0, 0), dir = at - eye;
    camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                     AmxVector3f(float(up.x), float(up.y), float(up.z)));
    float const k = static_cast<float>(h / (2.0 * std::atan2(camera.getTop(), camera.getNear())));
    auto* root = static_cast<TzxQuadTile*>(terrain.root_tile_.get());
    auto frame = [&] {
        ++scene.frame_;
        root->frustum_state_ = NyxCamera::INTERSECTING;
        root->refine(camera, camera.view_matrix_, k);
        reader.serve();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.apply();
        root->render(camera, camera.view_matrix_);
        glFinish();
    };
    glEnable(GL_DEPTH_TEST);
    glColor3f(0.5f, 0.7f, 0.4f);
    for (int i = 0; i < 12; ++i) frame();  // the view's tiles load
    // Triangles of one frame, counted with the geometry sent directly.
    bool const lists = Tzx::use_display_lists;
    Tzx::use_display_lists = false;
    Tzx::triangle_count = 0;
    frame();
    int const triangles = Tzx::triangle_count;
    Tzx::use_display_lists = lists;
    frame();
    for (auto _ : state) frame();
    state.counters["tin_triangles"] = triangles;
    int drawn = 0;
    for (TzxTinTile* t : terrain.tin_grid_) drawn += t && t->activeInFrame(scene.frame_);
    state.counters["tin_tiles"] = drawn;
    state.SetLabel(lists ? "display lists" : "direct");
    Tzx::use_display_lists = true;
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
}
BENCHMARK(BM_TileRefineDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: Moller-Trumbore over every triangle drawn, nearest in front;
// 1: the ray visitor. Pixels on a grid over the whole view, some sky.
void BM_RayPick(benchmark::State& state) {
    DemoTerrain& d = demo();
    if (!d.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    int const w = 512, h = 512;
    // The view of BM_TileRefineDraw: 150 m above the airfield along the runway.
    double const ground = TzxDemoField::airfield_elevation;
    AmxPoint3d const eye = TzxTools::geoToXYZ(lat_c, lon_c, ground + 150.0);
    AmxPoint3d const at = TzxTools::geoToXYZ(lat_c - 0.002, lon_c + 0.03, ground);
    TzxTerrain::curr_origin_ = eye;
    TzxTerrain::cam_pos_ = eye;
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, w, h};
    camera->setPerspective(60.0, double(w) / h, 1.0, 100000.0);
    AmxVector3d const up = eye - AmxPoint3d(0, 0, 0), dir = at - eye;
    camera->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                      AmxVector3f(float(up.x), float(up.y), float(up.z)));
    float const k = static_cast<float>(h / (2.0 * std::atan2(camera->getTop(), camera->getNear())));
    for (int i = 0; i < 12; ++i) {
        ++d.scene.frame_;
        d.root()->frustum_state_ = NyxCamera::INTERSECTING;
        d.root()->refine(*camera, camera->view_matrix_, k);
        d.reader.serve();
    }
    std::vector<TzxRayIntersectVisitor::Triangle> const tris = TzxRayIntersectVisitor::drawnTriangles(d.terrain);
    bool const brute = state.range(0) == 0;
    // The visitor names each hit on standard error: not part of the measure.
    std::optional<benchsupport::QuietStderr> quiet(std::in_place);
    // 16 x 16 pixels over the view, with their lines from the near plane.
    struct Pixel {
        int x, y;
        AmxPoint3d o;
        AmxVector3d v;
    };
    std::vector<Pixel> pixels;
    for (int i = 0; i < 256; ++i) {
        TzxRayIntersectVisitor ray(camera.get(), 16 + 32 * (i % 16), 16 + 32 * (i / 16));
        ray.searchTerrain(d.terrain);
        pixels.push_back({ray.win_x_, ray.win_y_, ray.ray_origin_, ray.ray_dir_});
    }
    int pixel = 0, hits = 0, picks = 0;
    for (auto _ : state) {
        Pixel const& px = pixels[pixel++ % pixels.size()];
        ++picks;
        if (brute) {
            double best = -1.0;
            for (auto const& t : tris) {
                std::optional<double> const tt = vttest::mollerTrumbore(px.o, px.v, t.a, t.b, t.c);
                if (tt && *tt >= 0.0 && (best < 0.0 || *tt < best)) best = *tt;
            }
            hits += best >= 0.0;
        } else {
            TzxRayIntersectVisitor ray(camera.get(), px.x, px.y);
            ray.searchTerrain(d.terrain);
            hits += !ray.hits_.empty();
        }
    }
    quiet.reset();
    state.counters["hit_share"] = picks ? double(hits) / picks : 0.0;
    state.counters["drawn_triangles"] = double(tris.size());
    state.SetLabel(brute ? "Moller-Trumbore, all drawn" : "ray visitor");
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
}
BENCHMARK(BM_RayPick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
