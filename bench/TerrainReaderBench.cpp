// The terrain reader's throughput: every texture and every TIN tile record of
// the demo scenery, handed to the reader thread as requests and taken back
// as a frame loop would, in MB of decoded data per second (texture pixels as
// decompressed, TIN records as read). Once with the pause the reader thread
// takes when it runs out of work as the simulator sets it, and once without.
//
// VT_BENCH_TERRAIN_DIR names where the scenery is built, so that
// tools/bench.sh can time zcat on the same files, and vt_terrainstream
// (the same streams as a process) beside it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "NyxScene.h"
#include "TerrainStream.h"
#include "TzxDemoField.h"
#include "TzxTerrainBuilder.h"

namespace {

struct ReaderScenery {
    ReaderScenery() {
        if (char const* env = std::getenv("VT_BENCH_TERRAIN_DIR")) {
            dir = env;
        } else {
            std::string t = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/vtreader.XXXXXX");
            dir = mkdtemp(t.data()) ? t : std::string();
            owned = true;
        }
        TzxBuildParams params = TzxBuildParams::around(44.2, 5.9, 60000.0, 6);
        params.tin_levels = 4;
        params.tex_size = 256;
        std::string error;
        // A scenery this fixture finished building before is used again.
        std::string const stamp = dir + "/.reader-bench-built";
        if (dir.empty()) return;
        if (!std::filesystem::exists(stamp)) {
            if (!buildTerrain(TzxDemoField(44.2, 5.9, 1), params, dir, error)) return;
            if (FILE* f = std::fopen(stamp.c_str(), "w")) std::fclose(f);
        }
        set = std::make_unique<terrainstream::SetFiles>(dir);
        ok = set->ok;
    }
    ~ReaderScenery() {
        std::error_code ec;
        if (owned) std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    bool owned = false;
    bool ok = false;
    std::unique_ptr<terrainstream::SetFiles> set;
};

ReaderScenery const& readerScenery() {
    static ReaderScenery const s;
    return s;
}

void BM_TerrainReaderThroughput(benchmark::State& state) {
    ReaderScenery const& s = readerScenery();
    if (!s.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    Tzx::data_reader_sleep = static_cast<int>(state.range(0));
    terrainstream::Counts all;
    for (auto _ : state) {
        terrainstream::Counts const n = terrainstream::streamRecords(s.dir, *s.set);
        all.bytes += n.bytes;
        all.failed += n.failed;
        all.requests = n.requests;
    }
    Tzx::data_reader_sleep = 2000;
    if (all.failed) state.SkipWithError("requests failed");
    state.SetBytesProcessed(all.bytes);
    state.counters["requests"] = double(all.requests);
}
// The simulator's pause when out of work, and none.
BENCHMARK(BM_TerrainReaderThroughput)->Arg(2000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same data through the terrain's own requests: the tile tree made over
// the scenery and streamed by its reader, TIN tiles loaded level by level
// into the tiles and their vertices computed as a frame would.
void BM_TerrainStreamDemo(benchmark::State& state) {
    ReaderScenery const& s = readerScenery();
    if (!s.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    Tzx::data_reader_sleep = static_cast<int>(state.range(0));
    terrainstream::Counts all;
    for (auto _ : state) {
        state.PauseTiming();
        NyxScene scene;
        std::unique_ptr<TzxTerrain> terrain = terrainstream::openTerrain(scene, s.dir);
        if (!terrain) {
            state.SkipWithError("scenery not opened");
            break;
        }
        state.ResumeTiming();
        terrainstream::Counts const n = terrainstream::streamTiles(*terrain, s.dir);
        all.bytes += n.bytes;
        all.failed += n.failed;
        all.requests = n.requests;
        state.PauseTiming();
        terrain.reset();
        state.ResumeTiming();
    }
    Tzx::data_reader_sleep = 2000;
    if (all.failed) state.SkipWithError("requests failed");
    state.SetBytesProcessed(all.bytes);
    state.counters["requests"] = double(all.requests);
}
BENCHMARK(BM_TerrainStreamDemo)->Arg(2000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
