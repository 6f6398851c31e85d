// Loading the terrain before a flight and asking it for the ground.
//
// BM_TerrainPrefetchArea loads a 50 km demo-like scenery around its centre
// synchronously, as the start of a flight does (the terrain group's
// prefetchArea, 25 km around, no memory limit): every TIN tile to the level
// a 1024 x 768 view from the centre needs, and the texture that view needs
// for each tile, uploaded to GL. BM_TerrainReadInflate reads the same bytes
// in one thread without doing anything with them: the whole TIN file, and
// every texture file the prefetch loaded, inflated. Both count the bytes
// read (TIN file bytes plus inflated texture bytes), so their rates compare.
//
// BM_TerrainElevationQueries asks for the elevation from 4 threads that
// share the terrain under one mutex, as the simulator's main thread and the
// wave finder do, each walking its own track in 50 m steps: with the
// terrain's own search record (calcElevation), and with a record per
// thread (findTriangle).

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "TzxDataReaderThread.h"
#include "TzxGeo.h"
#include "TzxDemoField.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTerrainGroup.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace {

constexpr double lat_c = 44.2, lon_c = 5.9;

struct PrefetchScenery {
    PrefetchScenery() {
        // VT_BENCH_PREFETCH_DIR keeps the scenery for later runs: built once.
        if (char const* env = std::getenv("VT_BENCH_PREFETCH_DIR")) {
            dir = env;
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
        } else {
            std::string t = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/vtprefetch.XXXXXX");
            if (!mkdtemp(t.data())) return;
            dir = t;
            owned = true;
        }
        std::string const stamp = dir + "/.prefetch-bench-built";
        if (std::filesystem::exists(stamp)) {
            ok = true;
            return;
        }
        TzxBuildParams params = TzxBuildParams::around(lat_c, lon_c, 50000.0, 6);
        params.tin_levels = 4;
        params.tex_size = 256;
        std::string error;
        ok = buildTerrain(TzxDemoField(lat_c, lon_c, 1), params, dir, error);
        if (!ok) std::fprintf(stderr, "scenery not built: %s\n", error.c_str());
        if (ok)
            if (FILE* f = std::fopen(stamp.c_str(), "w")) std::fclose(f);
    }
    ~PrefetchScenery() {
        std::error_code ec;
        if (owned) std::filesystem::remove_all(dir, ec);
    }
    std::string base() const { return dir + "/terrain"; }

    std::string dir;
    bool owned = false;
    bool ok = false;
    // What one prefetch loaded: the texture files, filled by the first run.
    std::vector<std::string> textures;
};

PrefetchScenery& scenery() {
    static PrefetchScenery s;
    return s;
}

NyxCamera viewCamera() {
    NyxCamera camera;
    camera.viewport_ = {0, 0, 1024, 768};
    camera.setPerspective(60.0, 1024.0 / 768.0, 1.0, 200000.0);
    return camera;
}

void loadedTextures(TzxTile* tile, std::vector<std::string>& files) {
    if (!tile) return;
    if (tile->texture_ && tile->texture_->state_ == TzxTexture::LOADED) files.push_back(tile->texture_->file_);
    if (auto* q = dynamic_cast<TzxQuadTile*>(tile))
        for (auto const& c : q->children_) loadedTextures(c.get(), files);
}

void BM_TerrainPrefetchArea(benchmark::State& state) {
    PrefetchScenery& s = scenery();
    vtbench::BenchGL gl;
    if (!s.ok || !gl.ok()) {
        state.SkipWithError(s.ok ? "no GL context" : "scenery not built");
        return;
    }
    NyxGL::initExtensions();
    NyxCamera const camera = viewCamera();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<NyxScene>();
        scene->texture_manager_.setMaxMemUsage(1 << 30, 1.0f);
        KbxRef<TzxTerrainGroup> group(new TzxTerrainGroup(scene.get()));
        if (!group->addTerrainFile(s.base(), 0, 0, 0)) {
            state.SkipWithError("scenery not opened");
            break;
        }
        TzxTerrain::memsize_ = 0;
        state.ResumeTiming();
        group->prefetchArea(lat_c, lon_c, std::int64_t(1) << 40, std::int64_t(1) << 40, 25000.0, camera, nullptr);
        glFinish();
        state.PauseTiming();
        std::vector<std::string> files;
        loadedTextures(group->terrains_[0]->root_tile_.get(), files);
        for (std::string const& f : files) {
            gzFile z = gzopen(f.c_str(), "rb");
            std::vector<char> buf(1 << 16);
            int n;
            while (z && (n = gzread(z, buf.data(), unsigned(buf.size()))) > 0) bytes += n;
            if (z) gzclose(z);
        }
        std::error_code ec;
        bytes += std::int64_t(std::filesystem::file_size(s.base() + ".tin", ec));
        if (s.textures.empty()) s.textures = files;
        state.counters["textures"] = double(files.size());
        group = nullptr;
        scene.reset();
        state.ResumeTiming();
    }
    TzxTerrain::memsize_ = 0;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TerrainPrefetchArea)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TerrainReadInflate(benchmark::State& state) {
    PrefetchScenery const& s = scenery();
    if (!s.ok || s.textures.empty()) {
        state.SkipWithError(s.ok ? "run after BM_TerrainPrefetchArea" : "scenery not built");
        return;
    }
    std::int64_t bytes = 0;
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        FILE* tin = std::fopen((s.base() + ".tin").c_str(), "rb");
        std::size_t n;
        while (tin && (n = std::fread(buf.data(), 1, buf.size(), tin)) > 0) bytes += std::int64_t(n);
        if (tin) std::fclose(tin);
        for (std::string const& f : s.textures) {
            gzFile z = gzopen(f.c_str(), "rb");
            int m;
            while (z && (m = gzread(z, buf.data(), unsigned(buf.size()))) > 0) bytes += m;
            if (z) gzclose(z);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TerrainReadInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scenery loaded to its finest levels once, shared by the query threads.
struct LoadedTerrain {
    LoadedTerrain() {
        if (!scenery().ok) return;
        terrain = new TzxTerrain(&scene);
        ok = terrain->initialize(scenery().base());
        if (ok) terrain->prefetchTile(lat_c, lon_c, terrain->nlat_);
    }
    NyxScene scene;
    KbxRef<TzxTerrain> terrain;
    bool ok = false;
    std::mutex mutex;  // the application's terrain mutex
};

LoadedTerrain& loadedTerrain() {
    static LoadedTerrain l;
    return l;
}

void BM_TerrainElevationQueries(benchmark::State& state) {
    LoadedTerrain& l = loadedTerrain();
    if (!l.ok) {
        state.SkipWithError("scenery not loaded");
        return;
    }
    bool const own_record = state.range(0) != 0;
    TzxTerrain const& t = *l.terrain;
    std::mt19937 rng(1234u + unsigned(state.thread_index()));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double const margin = 0.05;
    double lat = t.lat_min_ + (margin + (1 - 2 * margin) * u(rng)) * (t.lat_max_ - t.lat_min_);
    double lon = t.lon_min_ + (margin + (1 - 2 * margin) * u(rng)) * (t.lon_max_ - t.lon_min_);
    double heading = u(rng) * 6.283185307179586;
    double const step = 50.0 * Tzx::meters_to_deg;
    TzxSearchTriangle tri(0.0f);
    std::int64_t found = 0;
    for (auto _ : state) {
        lat += step * std::cos(heading);
        lon += step * std::sin(heading) / std::cos(lat * 0.017453292519943295);
        // Turn back before the edge.
        if (lat < t.lat_min_ + margin * (t.lat_max_ - t.lat_min_) || lat > t.lat_max_ - margin * (t.lat_max_ - t.lat_min_) ||
            lon < t.lon_min_ + margin * (t.lon_max_ - t.lon_min_) || lon > t.lon_max_ - margin * (t.lon_max_ - t.lon_min_))
            heading += 3.141592653589793 * (0.5 + u(rng));
        std::lock_guard<std::mutex> lock(l.mutex);
        if (own_record) {
            found += t.findTriangle(lat, lon, tri);
        } else {
            found += t.calcElevation(lat, lon, 0.0) != TzxGroundQuery::no_data;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainElevationQueries)->Arg(0)->Arg(1)->Threads(4)->UseRealTime();

}  // namespace
