// The situation's traffic in a frame.
//
// BM_ReplayTrafficFrame: the physics of one frame at 25 frames a second
// (two steps of 1/50 s) for the demo sailplane flown by its model, with
// argument 0 alone, with argument n beside n gliders replaying IGC files
// of our IGC maker (a tow, then circling climbs), each started at its own
// point of the flight. Counter frame_us: processor time of the frame
// (thread time, so machine load hits both alike); the difference of the
// two runs is what the replays add (goal: 20 of them under 1 ms).
//
// BM_ResultsMenuOverlay: the overlay pass of a 1024 x 768 frame on
// llvmpipe, as the flight draws its windows. Argument 0: the empty pass
// (clear, projection, blending, finish); n: the same with the results
// menu open over n competitors with tasks (its page of rows, headings and
// paging; 1: the window and its headings with one row). The difference is
// the menu's share (goal: 100 pilots under 0.5 ms). Real time per frame.
// Argument -1, the renderer's floor for the same pixels: the window's box
// (700 x 450 and its rounded corners' square, 720 x 470) as one plain quad
// in the window's translucent colour, blended, nothing else.
// BM_ResultsMenuShare: the menu's share with its frames alternating with
// the empty pass in one run.

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "BenchDataDir.h"
#include "BenchOverlay.h"
#include "BenchPairs.h"
#include "IGC.h"
#include "KbxRef.h"
#include "StillFlight.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskClock.h"
#include "VskFlightView.h"
#include "VskScriptAircraft.h"
#include "VtIgcSynth.h"
#include "cameras/VskCamera.h"
#include "results/VskResultsMenu.h"
#include "task/VskTask.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWindowStack.h"

namespace {

using benchsupport::demoData;
using benchsupport::QuietStderr;
using benchsupport::threadMicros;

constexpr double field_lat = 44.2, field_lon = 5.9, field_elev = 540.0;

void BM_ReplayTrafficFrame(benchmark::State& state) {
    int const replays = static_cast<int>(state.range(0));
    std::string const data = demoData();
    vtbench::DataDirScope scope(data);
    benchsupport::StillFlight flight;
    VskAircraft glider;
    vttest::TempDir dir;
    std::vector<std::unique_ptr<VskScriptAircraft>> traffic;
    {
        QuietStderr quiet;
        if (!glider.initialize((data + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", flight)) {
            state.SkipWithError("no demo sailplane");
            return;
        }
        // Two files, as the traffic situation has; each replay joins at
        // its own minute of one of them.
        for (int f = 0; f < 2; ++f) {
            VtIgc::Flight made;
            made.lat = field_lat;
            made.lon = field_lon;
            made.elevation = field_elev;
            made.tow_heading = f ? 340 : 10;
            made.left_turns = f != 0;
            made.climbs = 8;
            if (!VtIgc::synthesize(made).save(dir.file("r" + std::to_string(f) + ".igc"))) {
                state.SkipWithError("cannot write the IGC files");
                return;
            }
        }
        for (int k = 0; k < replays; ++k) {
            auto a = std::make_unique<VskScriptAircraft>();
            if (!a->loadIGCLog(dir.file("r" + std::to_string(k % 2) + ".igc"), flight.terrain(), true, true)) {
                state.SkipWithError("replay refused");
                return;
            }
            a->start_time_ = 43200 + 300 + 60 * k;
            a->start();
            traffic.push_back(std::move(a));
        }
    }
    auto place = [&] {
        glider.setPosition(field_lat, field_lon, field_elev + 1000.0);
        glider.setRotations(0.0, 0.0, 0.0);
        glider.setVelocity(30.0);
        glider.updateEarthToLocal(glider.lat_, glider.lon_);
    };
    place();
    double total = 0.0;
    long frames = 0;
    QuietStderr quiet;
    for (auto _ : state) {
        double const t0 = threadMicros();
        for (int step = 0; step < 2; ++step) {
            glider.timeStep(0.02, flight);
            for (auto& a : traffic) a->timeStep(0.02, flight);
        }
        total += threadMicros() - t0;
        // Ten seconds of flight, then the glider back at its start; the
        // replays fly on through their files.
        if (++frames % 250 == 0) place();
    }
    state.counters["frame_us"] = frames ? total / static_cast<double>(frames) : 0.0;
}

BENCHMARK(BM_ReplayTrafficFrame)->ArgName("replays")->Arg(0)->Arg(20)->MinTime(1.0);

constexpr int width = 1024, height = 768;

// The competitors as the results menu sees the flight.
class Competition : public VskFlightView {
public:
    VskAircraft* playerAircraft() const override { return list_.empty() ? nullptr : list_.front(); }
    VskAircraft* viewedAircraft() const override { return playerAircraft(); }
    VskAircraftList const& aircraftList() const override { return list_; }
    TzxTerrainGroup* terrainGroup() const override { return nullptr; }
    VskAtmosphere const& atmosphere() const override { return air_; }
    VskOptions const& options() const override { return options_; }
    double frameTime() const override { return 0.04; }
    double framesPerSecond() const override { return 25; }
    VskClock const& clock() const override { return clock_; }
    VskCamera* currentCamera() const override { return &camera_; }
    bool paused() const override { return false; }
    bool quitPending() const override { return false; }
    int screenWidth() const override { return width; }
    int screenHeight() const override { return height; }

    VskAircraftList list_;
    VskAtmosphere air_;
    VskOptions options_;
    VskClock clock_;
    mutable VskCamera camera_;
};

// n competitors with tasks and, for n > 0, the results menu open over
// them, a row lit.
struct ResultsScene {
    Competition flight;
    std::vector<std::unique_ptr<VskAircraft>> owned;
    VskWindowStack stack;
    KbxRef<VskResultsMenu> menu;

    explicit ResultsScene(int pilots) {
        for (int i = 0; i < pilots; ++i) {
            auto a = std::make_unique<VskAircraft>();
            a->comp_id_ = "C" + std::to_string(i);
            a->pilot_name_ = "Pilot number " + std::to_string(i);
            a->type_ = i % 2 ? "LS 8" : "Std Cirrus";
            a->alt_ = 800 + 7 * i;
            a->task_ = new VskTask;
            a->task_->dist_achieved_ = 1000.0 * i;
            a->task_->speed_ = 60 + 0.3 * i;
            a->task_->finished_ = i % 7 == 0;
            a->task_->outlanded_ = i % 5 == 0;
            flight.list_.push_back(a.get());
            owned.push_back(std::move(a));
        }
        stack.setHeight(height);
        if (pilots > 0) {
            menu = new VskResultsMenu(width / 2, height / 2, &flight);
            menu->show();
            menu->current_ = 3;
            stack.add(menu.get());
        }
    }
};

// The floor: the menu's box as VskWindow draws it (the table's size and
// the corners' radius around it) in one translucent quad.
void resultsBox() {
    static float const r = VskResultsMenu(0, 0, nullptr).corner_radius_;
    float const box_w = VskResultsMenu::menu_width + 2 * r, box_h = VskResultsMenu::menu_height + 2 * r;
    NyxColor4f const c = VskStyle::getBGColor();
    glColor4f(c.r, c.g, c.b, c.a);
    float const x0 = (width - box_w) / 2, y0 = (height - box_h) / 2;
    glRectf(x0, y0, x0 + box_w, y0 + box_h);
}

void BM_ResultsMenuOverlay(benchmark::State& state) {
    int const pilots = static_cast<int>(state.range(0));
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    ResultsScene results(pilots);
    bench.run(state, [&] {
        bench.pixelFrame([&] {
            if (pilots >= 0) return results.stack.redraw();
            resultsBox();
        });
    });
    state.counters["rows"] = results.menu ? results.menu->rows_ : 0;
    state.counters["pages"] = results.menu ? results.menu->pageCount() : 0;
}

// The menu over n pilots alternating in one run with the pass that
// redraws an empty stack, as argument 0 does. Its re-sort timer follows
// the wall clock, not the redraws.
void BM_ResultsMenuShare(benchmark::State& state) {
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::WIDGET_STYLE);
    if (!bench.ready()) return;
    ResultsScene results(static_cast<int>(state.range(0)));
    VskWindowStack empty;
    empty.setHeight(height);
    vtbench::runPairs(
        state, "results", [&](bool with) { bench.pixelFrame([&] { (with ? results.stack : empty).redraw(); }); },
        [&] { bench.pixelFrame(resultsBox); });
    state.counters["rows"] = results.menu ? results.menu->rows_ : 0;
}

}  // namespace

BENCHMARK(BM_ResultsMenuOverlay)->ArgName("pilots")->Arg(0)->Arg(-1)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResultsMenuShare)->ArgName("pilots")->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime();
