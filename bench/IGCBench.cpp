// Flight files: loading a 10-hour IGC file of 1-second fixes (36 000 B
// records, as long competition flights and replays give them), and the
// resume read of a 4-hour flight log (28 800 records at 0.5 s).
// VT_BENCH_IGC_FILE names where the IGC file is written, so that
// tools/bench.sh can time gpsbabel reading the same file.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "IGC.h"
#include "VskFlightLog.h"

namespace {

std::string benchFile(char const* env, char const* name) {
    char const* path = std::getenv(env);
    if (path && *path) return path;
    char const* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

// A thermalling flight: circles drifting east, climbing and gliding.
void makeIgcFile(std::string const& path) {
    IGC::LogFile log;
    log.date_ = IGC::Date(17, 12, 26);
    log.pilot_ = "Bench";
    for (int i = 0; i < 36000; ++i) {
        double const a = i * 0.25;
        double const lat = 47.0 + 0.002 * std::sin(a) + 1e-6 * i;
        double const lon = 8.0 + 0.003 * std::cos(a) + 3e-6 * i;
        int const alt = 800 + static_cast<int>(700.0 * std::sin(i / 900.0) + 700.0);
        int const s = 9 * 3600 + i;
        log.addFix(s / 3600, s / 60 % 60, s % 60, lat, lon, alt, alt + 12, 'A', 5, 9, i % 3 ? 0 : 120);
    }
    log.save(path);
}

void BM_IGCLoad10h(benchmark::State& state) {
    std::string const path = benchFile("VT_BENCH_IGC_FILE", "vt_bench_10h.igc");
    makeIgcFile(path);
    for (auto _ : state) {
        IGC::LogFile log;
        if (!log.load(path) || log.getNumFixes() != 36000) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(log.fixes_.data());
    }
    state.counters["fixes/s"] = benchmark::Counter(36000.0, benchmark::Counter::kIsIterationInvariantRate);
    if (!std::getenv("VT_BENCH_IGC_FILE")) std::remove(path.c_str());
}
BENCHMARK(BM_IGCLoad10h)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlightLogResume4h(benchmark::State& state) {
    std::string const path = benchFile("VT_BENCH_FLIGHTLOG_FILE", "vt_bench_4h.log");
    int const records = 4 * 3600 * 2;
    {
        VskFlightLog log;
        log.open(path, false);
        for (int i = 0; i < records; ++i) {
            VskFlightLog::Record r;
            r.time_ = 36000.0f + 0.5f * i;
            r.latitude_ = 47.0 + 1e-5 * i;
            r.longitude_ = 8.0;
            r.altitude_ = 1000.0 + std::sin(i / 100.0) * 300.0;
            log.writeRecord(r);
        }
    }
    for (auto _ : state) {
        // What a resume does: open for appending, rewind, read every record.
        VskFlightLog log;
        if (!log.open(path, true)) state.SkipWithError("open failed");
        log.rewind();
        double sum = 0.0;
        for (int i = 0; i < log.numRecords(); ++i) {
            VskFlightLog::Record r;
            if (!log.readRecord(r)) state.SkipWithError("read failed");
            sum += r.altitude_;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["records/s"] = benchmark::Counter(records, benchmark::Counter::kIsIterationInvariantRate);
    std::remove(path.c_str());
}
BENCHMARK(BM_FlightLogResume4h)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
