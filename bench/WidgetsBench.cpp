// The in-flight widget windows' share of a frame on llvmpipe at 1024 x 768:
// three open windows, each with a title, close button, two push buttons and
// a slider, drawn as the flight's overlay pass draws them (pixel
// projection, blending). Argument 0 runs the empty overlay pass (clear,
// projection, blending, finish), 1 the same with the windows; the
// difference is their share; 2 draws only the same windows' rounded
// backgrounds, the largest part of their pixels, the renderer's floor for
// them. Time: per frame (real time, the drawing is llvmpipe's threads). The chat window's share likewise (argument 1): open
// for typing, its history full (100 rows) and scrolled by its bar; beside
// it (argument 2) a bare window of the same size with its close button.
// BM_WidgetShare and BM_ChatShare measure the two shares with the frames
// alternating with their bases in one run, and with their floors: the
// rounded backgrounds alone, and the bare window.
// VT_WIDGET_SHOT=<prefix> writes each run's last frame to
// <prefix>-<benchmark>-<argument>.png.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchOverlay.h"
#include "BenchPairs.h"
#include "KbxRef.h"
#include "NyxDraw.h"
#include "controls/VskPushButton.h"
#include "controls/VskSlider.h"
#include "widgets/VskWindowStack.h"
#include "windows/VskChatWindow.h"

namespace {

constexpr int width = vtbench::OverlayBench::width, height = vtbench::OverlayBench::height;

// Quiet buttons: the base traces its clicks.
class Button : public VskPushButton {
public:
    using VskPushButton::VskPushButton;
    void clicked(float, float, int) override {}
    void released(float, float, int) override {}
};

// Three windows, each with two buttons and a slider, one button hovered.
struct ThreeWindows {
    VskWindowStack stack;

    ThreeWindows() {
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
    }
};

// The three windows' rounded backgrounds alone, the most of their pixels.
void roundedBackgrounds() {
    glColor4f(0, 0, 1, 0.6f);
    for (int i = 0; i < 3; ++i) Nyx::drawRoundedBox(200.0f + 300.0f * i, 500.0f - 100.0f * i, 260, 140, 10, 255);
}

void BM_WidgetOverlay(benchmark::State& state) {
    int const variant = static_cast<int>(state.range(0));
    bool const windows = variant == 1;
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    {
        ThreeWindows three;
        bench.run(state, [&] {
            bench.pixelFrame([&] {
                if (windows) three.stack.redraw();
                if (variant == 2) roundedBackgrounds();
            });
        });
        vtbench::saveShot("VT_WIDGET_SHOT", ("windows-" + std::to_string(variant)).c_str(), width, height);
    }
}

// The windows' frames alternating with the empty pass in one run. Their
// fades follow the wall clock, not the redraws, so the frames without them
// leave them where the windows' own run would find them.
void BM_WidgetShare(benchmark::State& state) {
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    ThreeWindows three;
    vtbench::runPairs(
        state, "windows",
        [&](bool with) {
            bench.pixelFrame([&] {
                if (with) three.stack.redraw();
            });
        },
        [&] { bench.pixelFrame(roundedBackgrounds); });
}

// The chat window open for typing with 100 rows, scrolled, and a bare
// window of its size; neither in the stack yet.
struct ChatScene {
    VskWindowStack stack;
    KbxRef<VskChatWindow> window;
    KbxRef<VskWindow> bare;

    ChatScene() {
        stack.setHeight(height);
        window = new VskChatWindow(nullptr, width / 2.0f, 100, 400, 150, nullptr, VskWindow::CLOSE_BUTTON);
        for (int i = 0; i < 100; ++i)
            window->addMessageAt(static_cast<std::uint32_t>(47109000 + 1000 * i), "<Heidi>",
                                 ("thermal " + std::to_string(i) + " at the quarry").c_str(), NyxColor4f(1, 1, 1, 1));
        window->show();
        window->enterInputMode();
        window->input_->setText("on my way");
        window->history_->slider_->setSliderVal(0.3f);
        bare = new VskWindow(width / 2.0f, 100, 400, 150, nullptr, VskWindow::CLOSE_BUTTON);
        bare->show();
    }
};

void BM_ChatOverlay(benchmark::State& state) {
    int const variant = static_cast<int>(state.range(0));
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    {
        ChatScene chat;
        if (variant == 1) chat.stack.setChatWindow(chat.window.get());
        if (variant == 2) chat.stack.setChatWindow(chat.bare.get());
        bench.run(state, [&] { bench.pixelFrame([&] { chat.stack.redraw(); }); });
        vtbench::saveShot("VT_WIDGET_SHOT", ("chat-" + std::to_string(variant)).c_str(), width, height);
        state.counters["rows"] = static_cast<double>(chat.window->history_->items_.size());
    }
}

// The chat's frames alternating with the empty stack's in one run: the
// base frame redraws the stack with the chat taken out of it, as the
// chat-less run does. Its fade follows the wall clock, not the redraws.
void BM_ChatShare(benchmark::State& state) {
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    {
        ChatScene chat;
        vtbench::runPairs(
            state, "chat",
            [&](bool with) {
                chat.stack.setChatWindow(with ? chat.window.get() : nullptr);
                bench.pixelFrame([&] { chat.stack.redraw(); });
            },
            [&] {
                chat.stack.setChatWindow(chat.bare.get());
                bench.pixelFrame([&] { chat.stack.redraw(); });
            });
    }
}

}  // namespace

BENCHMARK(BM_ChatOverlay)->ArgName("chat")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WidgetOverlay)->ArgName("windows")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChatShare)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WidgetShare)->Unit(benchmark::kMillisecond)->UseManualTime();
