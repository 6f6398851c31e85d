// The glass instruments' share of a cockpit frame on llvmpipe at 1024 x
// 768: the generated cockpit with three gauges and five glass instruments
// (the flight computer, the radio, the electric drive's display, the GPS
// navigator and the L-NAV), seen from the pilot's seat. Each iteration
// draws the frame twice, first with the instruments' screens hidden and
// not updated, then with the screens and their per-frame update, 1/30 s of
// flight apart. The faces are drawn again as in flight: the computer every
// 0.58 s, the radio on a new channel every 0.8 s, the display every
// 1.13 s, the navigator every 0.5 s with the glider circling, the L-NAV
// every 0.75 s. Counters: base_ms and glass_ms, the two frames'
// mean real time, and glass_extra_ms, their difference (goal: 2 ms at
// most). Time: the frame with the screens. Run it with LP_NUM_THREADS=2.

#include <cmath>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchCockpit.h"
#include "BenchDataDir.h"
#include "FakeFlightView.h"
#include "NyxGaugeModels.h"
#include "NyxGlassModels.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskOptions.h"
#include "base/VskDigitalScreen.h"
#include "gauges/VskAirspeedInd.h"
#include "gauges/VskAltimeter.h"
#include "gauges/VskCompass.h"
#include "glass/VskCAI302.h"
#include "glass/VskCommRadio.h"
#include "glass/VskEDCS.h"
#include "glass/VskGPSNav.h"
#include "glass/VskLNAV.h"

namespace {

void BM_GlassScreens(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path const data = fs::temp_directory_path() / "vt_bench_glass";
    fs::path const dir = data / "instruments";
    fs::create_directories(dir);
    {
        vtbench::DataDirScope data_dir(data.string());
        vtbench::GlassCockpit cockpit;
        if (!cockpit.ok()) {
            state.SkipWithError("no GL context");
            fs::remove_all(data);
            return;
        }
        NyxScene& scene = cockpit.scene();
        auto save = [&](std::string const& name, KbxRef<NyxGroup> const& model) {
            NyxNativeIO io;
            io.save(model.get(), (dir / name).c_str(), nullptr);
        };
        for (auto const& file : NyxGaugeModels::files()) save(file.name, file.make(&scene));
        for (auto const& file : NyxGlassModels::files()) save(file.name, file.make(&scene));
        for (char const* font : {"sserif.ttf", "digital.ttf", "lnav.ttf"}) {
            std::error_code ec;
            fs::create_symlink(fs::canonical(fs::path(VT_TREE_DATA_DIR) / "instruments" / font, ec), dir / font, ec);
        }
        auto path = [&](char const* name) { return (dir / name).string(); };

        vttest::FakeFlightView view;
        VskAircraft aircraft;
        view.addAircraft(&aircraft);
        view.options_.use_fbo = true;

        KbxRef<VskAirspeedInd> asi = new VskAirspeedInd(&scene);
        KbxRef<VskAltimeter> alt = new VskAltimeter(&scene);
        KbxRef<VskCompass> compass = new VskCompass(&scene);
        bool ok = asi->initialize(path("airspeed.nyx").c_str(), {0.875f, -0.2f, -0.52f}, 0.08, 0.08, {0, 250},
                                  {0, 300}, 0, 250) &&
                  alt->initialize(path("altimeter.nyx").c_str(), {0.875f, 0, -0.52f}, 0.08, 0.08) &&
                  compass->initialize(path("compass.nyx").c_str(), {0.875f, 0.2f, -0.52f}, 0.08);
        for (VskInstrument* i : {static_cast<VskInstrument*>(asi.get()), static_cast<VskInstrument*>(alt.get()),
                                 static_cast<VskInstrument*>(compass.get())})
            scene.root_->addChild(i);

        KbxRef<NyxGroup> glass = new NyxGroup(&scene);
        KbxRef<VskCAI302> cai = new VskCAI302(&scene);
        KbxRef<VskCommRadio> radio = new VskCommRadio(&scene);
        KbxRef<VskEDCS> edcs = new VskEDCS(&scene);
        KbxRef<VskGPSNav> nav = new VskGPSNav(&scene);
        KbxRef<VskLNAV> lnav = new VskLNAV(&scene);
        ok = ok && cai->initialize(path("cai302.nyx").c_str(), {0.875f, 0.0f, -0.4f}, 0.08, 0.08, {-5, 5},
                                   {-150, 150}, -5, 5, {-0.0005f, 0, 0}, 0.04, 0.04, view.options_);
        glass->addChild(cai.get());
        // The navigator without a scenery: its target stays unset.
        ok = ok && nav->initialize(path("gpsnav.nyx").c_str(), {0.875f, 0.2f, -0.4f}, 0.08, 0.08,
                                   {-0.0005f, 0, -0.012f}, 0.048, 0.048, &view, view.options_);
        nav->target_.name = "Alpha";
        nav->target_.latitude = 47.1;
        nav->target_.longitude = 8.0;
        ok = ok && lnav->initialize(path("lnav.nyx").c_str(), {0.875f, -0.1f, -0.46f}, 0.08, 0.08,
                                    {-0.0005f, 0, -0.012f}, 0.048, 0.048, view.options_);
        lnav->gps_nav_ = nav;
        glass->addChild(nav.get());
        glass->addChild(lnav.get());
        ok = ok && radio->initialize(path("radio.nyx").c_str(), {0.875f, 0.1f, -0.56f}, 0.1, 0.1,
                                     {-0.0006f, -0.015f, 0}, 0.06, 0.03, &view, view.options_);
        ok = ok && edcs->initialize(path("edcs.nyx").c_str(), {0.875f, -0.2f, -0.4f}, 0.08, 0.08,
                                    {-0.0005f, -0.008f, -0.008f}, 0.056, 0.056, view.options_);
        glass->addChild(radio.get());
        glass->addChild(edcs.get());
        scene.root_->addChild(glass.get());
        if (!ok) {
            state.SkipWithError("instrument models did not load");
        } else {
            VskDigitalScreen* const screens[] = {cai->screen_.get(), radio->screen_.get(), edcs->screen_.get(),
                                                 nav->screen_.get(), lnav->screen_.get()};
            double t = 0, next_tune = 0.8;
            vtbench::FramePairs pairs;
            auto frame = [&](bool with_glass) {
                return cockpit.frame([&] {
                    for (VskDigitalScreen* screen : screens) screen->hidden_ = !with_glass;
                    if (with_glass) {
                        double const dt = 1.0 / 30;
                        t += dt;
                        aircraft.alt_ = 1000 + 3 * t;
                        aircraft.te_vario_ = aircraft.te_average_ = std::sin(t);
                        // A circle of 150 m in 25 s about (47, 8).
                        aircraft.lat_ = 47.0 + 0.00135 * std::cos(t * 0.25);
                        aircraft.lon_ = 8.0 + 0.002 * std::sin(t * 0.25);
                        aircraft.v_abs_ = 30;
                        if (t >= next_tune) {
                            view.comm_channel_ = static_cast<unsigned short>((view.comm_channel_ + 7) % 760);
                            next_tune += 0.8;
                        }
                        edcs->power_ = 30000 + 1000 * std::sin(t);
                        for (VskInstrument* i :
                             {static_cast<VskInstrument*>(cai.get()), static_cast<VskInstrument*>(radio.get()),
                              static_cast<VskInstrument*>(edcs.get()), static_cast<VskInstrument*>(nav.get()),
                              static_cast<VskInstrument*>(lnav.get())})
                            i->updateGfx(dt, view);
                    }
                });
            };
            for (int i = 0; i < 60; ++i) frame(i % 2);  // textures made, fonts loaded
            for (auto _ : state) {
                double const b = frame(false);
                double const g = frame(true);
                pairs.add(b, g);
                state.SetIterationTime(g);
            }
            pairs.report(state, "glass");
        }
    }
    fs::remove_all(data);
}

}  // namespace

BENCHMARK(BM_GlassScreens)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10.0);
