// Terrain files: the builder's throughput on the demo scenery (with its
// textures, and the geometry alone), and reading every TIN tile record of
// the demo set through the record readers against a plain read() of the same
// file (both in MB/s, the file in the page cache).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "TzxGridFile.h"
#include "TzxDemoField.h"
#include "TzxTerrainBuilder.h"
#include "TzxTinRecord.h"

namespace {

// The demo scenery as tools/demo.sh builds it.
TzxBuildParams demoParams(int tex_size) {
    TzxBuildParams s = TzxBuildParams::around(44.2, 5.9, 60000.0, 6);
    s.tin_levels = 4;
    s.tex_size = tex_size;
    return s;
}

// Owns a fresh directory for as long as the object lives. mkdtemp writes the real name over the
// X's in t; if it fails, path stays empty and the destructor removes nothing. Don't copy one: the
// first copy to go would delete the directory under the other.
struct TempDir {
    TempDir() {
        std::string t = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/vtterrain.XXXXXX");
        path = mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir() {
        // With an error_code remove_all reports failure through ec; a filesystem exception leaving
        // a destructor would end the program.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

std::uintmax_t treeBytes(std::string const& dir) {
    std::uintmax_t n = 0;
    for (auto const& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

void BM_TerrainBuildDemo(benchmark::State& state) {
    TzxDemoField const demo(44.2, 5.9, 1);
    TzxBuildParams params = demoParams(static_cast<int>(state.range(0)));
    params.threads = static_cast<int>(state.range(1));
    TempDir tmp;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        if (!buildTerrain(demo, params, tmp.path + "/demo", error)) state.SkipWithError(error.c_str());
        // Measuring and deleting the output stay off the clock. The delete also makes the next
        // iteration build from nothing rather than over existing files.
        state.PauseTiming();
        bytes = treeBytes(tmp.path + "/demo");
        std::filesystem::remove_all(tmp.path + "/demo");
        state.ResumeTiming();
    }
    // bytes holds the size of the last build alone, so it is multiplied by the iterations: two
    // builds of 10 MB count as 20 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["cells/s"] = benchmark::Counter(double(params.cells() * params.cells()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
// Textures of 128 texels on every thread, on one, and the geometry alone.
BENCHMARK(BM_TerrainBuildDemo)->Args({128, 0})->Args({128, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();

// The demo set's geometry, built once for the read benchmarks.
struct DemoTin {
    DemoTin() {
        TzxDemoField const demo(44.2, 5.9, 1);
        std::string error;
        buildTerrain(demo, demoParams(0), tmp.path, error);
        tin = tmp.path + "/terrain.tin";
        FILE* f = std::fopen((tmp.path + "/terrain.grd").c_str(), "rb");
        FILE* i = std::fopen((tmp.path + "/terrain.idx").c_str(), "rb");
        FILE* t = std::fopen(tin.c_str(), "rb");
        if (f && i && t) {
            // The header comes first because readIndex needs it, along with the size of the TIN
            // file. If one of the three files doesn't open, offsets stays empty and size 0.
            header.read(f);
            size = Kbx::bytesLeft(t);
            Tzx::readIndex(i, header, size, offsets);
        }
        for (FILE* x : {f, i, t})
            if (x) std::fclose(x);
    }
    TempDir tmp;
    std::string tin;
    Tzx::HeaderInfo header;
    std::vector<std::uint32_t> offsets;
    long size = 0;
};

DemoTin const& demoTin() {
    // Built on the first call, which both read benchmarks make before their timed loop, and kept
    // until the program exits, when tmp deletes the files.
    static DemoTin const d;
    return d;
}

void BM_TinRecordsRead(benchmark::State& state) {
    DemoTin const& d = demoTin();
    Tzx::use_triangle_lists = state.range(0) != 0;
    for (auto _ : state) {
        FILE* f = std::fopen(d.tin.c_str(), "rb");
        for (std::size_t i = 0; i < d.offsets.size(); ++i) {
            // A record runs up to the next one's offset, the last one to the end of the file. With
            // offsets 100 and 250 and a size of 400, both are 150 bytes long. This relies on
            // offsets rising in file order.
            long const end = i + 1 < d.offsets.size() ? long(d.offsets[i + 1]) : d.size;
            Tzx::TinRecord r;
            std::fseek(f, long(d.offsets[i]), SEEK_SET);
            if (!r.read(f, true, end - long(d.offsets[i]))) state.SkipWithError("record refused");
            benchmark::DoNotOptimize(r.levels.data());
        }
        std::fclose(f);
    }
    // The switch is global, so it is put back for whatever runs next.
    Tzx::use_triangle_lists = false;
    state.SetBytesProcessed(std::int64_t(d.size) * state.iterations());
}
BENCHMARK(BM_TinRecordsRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TinPlainRead(benchmark::State& state) {
    DemoTin const& d = demoTin();
    std::vector<char> buf(static_cast<std::size_t>(d.size));
    for (auto _ : state) {
        int const fd = open(d.tin.c_str(), O_RDONLY);
        std::size_t got = 0;
        // read may return less than asked, so each call continues at got; end of file (0) or an
        // error (-1) ends the loop.
        for (ssize_t n; got < buf.size() && (n = read(fd, buf.data() + got, buf.size() - got)) > 0;) got += n;
        close(fd);
        benchmark::DoNotOptimize(buf.data());
    }
    // The same byte count as in BM_TinRecordsRead, so the two rates compare directly.
    state.SetBytesProcessed(std::int64_t(d.size) * state.iterations());
}
BENCHMARK(BM_TinPlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
