// Movie capture: frames per second writing 1280 x 720 RGB frames with each
// encoder the launcher offers. tools/bench.sh runs the ffmpeg command line
// on the same frames with the same encoder settings and prints the ratios.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KbxLogger.h"
#include "NyxImage.h"
#include "NyxMovieCreator.h"

namespace {

int const movie_w = 1280;
int const movie_h = 720;

// The frames of VT_BENCH_MOVIE_FRAMES (raw RGB 24, 1280 x 720 each; bench.sh
// makes them with ffmpeg), else 25 frames of a drifting pattern made here.
std::vector<NyxImage>& frames() {
    static std::vector<NyxImage> all = [] {
        std::vector<NyxImage> out;
        size_t const size = size_t(movie_w) * movie_h * 3;
        auto make = [&] {
            NyxImage img;
            img.setSize(movie_w, movie_h);
            img.setFormat(NyxImage::RGB_24);
            img.allocData();
            return img;
        };
        if (char const* file = std::getenv("VT_BENCH_MOVIE_FRAMES")) {
            std::ifstream in(file, std::ios::binary);
            for (;;) {
                NyxImage img = make();
                if (!in.read(reinterpret_cast<char*>(img.getData(0)), std::streamsize(size))) break;
                out.push_back(std::move(img));
            }
            if (!out.empty()) return out;
        }
        for (int f = 0; f < 25; ++f) {
            NyxImage img = make();
            unsigned char* p = img.getData(0);
            for (int y = 0; y < movie_h; ++y)
                for (int x = 0; x < movie_w; ++x, p += 3) {
                    double const u = (x + 6.0 * f) / movie_w, v = (y + 2.0 * f) / movie_h;
                    p[0] = static_cast<unsigned char>(128 + 100 * std::sin(9 * u + 3 * v));
                    p[1] = static_cast<unsigned char>(255 * v * 0.9);
                    p[2] = static_cast<unsigned char>(((x / 40 + y / 40 + f / 5) % 2) ? 200 : 40);
                }
            out.push_back(std::move(img));
        }
        return out;
    }();
    return all;
}

struct MovieCase {
    char const* codec;
    char const* ext;
};
MovieCase const movie_cases[] = {{"mpeg1video", "mpg"}, {"mpeg2video", "mpg"}, {"msmpeg4v2", "avi"}, {"wmv2", "asf"}};

// One iteration writes one frame; the frames are taken in turn (each pass
// turns them over in place, so within a pass they all stand the same way).
void BM_MovieWrite(benchmark::State& state) {
    MovieCase const& c = movie_cases[state.range(0)];
    std::vector<NyxImage>& all = frames();
    std::string const file =
        (std::filesystem::temp_directory_path() / (std::string("vt_bench_movie.") + c.ext)).string();
    Kbx::LogLevel const level = Kbx::log.getLogLevel();
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    NyxMovieCreator movie;
    movie.codec_ = c.codec;
    if (!movie.open(file.c_str(), movie_w, movie_h)) {
        state.SkipWithError("open failed");
        Kbx::log.setLogLevel(level);
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        if (movie.writeImageToVideo(all[i]) < 0) {
            state.SkipWithError("frame not written");
            break;
        }
        i = (i + 1) % all.size();
    }
    movie.close();
    state.counters["MB"] = double(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove(file);
    Kbx::log.setLogLevel(level);
    state.SetLabel(c.codec);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
