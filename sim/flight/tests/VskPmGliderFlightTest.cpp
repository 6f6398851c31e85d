// A whole sailplane in the panel model, on the demo airfoil polars made by
// XFOIL: released at 1500 m, it must settle into a steady, straight glide
// at a sailplane's speed and glide ratio, its phugoid damped.

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "FakeFlightModule.h"
#include "MD5.h"
#include "aero/VskPmAeroModel.h"

namespace {


// Flies a complete aircraft for three minutes from a text configuration and judges the recorded
// airspeed and altitude. The fixture first fills a temporary data folder with the polars and the
// fuselage drag table, which loading this text needs. The test then sets mass, inertia and release
// state, steps the aircraft at 50 Hz and compares an early with a late stretch of the record.
// Speed, glide ratio and phugoid period all come from that record, while symmetry is read from the
// final state.
std::string const glider_text = R"(airfoil {
 name = inner
 profile = naca4415
 k = 1.05
 aspectratio = 21
 meanchord = 0.75
}
airfoil {
 name = outer
 profile = naca4412
 k = 1.05
 aspectratio = 21
 meanchord = 0.5
}
airfoil {
 name = tail
 profile = naca0012
 k = 1.1
 aspectratio = 5
 meanchord = 0.55
}
wing {
 name = main wing
 geom_y = [ 0 1.5 3 4.5 6 7.5 ]
 geom_x = [ 0 0 -0.01 -0.03 -0.06 -0.1 ]
 geom_chord = [ 0.9 0.86 0.8 0.7 0.56 0.36 ]
 geom_dihedral = [ 2 2 2 3 3 3 ]
 geom_alpha = [ 0 0 0 -0.5 -1 -1.5 ]
 geom_airfoil = [ inner inner inner outer outer outer ]
 ctrl_y = [ 4.5 7.5 ]
 ctrl_delta_max = [ 20 ]
 ctrl_delta_min = [ -15 ]
 ctrl_aileron_mix = [ 1 ]
 ctrl_aileron_delta = [ 35 ]
 ctrl_diff_pos = [ 1 ]
 ctrl_diff_neg = [ 1 ]
}
wing {
 name = tailplane
 position = [ -4.6 0 -0.9 ]
 geom_y = [ 0 1.3 ]
 geom_x = [ 0 0 ]
 geom_chord = [ 0.6 0.45 ]
 geom_dihedral = [ 0 0 ]
 geom_alpha = [ -6 -6 ]
 geom_airfoil = [ tail tail ]
 ctrl_y = [ 0 1.3 ]
 ctrl_delta_max = [ 20 ]
 ctrl_delta_min = [ -20 ]
 ctrl_elevator_mix = [ 1 ]
}
wingpanel {
 name = fin
 airfoil = tail
 area = 1.0
 meanchord = 0.8
 position = [ -4.8 0 -0.5 ]
 dihedral = 90
 delta_max = 25
 delta_min = -25
 rudder_mix = 1
}
fuselage {
 position = [ -1.0 0 0 ]
 cd_front = body
 cd_side = 0.15
 cd_top = 0.15
 k_y = 0.002
 k_z = 0.002
}
)";

class GliderFlightTest : public aerotest::AeroAircraftTest {
protected:
    GliderFlightTest() : data_(dir_.path()) {
        // The demo polars, and a fuselage of about 0.04 m2 drag area.
        std::string const demo = std::string(VT_TEST_DATA) + "/../../../../data/airfoils/";
        for (char const* p : {"naca4415", "naca4412", "naca0012"})
            dir_.write(std::string("airfoils/") + p + ".polar", vttest::readFile(demo + p + ".polar"));
        // The fuselage drag law has no factor 1/2, so 0.02 on a reference area of 1 m2 counts as a
        // drag area of 0.04 m2.
        dir_.write("airfoils/body.cd", "3\n10 0.024\n30 0.02\n60 0.019\n");
    }

    // The folder is declared before data_, which is built from its path, so it exists first and is
    // destroyed last.
    vttest::TempDir dir_;
    aerotest::ScopedDataDir data_;
};

TEST_F(GliderFlightTest, ReleasedGliderGlidesWithADampedPhugoid) {
    auto* model = new VskPmAeroModel;
    ac_->aero_model_ = model;
    std::string const path = dir_.write("aero.dat", glider_text);
    MD5 md5;
    ASSERT_TRUE(model->load(path.c_str(), md5)) << sim_.logText();
    // Six stations make five strips on each half of the main wing, two stations make one on each
    // half of the tailplane, and the fin and the fuselage add one each: 14 panels.
    ASSERT_EQ(model->panels_.size(), 2 * 5u + 2 + 2u);

    mass_->total_mass_ = 400.0;
    mass_->structure_mass_ = 300.0;
    mass_->inertia_.set(2800.0, 900.0, 3500.0);
    mass_->cg_ = AmxPoint3d(-0.12, 0.0, 0.1);
    ac_->config_->wing_area_ = 10.7;
    // The fuselage table is read at the airspeed divided by this factor, about 1.155, so an
    // equivalent airspeed of 30 m/s looks up about 26.
    ac_->config_->mass_factor_ = std::sqrt(400.0 / 300.0);

    vttest::FakeFlightModule module(sim_);
    ac_->setPosition(47.0, 8.0, 1500.0);
    ac_->setRotations(0.0, -2 * Amx::deg_to_rad, 0.0);
    ac_->setVelocity(28.0);
    std::vector<double> tas, alt;
    // 9000 steps of 0.02 s make 180 s, so sample i belongs to second i / 50; the windows below
    // index by that.
    for (int i = 0; i < 50 * 180; ++i) {
        ac_->timeStep(0.02, module);
        ASSERT_TRUE(std::isfinite(ac_->alt_)) << i;
        tas.push_back(ac_->tas_);
        alt.push_back(ac_->alt_);
    }
    // Takes the seconds from from_s up to but not including to_s. The amplitude is the full swing
    // from lowest to highest speed, not half of it.
    auto window = [&](int from_s, int to_s, double& mean, double& amplitude) {
        double lo = 1e9, hi = -1e9, sum = 0;
        for (int i = 50 * from_s; i < 50 * to_s; ++i) {
            lo = std::min(lo, tas[static_cast<size_t>(i)]);
            hi = std::max(hi, tas[static_cast<size_t>(i)]);
            sum += tas[static_cast<size_t>(i)];
        }
        mean = sum / (50 * (to_s - from_s));
        amplitude = hi - lo;
    };
    double mean_early, amp_early, mean_late, amp_late;
    window(20, 80, mean_early, amp_early);
    window(120, 180, mean_late, amp_late);

    // A sailplane's speed and glide ratio, averaged over whole phugoid
    // cycles.
    EXPECT_GT(mean_late, 20.0);
    EXPECT_LT(mean_late, 40.0);
    // Height lost over the last 60 s. The glide ratio is horizontal speed over sink: 28 m/s with a
    // sink of 0.8 m/s gives about 35.
    double const sink = (alt[50 * 120] - alt.back()) / 60.0;
    double const glide = std::sqrt(mean_late * mean_late - sink * sink) / sink;
    EXPECT_GT(glide, 25.0) << "sink " << sink << " m/s at " << mean_late << " m/s";
    EXPECT_LT(glide, 55.0) << "sink " << sink << " m/s at " << mean_late << " m/s";

    // The phugoid is damped, and its period is near Lanchester's
    // pi sqrt(2) V / g.
    EXPECT_LT(amp_late, 0.8 * amp_early);
    // Each phugoid cycle passes the mean speed upwards once, so these times mark whole cycles. The
    // first 20 s are skipped to leave out the release.
    std::vector<double> ups;
    for (size_t i = 50 * 20; i + 1 < tas.size(); ++i)
        if (tas[i] < mean_late && tas[i + 1] >= mean_late) ups.push_back(0.02 * static_cast<double>(i));
    ASSERT_GE(ups.size(), 4u);
    // n crossings enclose n - 1 cycles, and at least four are required, so the period is averaged
    // over three or more.
    double const period = (ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
    // At 28 m/s this gives about 12.7 s, with a quarter of it, about 3.2 s, allowed either way.
    double const lanchester = Amx::pi * std::sqrt(2.0) * mean_late / 9.80665;
    EXPECT_NEAR(period, lanchester, 0.25 * lanchester);

    // Straight and symmetric: no roll, no yaw, nothing broke.
    EXPECT_LT(std::fabs(ac_->roll_), 0.5 * Amx::deg_to_rad);
    // The wing halves mirror each other and the fin and fuselage sit at y = 0, so a lasting roll
    // or yaw rate would mean that the two sides are computed differently.
    EXPECT_LT(std::fabs(ac_->omega_.x) + std::fabs(ac_->omega_.z), 1e-3);
    EXPECT_NEAR(model->moment_.x, 0.0, 1.0);
    EXPECT_TRUE(ac_->messages_.empty());
}

}  // namespace
