// The live-tracking client: fix lines parsed per second, straight and
// through a reply from a local server, and a 10 MiB gzip reply inflated
// (tools/bench.sh times zcat on the same file, named by
// VT_BENCH_TRACKING_GZ, and prints the ratio).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "BenchCommon.h"
#include "FakeTrackingServer.h"
#include "VskGzip.h"
#include "VskTrackingAircraft.h"
#include "VskVPosClient.h"

namespace {

// Builds a repeatable text of fix lines and measures three stages of handling it: parsing line by
// line, a whole poll over HTTP-style request and reply, and inflating alone. fixText feeds all
// three benchmarks; splitLines cuts it up for the first, and gzip packs it for the other two. The
// two parsing benchmarks create a new Fleet in each iteration with the timer paused, so every pass
// starts with aircraft that hold no earlier fixes. The tracker ids and the date in the text must
// agree with those set in Fleet.
constexpr int fleet = 10;

// Fix lines of fleet gliders, one line per glider every 2 s from 08:00;
// 57 bytes a line.
std::string fixText(std::size_t lines) {
    // The number formats and value ranges keep every line the same length, which the 10 MiB
    // benchmark relies on when it divides by 57.
    std::string text;
    char buf[160];
    for (std::size_t i = 0; i < lines; ++i) {
        int const id = static_cast<int>(i % fleet);
        long const t = 8 * 3600 + static_cast<long>(i / fleet) * 2 % 36000;
        std::snprintf(buf, sizeof buf, "TRK%07d,20260717%02ld%02ld%02ld,%.7f,%.7f,%.1f,1\r\n", id, t / 3600,
                      t / 60 % 60, t % 60, 47.0 + 1e-5 * static_cast<double>(i % 5000), 8.0 + 0.01 * id,
                      1000.0 + static_cast<double>(i % 700));
        text += buf;
    }
    return text;
}

// Each piece keeps its CR LF. The text must end with a newline, as fixText's does.
std::vector<std::string> splitLines(std::string const& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const lf = text.find('\n', at);
        out.push_back(text.substr(at, lf + 1 - at));
        at = lf + 1;
    }
    return out;
}

struct Fleet {
    std::vector<std::unique_ptr<VskTrackingAircraft>> aircraft;
    // Declared after the aircraft, so it is destroyed before them; it is given only raw pointers
    // to them.
    VskVPosClient client;
    Fleet() {
        benchsupport::QuietStderr quiet;
        client.setQueryDate("20260717");
        for (int i = 0; i < fleet; ++i) {
            aircraft.push_back(std::make_unique<VskTrackingAircraft>());
            char id[16];
            std::snprintf(id, sizeof id, "TRK%07d", i);
            aircraft.back()->tracker_id_ = id;
            client.addAircraft(aircraft.back().get());
        }
    }
};

std::string gzip(std::string const& text) {
    z_stream s{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // With room for deflateBound bytes, a single deflate call with Z_FINISH can complete the
    // stream; the string is then cut to total_out.
    std::string out(deflateBound(&s, text.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

void BM_TrackingFixLines(benchmark::State& state) {
    std::vector<std::string> const lines = splitLines(fixText(100000));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fleet>();
        state.ResumeTiming();
        for (std::string const& l : lines) f->client.parseFixLine(l);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_TrackingFixLines)->Unit(benchmark::kMillisecond);

// One poll whose reply holds 100 000 lines, from a server on 127.0.0.1;
// arg 1: gzip-compressed.
void BM_TrackingFixReply(benchmark::State& state) {
    bool const gz = state.range(0) != 0;
    std::string const text = fixText(100000);
    // The server's handler captures this string by reference, so it must be declared before the
    // server and outlive it.
    std::string const reply = gz ? gzip(text) : text;
    FakeTrackingServer server([&](std::string const&) {
        FakeTrackingServer::Reply r;
        r.body = reply;
        return r;
    });
    benchsupport::QuietStderr quiet;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fleet>();
        f->client.setLoginHost("bench", "bench", "127.0.0.1", server.port());
        f->client.setUseCompression(gz);
        state.ResumeTiming();
        f->client.getNewData(86399.0);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TrackingFixReply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reply of 10 MiB of fix lines (184 000 lines: within the line cap),
// gzip-compressed, written to VT_BENCH_TRACKING_GZ for the zcat run beside
// it.
void BM_TrackingGzDecompress10MiB(benchmark::State& state) {
    std::string text = fixText(10 * 1024 * 1024 / 57 + 1);
    // 183 961 lines make 10 485 777 bytes, so this cuts 17 bytes off the last line to reach
    // exactly 10 MiB.
    text.resize(10 * 1024 * 1024, '\n');
    std::string const gz = gzip(text);
    if (char const* path = std::getenv("VT_BENCH_TRACKING_GZ")) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(gz.data(), 1, gz.size(), f);
            std::fclose(f);
        }
    }
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (gzDecompress(gz, out) != Z_OK || out.size() != text.size()) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts inflated bytes, not compressed ones.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["compressed_bytes"] = static_cast<double>(gz.size());
}
BENCHMARK(BM_TrackingGzDecompress10MiB)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
