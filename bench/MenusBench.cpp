// The menu bar's share of a frame on llvmpipe at 1024 x 768: the strip with
// its two buttons and an open menu of 30 entries (12 rows x 2 columns, so
// with its page arrow and number), drawn as the flight's overlay pass draws
// its windows. Argument 0 runs the empty overlay pass (clear, projection,
// blending, finish), 1 the same with the bar and its menu; the difference
// is their share. Argument 2: the bar with its menu closed. Argument -1,
// the renderer's floor for the same pixels: the strip and the open menu's
// box (its rounded corners' square) as plain quads in the windows'
// translucent colour, in one draw, nothing else; what argument 1 adds
// beyond it is the menus' own drawing (text, highlight, arrow, corners).
// Time: per frame (real time, the drawing is llvmpipe's threads).
// BM_MenuBarShare: argument 1's share with its frames alternating with the
// empty pass in one run.

#include <GL/gl.h>

#include <string>

#include <benchmark/benchmark.h>

#include "BenchOverlay.h"
#include "BenchPairs.h"
#include "KbxRef.h"
#include "VskScreen.h"
#include "menus/VskMenuBar.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWindowStack.h"

namespace {

constexpr int width = vtbench::OverlayBench::width, height = vtbench::OverlayBench::height;

// A window's outline, its rounded corners' square included, as a quad.
void outlineQuad(VskWindow const& w) {
    float const hw = 0.5f * w.width_ + w.corner_radius_, hh = 0.5f * w.height_ + w.corner_radius_;
    float const x = w.getGlobalX(), y = w.getGlobalY();
    glVertex2f(x - hw, y - hh);
    glVertex2f(x + hw, y - hh);
    glVertex2f(x + hw, y + hh);
    glVertex2f(x - hw, y + hh);
}

class Screen : public VskScreen {
public:
    Screen() : VskScreen(nullptr) {
        width_ = width;
        height_ = height;
    }
    void show() override {}
    void redrawEvent() override {}
};

// The bar with an "Aircraft" menu of 30 entries and a small one; the
// pointer on the first button, which opens its menu when asked, and a row
// of it lit.
struct MenuBarScene {
    Screen screen;
    VskWindowStack stack;
    KbxRef<VskMenuBar> menu_bar;
    VskPopupMenu* big = nullptr;

    explicit MenuBarScene(bool open) {
        stack.setHeight(height);
        menu_bar = new VskMenuBar(&screen);
        big = new VskPopupMenu(100, 100, 12, 2, nullptr, 0);
        big->item_width_ = 100;
        big->margin_y_ = 10;
        for (int i = 0; i < 30; ++i)
            big->addItem(std::make_unique<VskMenuBarItem>(&screen, ("Glider " + std::to_string(i)).c_str(), -1));
        menu_bar->addMenu("Aircraft", big);
        auto* small = new VskPopupMenu(100, 100, 3, 1, nullptr, 0);
        for (char const* t : {"Screenshot", "Pause", "Exit"}) small->addItem(std::make_unique<VskMenuBarItem>(&screen, t, -1));
        menu_bar->addMenu("Application", small);
        stack.add(menu_bar.get());
        stack.mouseMoveEvent(70, 15);
        stack.redraw();  // the buttons placed on the strip
        stack.mouseMoveEvent(70, 15);
        if (open) stack.mouseClickEvent(70, 15, 1);
        stack.mouseMoveEvent(100, 120);
    }
};

// The floor: the bar's strip and the open menu's outline as translucent
// quads of the style's background.
void barAndMenuBoxes(VskPopupMenu const& menu) {
    NyxColor4f const bg = VskStyle::getBGColor();
    glColor4f(bg.r, bg.g, bg.b, bg.a);
    glBegin(GL_QUADS);
    glVertex2f(0, height - VskMenuBar::bar_height);
    glVertex2f(width, height - VskMenuBar::bar_height);
    glVertex2f(width, height);
    glVertex2f(0, height);
    outlineQuad(menu);
    glEnd();
}

void BM_MenuBarOverlay(benchmark::State& state) {
    bool const floor = state.range(0) < 0, bar = state.range(0) > 0, open = state.range(0) == 1 || floor;
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    {
        MenuBarScene menus(open);
        bench.run(state, [&] {
            bench.pixelFrame([&] {
                if (bar) menus.stack.redraw();
                if (floor) barAndMenuBoxes(*menus.big);
            });
        });
        state.counters["menu_open"] = menus.big->isVisible() ? 1 : 0;
        state.counters["lit_row"] = menus.big->current_;
    }
}

// The bar with its menu open alternating with the empty pass in one run.
// The bar's and the menu's fades follow the wall clock, not the redraws,
// so the frames without them leave them where the bar's own run would.
void BM_MenuBarShare(benchmark::State& state) {
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    MenuBarScene menus(true);
    vtbench::runPairs(
        state, "menu_bar",
        [&](bool with) {
            bench.pixelFrame([&] {
                if (with) menus.stack.redraw();
            });
        },
        [&] { bench.pixelFrame([&] { barAndMenuBoxes(*menus.big); }); });
    state.counters["menu_open"] = menus.big->isVisible() ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_MenuBarOverlay)
    ->ArgName("bar")
    ->Arg(0)
    ->Arg(-1)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MenuBarShare)->Unit(benchmark::kMillisecond)->UseManualTime();
