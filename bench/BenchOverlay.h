#pragma once
// The overlay benchmarks' common ground: a 1024 x 768 GL context, the
// runnable tree's data directory, a current render context, optionally the
// widget style's fonts, and the frame of the flight's overlay pass around
// what a benchmark draws. A set-up that fails skips the benchmark with the
// reason. Fonts and style are dropped before the GL context goes.

#include <GL/gl.h>

#include <optional>

#include <benchmark/benchmark.h>

#include "BenchDataDir.h"
#include "BenchGL.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxGL.h"
#include "widgets/VskStyle.h"

namespace vtbench {

class OverlayBench {
public:
    static constexpr int width = 1024, height = 768;

    enum Style { NO_STYLE, WIDGET_STYLE };

    OverlayBench(benchmark::State& state, Style style) : gl_(width, height), data_(VT_TREE_DATA_DIR) {
        if (!gl_.ok()) {
            state.SkipWithError("no GL context");
            return;
        }
        NyxGL::initExtensions();
        context_.emplace();
        context_->makeCurrent();
        if (style == WIDGET_STYLE && !VskStyle::init(12)) {
            state.SkipWithError("no fonts");
            return;
        }
        glViewport(0, 0, width, height);
        ready_ = true;
    }
    ~OverlayBench() {
        VskStyle::cleanup();
        NyxFontManager::cleanup();
        context_.reset();
    }
    OverlayBench(OverlayBench const&) = delete;
    OverlayBench& operator=(OverlayBench const&) = delete;

    bool ready() const { return ready_; }
    NyxContext& context() { return *context_; }

    // Clear, draw, finish: draw sets up its own projection (the HUD's).
    template <class Draw>
    void bareFrame(Draw&& draw) {
        glClearColor(0.4f, 0.5f, 0.7f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        glFinish();
    }
    // The widgets' pass: pixel projection and alpha blending around draw.
    template <class Draw>
    void pixelFrame(Draw&& draw) {
        bareFrame([&] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, width, 0, height, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            context_->enable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            draw();
            context_->disable(GL_BLEND);
        });
    }
    // A few frames first (glyph pages, fades under way), then the timed
    // ones.
    template <class Frame>
    void run(benchmark::State& state, Frame&& frame) {
        for (int i = 0; i < 3; ++i) frame();
        for (auto _ : state) frame();
    }

private:
    BenchGL gl_;
    DataDirScope data_;
    std::optional<NyxContext> context_;
    bool ready_ = false;
};

}  // namespace vtbench
