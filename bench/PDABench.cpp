// The PDA's share of a cockpit frame on llvmpipe at 1024 x 768: the
// generated cockpit seen from the pilot's seat with a PDA on the panel
// whose screen shows the moving map of the map benchmark's flight
// (gliders with 10 h of fixes each, a five-point task), redrawn every
// 0.753 s as in flight. Each iteration draws the frame twice, 1/30 s of
// flight apart: first with the PDA's screen hidden and not updated, then
// with the screen and its per-frame update. Counters: base_ms and pda_ms,
// the two frames' mean real time; pda_extra_ms, their difference (the
// PDA's share of every frame; it counts in the glass screens' 2 ms);
// redraw_extra_ms, the extra time of the frames that redrew the map (the
// spike once every 23 frames at 30 fps). Run it with LP_NUM_THREADS=2.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchCockpit.h"
#include "FakeFlightView.h"
#include "MapBenchFleet.h"
#include "NyxGlassModels.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "VskOptions.h"
#include "base/VskDigitalScreen.h"
#include "glass/VskPDA.h"
#include "map/VskMapScreen.h"

namespace {

constexpr int width = vtbench::GlassCockpit::width, height = vtbench::GlassCockpit::height;

class PDAFlightView : public vttest::FakeFlightView {
public:
    VskMapDisplay* mapDisplay() const override { return map_; }
    VskMapDisplay* map_ = nullptr;
};

void BM_PDAShare(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path const dir = fs::temp_directory_path() / "vt_bench_pda";
    fs::create_directories(dir);
    {
        vtbench::GlassCockpit cockpit;
        if (!cockpit.ok()) {
            state.SkipWithError("no GL context");
            fs::remove_all(dir);
            return;
        }
        NyxScene& scene = cockpit.scene();
        // Any instrument body will do for the PDA's case: the glass
        // computer's.
        std::string const model = (dir / "pda.nyx").string();
        {
            NyxNativeIO io;
            io.save(NyxGlassModels::cai302(&scene).get(), model.c_str(), nullptr);
        }

        PDAFlightView view;
        vtbench::MapBenchFleet fleet(view, static_cast<int>(state.range(0)));
        vtbench::MapBenchHost host;
        host.view_ = &view;
        VskMapScreen map(nullptr, &host);
        vtbench::MapBenchFleet::showAll(map, width, height);
        view.map_ = &map;

        VskOptions options;
        options.use_fbo = true;
        KbxRef<VskPDA> pda = new VskPDA(&scene, options);
        if (!pda->initialize(model.c_str(), {0.875f, 0.1f, -0.45f}, 0.1, 0.13, {-0.0005f, 0, 0}, 0.08, 0.08)) {
            state.SkipWithError("the PDA did not initialise");
        } else {
            scene.root_->addChild(pda.get());
            vtbench::FramePairs pairs;
            double redraw_s = 0;
            long redraws = 0;
            auto frame = [&](bool with_pda, bool& redrew) {
                return cockpit.frame([&] {
                    pda->screen_->hidden_ = !with_pda;
                    redrew = false;
                    if (with_pda) {
                        pda->updateGfx(1.0 / 30, view);
                        redrew = pda->refresh_time_ == 0.0;
                    }
                });
            };
            bool redrew = false;
            // Textures made, shaders compiled, fonts loaded; a few redraws.
            for (int i = 0; i < 120; ++i) frame(i % 2, redrew);
            for (auto _ : state) {
                double const b = frame(false, redrew);
                double const p = frame(true, redrew);
                pairs.add(b, p);
                if (redrew) {
                    redraw_s += p - pairs.base_s / pairs.frames;
                    ++redraws;
                }
                state.SetIterationTime(p);
            }
            pairs.report(state, "pda");
            if (redraws > 0) state.counters["redraw_extra_ms"] = 1000 * redraw_s / redraws;
            state.counters["redraws"] = static_cast<double>(redraws);
        }
    }
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_PDAShare)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10.0);
