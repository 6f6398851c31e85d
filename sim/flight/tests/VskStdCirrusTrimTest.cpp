// The demo sailplane's elevator reaches across the speeds the type is flown
// at: trimmed straight flight from just above the stall to 200 km/h, and
// thermalling circles at the slow speeds pilots of the type fly, each with
// travel left before the stop.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

// Elevator travel (as a fraction of the full stick) that must remain.
constexpr double margin = 0.15;

struct StdCirrusTrim : ::testing::Test {
    StdCirrusTrim() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~StdCirrusTrim() override { Vsk::data_dir = saved_data_dir; }

    void load() {
        ASSERT_TRUE(aircraft.initialize((demo_data_dir + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", module))
            << sim.logText();
    }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    VskAircraft aircraft;
};

// From 5 km/h above the stall (about 70 km/h at this mass) to 200 km/h the
// trim stays off the stops, and the stick moves forward as the speed grows:
// the glider is statically stable in pitch over the whole range.
TEST_F(StdCirrusTrim, TrimsStraightFlightWithElevatorToSpare) {
    load();
    double const speeds[] = {75.0, 80.0, 85.0, 95.0, 110.0, 130.0, 150.0, 180.0, 200.0};
    double last = 2.0;
    for (double v : speeds) {
        SCOPED_TRACE(testing::Message() << v << " km/h");
        vttest::TrimPoint trim;
        ASSERT_TRUE(vttest::trimStraightFlight(aircraft, module, v / 3.6, 600.0, 47.0, 8.0, trim));
        EXPECT_LT(std::fabs(trim.elevator_trim), 1.0 - margin);
        EXPECT_LT(trim.elevator_trim, last);
        last = trim.elevator_trim;
        // A glide, not a dive or a climb.
        EXPECT_LT(trim.gamma, 0.0);
        EXPECT_GT(trim.gamma, -5.0 * Amx::deg_to_rad);
    }
}

// Circling at 40 degrees of bank, the speed asked for is held: the elevator
// is not at its stop, so the glider does not fly faster than the pilot asks.
TEST_F(StdCirrusTrim, CirclesAtFortyDegreesAtThermallingSpeed) {
    struct Case {
        char const* what;
        double bank;  // degrees, positive to the right
        double eas;   // km/h
    } const cases[] = {
        {"right at 85 km/h", 40.0, 85.0},
        {"left at 85 km/h", -40.0, 85.0},
        {"right at 90 km/h", 40.0, 90.0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        VskAircraft fresh;
        ASSERT_TRUE(fresh.initialize((demo_data_dir + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", module))
            << sim.logText();
        vttest::TrimPoint trim;
        ASSERT_TRUE(vttest::trimStraightFlight(fresh, module, k.eas / 3.6, 900.0, 47.0, 8.0, trim));
        vttest::BankSpeedHold hold(k.bank * Amx::deg_to_rad, k.eas / 3.6);
        vttest::flyCircles(fresh, module, hold, 30.0);
        vttest::CircleRecord const r = vttest::flyCircles(fresh, module, hold, 60.0);

        EXPECT_NEAR(r.mean_eas * 3.6, k.eas, 0.5);
        EXPECT_LT(r.max_eas_error * 3.6, 1.0);
        EXPECT_NEAR(r.mean_bank, k.bank * Amx::deg_to_rad, 0.5 * Amx::deg_to_rad);
        EXPECT_LT(r.max_bank_error, 1.0 * Amx::deg_to_rad);
        double const stick = fresh.controls_->elevator_ + fresh.controls_->elevator_trim_;
        EXPECT_LT(stick, 1.0 - margin);
        EXPECT_GT(stick, 0.0);
        EXPECT_LT(r.climb, 0.0);
    }
}

}  // namespace
