// MD5 throughput: from memory, and over a whole file named by the
// environment variable VT_BENCH_MD5_FILE (tools/bench.sh makes a 100 MB one)
// read through a FILE* and through a stream.

#include "MD5.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The benchmark file and its size, or an empty path when none is given.
bool md5File(benchmark::State& state, std::string& path, std::int64_t& size) {
    char const* env = std::getenv("VT_BENCH_MD5_FILE");
    if (!env || !*env) {
        state.SkipWithError("VT_BENCH_MD5_FILE not set");
        return false;
    }
    std::error_code ec;
    auto n = std::filesystem::file_size(env, ec);
    if (ec) {
        state.SkipWithError("VT_BENCH_MD5_FILE cannot be read");
        return false;
    }
    path = env;
    size = static_cast<std::int64_t>(n);
    return true;
}

void keep(MD5 const& md5) {
    std::unique_ptr<char[]> hex(md5.hex_digest());
    benchmark::DoNotOptimize(hex[0]);
}

void BM_MD5Memory(benchmark::State& state) {
    std::size_t const n = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> data(n);
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (auto _ : state) {
        MD5 md5;
        md5.update(data.data(), static_cast<unsigned int>(n));
        md5.finalize();
        keep(md5);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_MD5Memory)->Arg(64)->Arg(1 << 20);

void BM_MD5File(benchmark::State& state) {
    std::string path;
    std::int64_t size = 0;
    if (!md5File(state, path, size)) return;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open VT_BENCH_MD5_FILE");
            return;
        }
        MD5 md5(f);  // reads and closes the file
        keep(md5);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_MD5File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MD5Stream(benchmark::State& state) {
    std::string path;
    std::int64_t size = 0;
    if (!md5File(state, path, size)) return;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        MD5 md5(in);
        keep(md5);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_MD5Stream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
