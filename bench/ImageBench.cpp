// Images: the DXT codec beside libsquish in the same run (pixels per second
// and the error of each), JPEG decoding of a 4096 x 4096 file, loading
// 2048 x 2048 files of the other formats, refusing small files that announce
// huge pictures, and scaling 2048 x 2048 to 512 x 512. tools/bench.sh times djpeg and ImageMagick on
// the same work and prints the ratios.

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "KbxRef.h"
#include "NyxDXT.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxImageJpegIO.h"
#include "NyxScaleImage.h"

namespace {

// A photograph-like test picture: smooth gradients, edges and grain.
NyxImage picture(int w, int h) {
    NyxImage img;
    img.setSize(w, h);
    img.setFormat(NyxImage::RGBA_32);
    img.allocData();
    std::mt19937 gen(5);
    std::normal_distribution<double> grain(0.0, 6.0);
    unsigned char* p = img.getData(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            double const u = double(x) / w, v = double(y) / h;
            double r = 128 + 100 * std::sin(9 * u + 3 * v), g = 255 * v, b = 128 + 120 * std::cos(14 * u * v);
            if (((x / 37) + (y / 53)) % 4 == 0) r = 255 - r;
            r += grain(gen);
            g += grain(gen);
            b += grain(gen);
            p[0] = static_cast<unsigned char>(std::clamp(r, 0.0, 255.0));
            p[1] = static_cast<unsigned char>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<unsigned char>(std::clamp(b, 0.0, 255.0));
            p[3] = static_cast<unsigned char>((x ^ y) & 0xFF);
        }
    return img;
}

NyxImage const& dxtSource() {
    static NyxImage const img = picture(1024, 1024);
    return img;
}

NyxImage::Format dxtFormat(int i) { return i == 1 ? NyxImage::RGBA_DXT1 : NyxImage::RGBA_DXT5; }
int squishFlags(int i) { return i == 1 ? squish::kDxt1 : squish::kDxt5; }

// RMS error of the colour channels of a decoded picture against the source.
double rmse(unsigned char const* a, unsigned char const* b, std::int64_t pixels) {
    double sum = 0;
    for (std::int64_t i = 0; i < pixels; ++i)
        for (int k = 0; k < 3; ++k) {
            double const d = double(a[i * 4 + k]) - b[i * 4 + k];
            sum += d * d;
        }
    return std::sqrt(sum / (pixels * 3));
}

NyxImage opaque(NyxImage const& src) {
    NyxImage img(src);
    for (std::int64_t i = 0; i < img.numPixels(); ++i) img.getData(0)[i * 4 + 3] = 255;
    return img;
}

void BM_DxtEncode(benchmark::State& state) {
    NyxImage const src = state.range(0) == 1 ? opaque(dxtSource()) : dxtSource();
    NyxImage out;
    for (auto _ : state) {
        Nyx::compressDXTC(src, out, dxtFormat(static_cast<int>(state.range(0))));
        benchmark::DoNotOptimize(out.getData(0));
    }
    NyxImage back;
    out.convert(NyxImage::RGBA_32, back);
    state.counters["rmse"] = rmse(src.getData(0), back.getData(0), src.numPixels());
    state.SetItemsProcessed(state.iterations() * src.numPixels());
}
BENCHMARK(BM_DxtEncode)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// libsquish with a uniform colour metric; range fit is its fast mode,
// cluster fit its default.
void BM_SquishEncode(benchmark::State& state) {
    int const dxt = static_cast<int>(state.range(0));
    NyxImage const src = dxt == 1 ? opaque(dxtSource()) : dxtSource();
    int const fit = state.range(1) ? squish::kColourClusterFit : squish::kColourRangeFit;
    float metric[3] = {1, 1, 1};
    std::vector<unsigned char> blocks(static_cast<size_t>(squish::GetStorageRequirements(1024, 1024, squishFlags(dxt))));
    for (auto _ : state) {
        squish::CompressImage(src.getData(0), 1024, 1024, blocks.data(), squishFlags(dxt) | fit, metric);
        benchmark::DoNotOptimize(blocks.data());
    }
    std::vector<unsigned char> back(1024 * 1024 * 4);
    squish::DecompressImage(back.data(), 1024, 1024, blocks.data(), squishFlags(dxt));
    state.counters["rmse"] = rmse(src.getData(0), back.data(), src.numPixels());
    state.SetItemsProcessed(state.iterations() * src.numPixels());
}
BENCHMARK(BM_SquishEncode)->Args({1, 0})->Args({1, 1})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMillisecond);

void BM_DxtDecode(benchmark::State& state) {
    NyxImage dxt, out;
    Nyx::compressDXTC(dxtSource(), dxt, dxtFormat(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        Nyx::decompressDXTC(dxt, out, NyxImage::RGBA_32);
        benchmark::DoNotOptimize(out.getData(0));
    }
    state.SetItemsProcessed(state.iterations() * dxt.numPixels());
}
BENCHMARK(BM_DxtDecode)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_SquishDecode(benchmark::State& state) {
    int const f = static_cast<int>(state.range(0));
    NyxImage dxt;
    Nyx::compressDXTC(dxtSource(), dxt, dxtFormat(f));
    std::vector<unsigned char> out(1024 * 1024 * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), 1024, 1024, dxt.getData(0), squishFlags(f));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * dxt.numPixels());
}
BENCHMARK(BM_SquishDecode)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The JPEG named by VT_BENCH_JPEG_FILE (tools/bench.sh makes a 4096 x 4096
// one), else one written here.
std::string jpegFile() {
    if (char const* f = std::getenv("VT_BENCH_JPEG_FILE")) return f;
    static std::string path;
    if (path.empty()) {
        path = "/tmp/vt_bench_4096.jpg";
        NyxImage img = picture(4096, 4096);
        NyxImageJpegIO writer(path.c_str());
        writer.quality_ = 90;
        img.save(writer);
    }
    return path;
}

void BM_JpegDecode(benchmark::State& state) {
    std::string const path = jpegFile();
    NyxImage img;
    for (auto _ : state) {
        NyxImageJpegIO reader(path.c_str());
        if (!img.load(reader)) {
            state.SkipWithError("JPEG file did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * img.numPixels());
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

// A 2048 x 2048 file of each other format our writers make, as a texture
// would come: PNG, TIFF (a strip a row), JPEG 2000 (lossless), DXT5 DDS
// gzipped.
char const* const file_kinds[] = {"png", "tif", "jp2", "dds.gz"};

void BM_ImageFileLoad(benchmark::State& state) {
    std::string const ext = file_kinds[state.range(0)];
    std::string const path = "/tmp/vt_bench_2048." + ext;
    static bool written[std::size(file_kinds)] = {};
    if (!written[state.range(0)]) {
        NyxImage img = picture(2048, 2048);
        if (ext == "dds.gz") img.convert(NyxImage::RGBA_DXT5);
        KbxRef<NyxImageIO> writer = NyxImageIO::create(path.c_str(), nullptr);
        written[state.range(0)] = writer && img.save(*writer);
    }
    state.SetLabel(ext);
    NyxImage img;
    for (auto _ : state) {
        KbxRef<NyxImageIO> reader = NyxImageIO::create(path.c_str(), nullptr);
        if (!reader || !img.load(*reader)) {
            state.SkipWithError("file did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * img.numPixels());
}
BENCHMARK(BM_ImageFileLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The hostile files of the reader tests (render/tests/data/hostile: a few
// hundred bytes announcing 8192 or 16384 pixels square), each refused at
// the largest side limit so that every reader goes as far as its data check.
void BM_HostileImageRefused(benchmark::State& state) {
    static char const* const names[] = {"cut16k.jpg", "cut16k.tif", "empty16k.png", "cut8k.jp2",
                                        "cut8k.bmp",  "cut8k.tga",  "rle8k.tga",    "small8k.dds.gz"};
    std::string const path = std::string(VT_SOURCE_DIR "/render/tests/data/hostile/") + names[state.range(0)];
    state.SetLabel(names[state.range(0)]);
    NyxImageIO::setMaxSide(NyxImageIO::max_side_limit);
    {
        // The readers' refusals go to standard error: not into the figures.
        benchsupport::QuietStderr quiet;
        for (auto _ : state) {
            NyxImage img;
            KbxRef<NyxImageIO> reader = NyxImageIO::create(path.c_str(), nullptr);
            if (!reader || img.load(*reader)) {
                state.SkipWithError("not refused");
                break;
            }
        }
    }
    NyxImageIO::setMaxSide(NyxImageIO::default_max_side);
}
BENCHMARK(BM_HostileImageRefused)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_Scale2048To512(benchmark::State& state) {
    static NyxImage const src = [] {
        NyxImage img = picture(2048, 2048);
        img.convert(NyxImage::RGB_24);
        return img;
    }();
    NyxScaleImage scale(512, 512, static_cast<Nyx::ResampMethod>(state.range(0)));
    NyxImage out;
    for (auto _ : state) {
        src.transform(scale, out);
        benchmark::DoNotOptimize(out.getData(0));
    }
    state.SetItemsProcessed(state.iterations() * src.numPixels());
}
BENCHMARK(BM_Scale2048To512)
    ->Arg(Nyx::BOX)
    ->Arg(Nyx::TRIANGLE)
    ->Arg(Nyx::MITCHELL)
    ->Arg(Nyx::LANCZOS3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
