// Every needle instrument of a panel, stepped and drawn with extreme aircraft
// states (the largest doubles, absurd heights and speeds, then also no
// numbers and infinities): nothing the states hold may make the gauges'
// arithmetic undefined (the sanitizer build stops there), and finite states
// leave every needle a finite matrix. Seeded.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "FakeFlightView.h"
#include "InstrumentFixtures.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "VskOptions.h"
#include "engines/VskCombustionEngine.h"
#include "engines/VskElectricEngine.h"
#include "mass/VskAircraftMass.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// One block of each needle instrument; the CAI302 without a face (no
// offscreen screen in these options).
char const* const panel_text = R"(altimeter {
  file = altimeter.nyx
  pos = [ 0 -0.2 0 ]
  width = 0.08
  height = 0.08
}
attitude_indicator {
  file = attitude.nyx
  pos = [ 0 -0.1 0 ]
}
compass {
  file = compass.nyx
  pos = [ 0 0 0 ]
  size = 0.08
}
airspeed {
  file = airspeed.nyx
  pos = [ 0 0.1 0 ]
  args = [ 0 250 ]
  vals = [ 0 300 ]
}
tachometer {
  file = tachometer.nyx
  pos = [ 0 0.2 0 ]
  max_rpm = 3000
  args = [ 0 3000 ]
  vals = [ 0 270 ]
}
fuel {
  file = fuel.nyx
  pos = [ 0 0.3 0 ]
}
oil_temp {
  file = oiltemp.nyx
  pos = [ 0 0.4 0 ]
}
variometer {
  file = variometer.nyx
  pos = [ 0 -0.2 -0.1 ]
  args = [ -5 5 ]
  vals = [ -260 80 ]
}
cai302 {
  file = cai302.nyx
  pos = [ 0 -0.1 -0.1 ]
  args = [ -5 5 ]
  vals = [ -180 180 ]
}
g_meter {
  file = gmeter.nyx
  pos = [ 0 0 -0.1 ]
  min = -4
  max = 8
  args = [ -4 8 ]
  vals = [ -150 150 ]
}
turn_slip {
  file = turnslip.nyx
  pos = [ 0 0.1 -0.1 ]
}
yaw_string {
  file = yawstring.nyx
  pos = [ 0 0.2 -0.1 ]
  num_segs = 4
}
)";

bool finite(AmxTransform3f const& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m(r, c))) return false;
    return true;
}

// The names of the transforms below node whose matrices are not finite.
void badMatrices(NyxNode* node, std::vector<std::string>& bad) {
    if (auto* t = dynamic_cast<NyxTransform*>(node); t && !finite(t->getTransMatrix())) bad.push_back(t->name_);
    if (auto* g = dynamic_cast<NyxGroup*>(node))
        for (auto const& child : g->getChildren()) badMatrices(child.get(), bad);
}

}  // namespace

TEST(VskGaugesFuzz, ExtremeAircraftStatesKeepEveryNeedleDefined) {
    vttest::TempDir data;
    ASSERT_TRUE(insttest::writeGauges(data.path() + "/instruments"));
    std::string const saved_dir = Vsk::data_dir;
    Vsk::data_dir = data.path();
    {
        NyxScene scene;
        VskOptions options;
        options.use_pbuffer = options.use_fbo = false;
        KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(&scene);
        ASSERT_TRUE(panel->initialize(data.write("panel.dat", panel_text).c_str(), nullptr, options));
        ASSERT_EQ(panel->getChildren().size(), 12u);

        double const huge = std::numeric_limits<double>::max();
        double const inf = std::numeric_limits<double>::infinity();
        double const nan = std::numeric_limits<double>::quiet_NaN();
        // The finite ones first: the first half of the rounds draws only
        // from them.
        double const extremes[] = {huge, -huge, 1e300, -1e300, 3e9, -3e9, 2.2e9, 1e7, -1e7, 0.0, nan, inf, -inf};
        int const finite_extremes = 10;
        std::mt19937 gen(vttest::fuzzSeed(1062));
        std::normal_distribution<double> normal(0.0, 300.0);
        // Mostly an ordinary value, now and then an extreme one.
        auto value = [&](bool finite_only) {
            int const n = finite_only ? finite_extremes : int(std::size(extremes));
            int const k = std::uniform_int_distribution<int>(0, n + 2)(gen);
            return k < n ? extremes[k] : normal(gen);
        };
        // Floats of the state (the reference elevation, the MacCready
        // setting) take what a float holds.
        auto floatValue = [&](bool finite_only) {
            double const v = value(finite_only);
            return std::isfinite(v) ? static_cast<float>(std::fmax(-3e38, std::fmin(3e38, v)))
                                    : static_cast<float>(v);
        };

        VskAircraft aircraft;
        aircraft.controls_ = new VskAircraftControls;
        auto* mass = new VskAircraftMass;
        aircraft.mass_model_ = mass;
        vttest::FakeFlightView view;
        view.addAircraft(&aircraft);
        double const steps[] = {0.02, 0.02, 0.04, 0.0, 1.0, 1e-7};
        int const rounds = vttest::fuzzRounds(400);
        for (int r = 0; r < rounds; ++r) {
            // Finite states must give finite needles; after that no numbers
            // and infinities join in, and only the arithmetic is watched.
            bool const finite_only = r < rounds / 2;
            if (r % 50 == 0) {
                delete aircraft.engine_;
                if (r % 150 == 0)
                    aircraft.engine_ = nullptr;
                else if (r % 150 == 50)
                    aircraft.engine_ = new VskElectricEngine;
                else
                    aircraft.engine_ = new VskCombustionEngine;
            }
            view.options_.units = r % 3 == 0 ? 1 : 0;
            for (double* field : {&aircraft.alt_, &aircraft.eas_, &aircraft.tas_, &aircraft.alpha_, &aircraft.beta_,
                                  &aircraft.pitch_, &aircraft.roll_, &aircraft.heading_deg_, &aircraft.te_vario_,
                                  &aircraft.te_average_, &aircraft.updraft_, &aircraft.v_abs_,
                                  &aircraft.turn_rate_, &mass->fuel_mass_, &mass->fuel_capacity_, &mass->inv_mass_,
                                  &aircraft.force_sum_.x, &aircraft.force_sum_.y, &aircraft.force_sum_.z})
                if (gen() % 3 == 0) *field = value(finite_only);
            aircraft.qfe_elevation_ = floatValue(finite_only);
            aircraft.controls_->maccready_ = floatValue(finite_only);
            aircraft.controls_->stf_mode_ = gen() % 2 == 0;
            if (aircraft.engine_) {
                aircraft.engine_->omega_ = value(finite_only);
                if (auto* piston = dynamic_cast<VskCombustionEngine*>(aircraft.engine_))
                    piston->oil_temperature_ = value(finite_only);
            }
            double const dt = steps[gen() % std::size(steps)];
            panel->eomIter(dt, aircraft);
            panel->updateGfx(dt, view);
            if (!finite_only) continue;
            std::vector<std::string> bad;
            badMatrices(panel.get(), bad);
            std::string names;
            for (std::string const& b : bad) names += " \"" + b + "\"";
            ASSERT_TRUE(bad.empty()) << "round " << r << ":" << names;
        }
    }
    Vsk::data_dir = saved_dir;
}
