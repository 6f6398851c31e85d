// The in-flight widget windows' share of a frame on llvmpipe at 1024 x 768:
// three open windows, each with a title, close button, two push buttons and
// a slider, drawn as the flight's overlay pass draws them (pixel
// projection, blending). Argument 0 runs the empty overlay pass (clear,
// projection, blending, finish), 1 the same with the windows; the
// difference is their share. Time: per frame (real time, the drawing is
// llvmpipe's threads). The chat window's share likewise (argument 1): open
// for typing, its history full (100 rows) and scrolled by its bar; beside
// it (argument 2) a bare window of the same size with its close button.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchDataDir.h"
#include "BenchGL.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxGL.h"
#include "windows/VskChatWindow.h"
#include "VskDataDir.h"
#include "controls/VskPushButton.h"
#include "controls/VskSlider.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWindowStack.h"

namespace {

constexpr int width = 1024, height = 768;

// Quiet buttons: the base traces its clicks.
class Button : public VskPushButton {
public:
    using VskPushButton::VskPushButton;
    void clicked(float, float, int) override {}
    void released(float, float, int) override {}
};

void BM_WidgetOverlay(benchmark::State& state) {
    bool const windows = state.range(0) != 0;
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    vtbench::DataDirScope data(VT_TREE_DATA_DIR);
    {
        NyxContext context;
        context.makeCurrent();
        if (!VskStyle::init(12)) {
            state.SkipWithError("no fonts");
            return;
        }
        VskWindowStack stack;
        stack.setHeight(height);
        char const* titles[] = {"Radio", "Playback", "Standings"};
        for (int i = 0; i < 3; ++i) {
            KbxRef<VskWindow> w = new VskWindow(200.0f + 300.0f * i, 500.0f - 100.0f * i, 260, 140, titles[i], 3);
            new Button(w.get(), 70, 90, 0, 0, "Play", false);
            new Button(w.get(), 190, 90, 0, 0, "Stop", true);
            KbxRef<VskSlider> s = new VskSlider(w.get(), 130, 40, 220, 12, VskSlider::Horizontal);
            s->setSliderVal(0.3f * i);
            w->show();
            stack.add(w.get());
        }
        stack.mouseMoveEvent(270, height - 410);  // hover one button
        glViewport(0, 0, width, height);
        auto frame = [&] {
            glClearColor(0.4f, 0.5f, 0.7f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, width, 0, height, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            context.enable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (windows) stack.redraw();
            context.disable(GL_BLEND);
            glFinish();
        };
        for (int i = 0; i < 3; ++i) frame();  // fonts' glyph textures, fades done
        for (auto _ : state) frame();
        VskStyle::cleanup();
        NyxFontManager::cleanup();
    }
}

void BM_ChatOverlay(benchmark::State& state) {
    int const variant = static_cast<int>(state.range(0));
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    vtbench::DataDirScope data(VT_TREE_DATA_DIR);
    {
        NyxContext context;
        context.makeCurrent();
        if (!VskStyle::init(12)) {
            state.SkipWithError("no fonts");
            return;
        }
        VskWindowStack stack;
        stack.setHeight(height);
        KbxRef<VskChatWindow> window = new VskChatWindow(nullptr, width / 2.0f, 100, 400, 150, nullptr, VskWindow::CLOSE_BUTTON);
        for (int i = 0; i < 100; ++i)
            window->addMessageAt(static_cast<std::uint32_t>(47109000 + 1000 * i), "<Heidi>",
                                 ("thermal " + std::to_string(i) + " at the quarry").c_str(), NyxColor4f(1, 1, 1, 1));
        window->show();
        window->enterInputMode();
        window->input_->setText("on my way");
        window->history_->slider_->setSliderVal(0.3f);
        KbxRef<VskWindow> bare = new VskWindow(width / 2.0f, 100, 400, 150, nullptr, VskWindow::CLOSE_BUTTON);
        bare->show();
        if (variant == 1) stack.setChatWindow(window.get());
        if (variant == 2) stack.setChatWindow(bare.get());
        glViewport(0, 0, width, height);
        auto frame = [&] {
            glClearColor(0.4f, 0.5f, 0.7f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, width, 0, height, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            context.enable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            stack.redraw();
            context.disable(GL_BLEND);
            glFinish();
        };
        for (int i = 0; i < 3; ++i) frame();
        for (auto _ : state) frame();
        state.counters["rows"] = static_cast<double>(window->history_->items_.size());
        window = nullptr;
        stack.setChatWindow(nullptr);
        VskStyle::cleanup();
        NyxFontManager::cleanup();
    }
}

}  // namespace

BENCHMARK(BM_ChatOverlay)->ArgName("chat")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WidgetOverlay)->ArgName("windows")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
