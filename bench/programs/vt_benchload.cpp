// Our side of the process-against-process comparisons of tools/bench.sh:
// each command does in a process of its own what the peer tool beside it
// does in its own, so that start-up and file reading count on both sides.
//   vt_benchload igc FILE              load an IGC file (gpsbabel -i igc -f)
//   vt_benchload jpeg FILE             decode a JPEG (djpeg -outfile /dev/null)
//   vt_benchload scale FILE.ppm METHOD scale a PPM to 512 x 512 with a
//                                      resampling method number, PPM to
//                                      standard output (convert -resize)
//   vt_benchload movie FRAMES CODEC OUT
//                                      encode a file of raw 1280 x 720 RGB
//                                      frames, ten times over, into OUT
//                                      (ffmpeg -f rawvideo -stream_loop 9)
//   vt_benchload terrain DIR records|tiles
//                                      stream a scenery through the terrain
//                                      reader (zcat of its textures and cat
//                                      of its TIN file)
// Prints what it did to standard error; exits 1 when it could not.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IGC.h"
#include "KbxLogger.h"
#include "NyxImage.h"
#include "NyxImageJpegIO.h"
#include "NyxMovieCreator.h"
#include "NyxScaleImage.h"
#include "NyxScene.h"
#include "TerrainStream.h"

namespace {

bool readPpm(char const* path, NyxImage& image) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    int w = 0, h = 0, max = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && w > 0 && h > 0 && w <= 16384 && h <= 16384 &&
              max == 255 && std::fgetc(f) != EOF;
    std::vector<unsigned char> pixels(ok ? std::size_t(w) * std::size_t(h) * 3 : 0);
    ok = ok && std::fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
    std::fclose(f);
    if (ok) image = NyxImage(std::move(pixels), w, h, NyxImage::RGB_24);
    return ok;
}

int usage() {
    std::fputs("usage: vt_benchload igc FILE | jpeg FILE | scale FILE.ppm METHOD | movie FRAMES CODEC OUT |"
               " terrain DIR records|tiles\n",
               stderr);
    return 2;
}

// Frames are read from the file as the encoder takes them, as ffmpeg's raw
// video reader does; they arrive top row first, so this movie stands upside
// down, which costs the encoder nothing.
int encodeMovie(char const* frames, char const* codec, char const* out) {
    int const w = 1280, h = 720, loops = 10;
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    NyxMovieCreator movie;
    movie.codec_ = codec;
    if (!movie.open(out, w, h)) return 1;
    NyxImage image(std::vector<unsigned char>(std::size_t(w) * h * 3), w, h, NyxImage::RGB_24);
    std::size_t const size = std::size_t(w) * h * 3;
    int written = 0;
    for (int loop = 0; loop < loops; ++loop) {
        FILE* f = std::fopen(frames, "rb");
        if (!f) return 1;
        while (std::fread(image.getData(0), 1, size, f) == size) {
            if (movie.writeImageToVideo(image) < 0) {
                std::fclose(f);
                return 1;
            }
            ++written;
        }
        std::fclose(f);
    }
    if (!movie.close() || written == 0) return 1;
    std::fprintf(stderr, "%d frames\n", written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string const what = argv[1];
    if (what == "igc") {
        IGC::LogFile log;
        if (!log.load(argv[2])) return 1;
        std::fprintf(stderr, "%d fixes\n", log.getNumFixes());
        return 0;
    }
    if (what == "jpeg") {
        NyxImageJpegIO reader(argv[2]);
        NyxImage image;
        if (!image.load(reader)) return 1;
        std::fprintf(stderr, "%d x %d\n", image.width(), image.height());
        return 0;
    }
    if (what == "scale" && argc == 4) {
        NyxImage src, out;
        if (!readPpm(argv[2], src)) return 1;
        NyxScaleImage scale(512, 512, static_cast<Nyx::ResampMethod>(std::atoi(argv[3])));
        src.transform(scale, out);
        if (out.format() != NyxImage::RGB_24) return 1;
        std::printf("P6\n%d %d\n255\n", out.width(), out.height());
        std::size_t const n = std::size_t(out.width()) * std::size_t(out.height()) * 3;
        return std::fwrite(out.getData(0), 1, n, stdout) == n ? 0 : 1;
    }
    if (what == "movie" && argc == 5) return encodeMovie(argv[2], argv[3], argv[4]);
    if (what == "terrain" && argc == 4) {
        std::string const dir = argv[2], kind = argv[3];
        terrainstream::Counts n;
        if (kind == "records") {
            terrainstream::SetFiles const set(dir);
            if (!set.ok) return 1;
            n = terrainstream::streamRecords(dir, set);
        } else if (kind == "tiles") {
            NyxScene scene;
            std::unique_ptr<TzxTerrain> terrain = terrainstream::openTerrain(scene, dir);
            if (!terrain) return 1;
            n = terrainstream::streamTiles(*terrain, dir);
        } else {
            return usage();
        }
        std::fprintf(stderr, "%lld bytes, %d requests, %d failed\n", static_cast<long long>(n.bytes), n.requests,
                     n.failed);
        return n.failed ? 1 : 0;
    }
    return usage();
}
