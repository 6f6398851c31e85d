// A screenshot of a 1024 x 768 frame on llvmpipe: the frame read back and
// written as a JPEG file of quality 80. Argument 0 is the simulator's own
// grabImage; 1 the same read-back handed straight to libjpeg with cjpeg's
// settings (quality 80, 4:2:0, integer DCT, no optimisation), both in this
// process, so the ratio is the simulator's own work on top of the codec's.
// BM_ScreenshotJpegPairs takes the two in turn in one run.
// Time: per screenshot, wall clock.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "BenchPairs.h"
#include "TestSupport.h"
#include "VskApplication.h"

namespace {

constexpr int width = 1024, height = 768;

// Something like a flight frame for the coder: sky and ground gradients
// under a grid of small quads.
void drawFrame() {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor3f(0.3f, 0.5f, 0.9f);
    glVertex2f(0, height);
    glVertex2f(width, height);
    glColor3f(0.8f, 0.85f, 0.95f);
    glVertex2f(width, height / 2.0f);
    glVertex2f(0, height / 2.0f);
    glColor3f(0.25f, 0.4f, 0.15f);
    glVertex2f(0, height / 2.0f);
    glVertex2f(width, height / 2.0f);
    glColor3f(0.45f, 0.35f, 0.2f);
    glVertex2f(width, 0);
    glVertex2f(0, 0);
    for (int y = 0; y < height / 2; y += 24)
        for (int x = (y / 24) % 2 * 16; x < width; x += 32) {
            float const s = 0.5f + 0.5f * std::sin(0.05f * static_cast<float>(x + y));
            glColor3f(0.3f * s + 0.2f, 0.5f * s, 0.1f);
            glVertex2f(static_cast<float>(x), static_cast<float>(y));
            glVertex2f(static_cast<float>(x + 14), static_cast<float>(y));
            glVertex2f(static_cast<float>(x + 14), static_cast<float>(y + 10));
            glVertex2f(static_cast<float>(x), static_cast<float>(y + 10));
        }
    glEnd();
    glFinish();
}

// The frame as cjpeg would code it from a PPM of the same pixels.
bool libjpegShot(std::string const& file) {
    // A fresh buffer for every shot, as the simulator's image is.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Bottom row first in GL: the file's first row is the last read.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(height - 1 - c.next_scanline) * width * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

// The frame drawn and the simulator set up to shoot it whole, into a
// temporary directory.
struct ShotScene {
    vtbench::BenchGL gl{width, height};
    vttest::TempDir tmp;
    std::string const file = tmp.file("shot.jpg");
    VskApplication app;

    bool ready(benchmark::State& state) {
        if (!gl.ok()) {
            state.SkipWithError("no GL context");
            return false;
        }
        app.reshapeEvent(width, height);
        VskApplication::opts_.screenshot_width = -1;
        VskApplication::opts_.screenshot_height = -1;
        drawFrame();
        return true;
    }
    bool shot(bool peer) { return peer ? libjpegShot(file) : app.grabImage(file, 80); }
};

void BM_ScreenshotJpeg(benchmark::State& state) {
    bool const peer = state.range(0) != 0;
    ShotScene scene;
    if (!scene.ready(state)) return;
    for (auto _ : state) {
        if (!scene.shot(peer)) {
            state.SkipWithError("the screenshot was not written");
            break;
        }
    }
}

// Both alternating in one run, so that the machine's drift falls on both:
// ours_ms, libjpeg_ms and their ratio.
void BM_ScreenshotJpegPairs(benchmark::State& state) {
    ShotScene scene;
    if (!scene.ready(state)) return;
    double ours = 0, peer = 0;
    bool ok = true;
    for (auto _ : state) {
        ours += vtbench::timed([&] { ok = scene.shot(false) && ok; });
        peer += vtbench::timed([&] { ok = scene.shot(true) && ok; });
        if (!ok) {
            state.SkipWithError("the screenshot was not written");
            return;
        }
    }
    double const n = static_cast<double>(state.iterations());
    if (n == 0 || peer <= 0) return;
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["libjpeg_ms"] = 1000 * peer / n;
    state.counters["ratio"] = ours / peer;
}

}  // namespace

BENCHMARK(BM_ScreenshotJpeg)->ArgNames({"libjpeg"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenshotJpegPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
