// Panel aerodynamics: one wing panel's flow and force, and the aerodynamic
// step of a 40-panel glider (32 wing strips from the layout, 6 tailplane
// strips, a fin and the fuselage) in a constant wind. The airfoils are real
// polar sets with the post-stall extension and finite-wing correction, as
// the simulator loads them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "MD5.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAeroPanel.h"
#include "mass/VskAircraftMass.h"

namespace {

// Gives the same answer at every position and ignores the search triangle, so the measured time
// holds no wind lookup that varies from panel to panel.
class ConstantWind : public VskAtmosphere {
protected:
    AmxVector3d computeWinds(double, double, double, TzxSearchTriangle const&) const override {
        return AmxVector3d(-3.5, -3.5, 0.3);
    }
    double computeTurbulence(double, double, double, TzxSearchTriangle const&) const override { return 0.0; }
};

// Polar sets of a cambered section every 0.5 deg from -12 to 16 deg.
std::string polar(double camber) {
    std::ostringstream os;
    // Eight sets, from -15 to 20 deg. They span the main wing's control limits in gliderFile
    // exactly; the tailplane and fin, with limits of 25 deg either way, can go beyond the
    // outermost sets.
    for (int d = -15; d <= 20; d += 5) {
        os << "set\n{\n deflection = " << d << "\n";
        // An integer counter gives exactly 57 rows, with no rounding error building up in the
        // angle.
        for (int i = -24; i <= 32; ++i) {
            double const a = 0.5 * i;
            // For camber 0.4, a = 10 and d = 0 this is 0.4 + 1.05 - 0.04 = 1.41. A deflection of 5
            // deg adds 0.2.
            double const cl = camber + 0.105 * a + 0.04 * d - 0.0004 * a * a;
            os << " p = [ " << a << " " << cl << " " << 0.007 + 0.0001 * a * a << " " << -0.1 + 0.001 * d << " ]\n";
        }
        os << "}\n";
    }
    return os.str();
}

// Stations every 0.5 m to 6.5 m: with the control boundary and the two
// spoiler ends, 16 strips per half.
std::string mainWing() {
    // One stream for each geometry list. The lists run in parallel, so each pass of the loop must
    // add one entry to all six.
    std::ostringstream y, x, c, g, a, f;
    for (int i = 0; i <= 13; ++i) {
        // 0 at the root and 1 at the tip: the chord falls from 0.95 to 0.40 and the angle from 1
        // to -1 deg.
        double const t = i / 13.0;
        y << " " << 0.5 * i;
        x << " " << 0.2 * t * t;
        c << " " << 0.95 - 0.55 * t * t;
        g << " 3";
        a << " " << 1.0 - 2.0 * t;
        f << " root";
    }
    return " geom_y = [" + y.str() + " ]\n geom_x = [" + x.str() + " ]\n geom_chord = [" + c.str() +
           " ]\n geom_dihedral = [" + g.str() + " ]\n geom_alpha = [" + a.str() + " ]\n geom_airfoil = [" + f.str() +
           " ]\n";
}

std::string gliderFile() {
    return R"(airfoil {
 name = root
 profile = bench_root
 k = 1.05
 aspectratio = 20
 meanchord = 0.7
}
airfoil {
 name = tail
 profile = bench_tail
 k = 1.1
 aspectratio = 6
 meanchord = 0.5
}
wing {
)" + mainWing() + R"( ctrl_y = [ 0 4.25 6.5 ]
 ctrl_delta_max = [ 20 20 ]
 ctrl_delta_min = [ -15 -15 ]
 ctrl_aileron_mix = [ 0 1 ]
 ctrl_aileron_delta = [ 0 30 ]
 ctrl_flap_mix = [ 0.5 0.5 ]
 spoiler_y_inner = 2.25
 spoiler_y_outer = 2.75
 spoiler_height = 0.15
 spoiler_liftdest = 0.5
 spoiler_cd = 1.2
}
wing {
 position = [ -4.5 0 -0.9 ]
 geom_y = [ 0 0.5 1.0 1.5 ]
 geom_x = [ 0 0 0.02 0.05 ]
 geom_chord = [ 0.55 0.5 0.45 0.35 ]
 geom_dihedral = [ 0 0 0 0 ]
 geom_alpha = [ -2 -2 -2 -2 ]
 geom_airfoil = [ tail tail tail tail ]
 ctrl_y = [ 0 1.5 ]
 ctrl_delta_max = [ 25 ]
 ctrl_delta_min = [ -25 ]
 ctrl_elevator_mix = [ 1 ]
}
wingpanel {
 name = fin
 airfoil = tail
 area = 1.1
 meanchord = 0.8
 position = [ -4.6 0 -0.6 ]
 dihedral = 90
 delta_max = 25
 delta_min = -25
 rudder_mix = 1
}
fuselage {
 position = [ -0.5 0 0 ]
 cd_front = bench_body
 cd_side = 0.1
 cd_top = 0.1
 k_y = 0.01
 k_z = 0.01
}
)";
}

// Writes its own data directory, loads the model from it and fills in by hand the parts of the
// aircraft the aerodynamic step needs, with no aircraft definition read.
struct Glider {
    Glider() {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/vtbench.XXXXXX";
        dir = mkdtemp(tmpl);
        std::string const airfoils = dir + "/airfoils";
        mkdir(airfoils.c_str(), 0755);
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before load reads them.
        std::ofstream(airfoils + "/bench_root.polar") << polar(0.4);
        std::ofstream(airfoils + "/bench_tail.polar") << polar(0.0);
        std::ofstream(airfoils + "/bench_body.cd") << "3\n0 0.08\n30 0.05\n80 0.06\n";
        std::ofstream(dir + "/aero.dat") << gliderFile();
        std::string const saved = Vsk::data_dir;
        // Pointed at the temporary directory for the load only, and put back whether or not it
        // succeeded.
        Vsk::data_dir = dir;
        model = new VskPmAeroModel;
        MD5 md5;
        // A constructor cannot return the result, so the benchmarks must test ok before they use
        // the model.
        ok = model->load((dir + "/aero.dat").c_str(), md5);
        Vsk::data_dir = saved;

        ac.aero_model_ = model;
        ac.mass_model_ = new VskAircraftMass;
        ac.mass_model_->total_mass_ = 450.0;
        ac.controls_ = new VskAircraftControls;
        ac.config_->g_max_ = 5.3;
        ac.config_->g_min_ = -2.65;
        ac.config_->wing_area_ = 10.5;
        ac.config_->v_flutter_ = 70.0;
        ac.setPosition(47.0, 8.0, 1200.0);
        ac.setRotations(0.3, 0.02, 0.05);
        // Sideslip, rotation and aileron are all non-zero, so the two wing halves meet different
        // flow.
        ac.v_body_ = AmxVector3d(27.0, 0.4, 1.1);
        ac.omega_ = AmxVector3d(0.02, 0.01, -0.03);
        ac.controls_->ailerons_ = 0.2;
        ac.controls_->elevator_ = -0.1;
    }
    // rmdir removes only empty directories: files go first, then the inner directory, then the
    // outer. A file added in the constructor needs its line here too.
    ~Glider() {
        std::string const cmd = dir;
        std::remove((cmd + "/airfoils/bench_root.polar").c_str());
        std::remove((cmd + "/airfoils/bench_tail.polar").c_str());
        std::remove((cmd + "/airfoils/bench_body.cd").c_str());
        std::remove((cmd + "/aero.dat").c_str());
        rmdir((cmd + "/airfoils").c_str());
        rmdir(cmd.c_str());
    }
    std::string dir;
    VskAircraft ac;
    VskPmAeroModel* model = nullptr;  // owned by the aircraft
    ConstantWind air;
    bool ok = false;
};

void BM_WingPanelStep(benchmark::State& state) {
    Glider g;
    // The size test also guards the fixed index 6 below.
    if (!g.ok || g.model->panels_.size() < 10) {
        state.SkipWithError("glider did not load");
        return;
    }
    VskPmAeroPanel* p = g.model->panels_[6];
    for (auto _ : state) {
        // Local flow first, then the forces at a step of 0.02 s. The loop sets nothing on the
        // aircraft between iterations.
        p->calcLocalState(g.ac, g.air, nullptr);
        p->calcForces(0.02, g.ac);
        // Keeps the compiler from dropping a computation whose result is not otherwise used.
        benchmark::DoNotOptimize(p->force_);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WingPanelStep);

void BM_GliderAeroStep(benchmark::State& state) {
    Glider g;
    if (!g.ok) {
        state.SkipWithError("glider did not load");
        return;
    }
    // Reported because the item rate counts whole glider steps: time per panel needs this number,
    // and a layout that yields another count shows up here.
    state.counters["panels"] = static_cast<double>(g.model->panels_.size());
    for (auto _ : state) {
        g.model->timeStep(0.02, g.ac, g.air);
        benchmark::DoNotOptimize(g.model->force_);
        benchmark::DoNotOptimize(g.model->moment_);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GliderAeroStep);

}  // namespace
