#pragma once
// The demo fleet flown by pilots, headless: an aircraft of the demo data
// directory trimmed in still standard air over flat ground, or standing on
// it, stepped at the physics rate.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "VskDataDir.h"

namespace vttest {

inline std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

inline double constexpr field_lat = 47.0;
inline double constexpr field_lon = 8.0;
inline double constexpr physics_dt = 1.0 / Vsk::eom_cycle;

class DemoData {
public:
    // The airfoil and fuselage tables live in the demo data directory.
    DemoData() : saved_(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~DemoData() { Vsk::data_dir = saved_; }
    DemoData(DemoData const&) = delete;
    DemoData& operator=(DemoData const&) = delete;

private:
    std::string saved_;
};

// Loads the demo aircraft of that name; false with the log as the message.
inline ::testing::AssertionResult loadDemo(VskAircraft& aircraft, char const* name, FakeFlightModule& module,
                                           FakeSimulation& sim) {
    std::string const dir = demo_data_dir + "/aircraft/" + name;
    if (aircraft.initialize(dir.c_str(), "aircraft.cfg", module)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << sim.logText();
}

// Trimmed straight flight at eas (km/h), heading north at alt metres.
inline ::testing::AssertionResult trimAt(VskAircraft& aircraft, FakeFlightModule& module, double eas_kmh,
                                         double alt) {
    TrimPoint trim;
    if (trimStraightFlight(aircraft, module, eas_kmh / 3.6, alt, field_lat, field_lon, trim))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no trim at " << eas_kmh << " km/h";
}

// Standing on the ground at the field, heading (degrees), at rest.
inline void standOnGround(VskAircraft& aircraft, FakeFlightModule& module, double heading_deg) {
    double const ground = module.terrain_.elevation();
    aircraft.setPosition(field_lat, field_lon, ground + 1.0);
    aircraft.updateEarthToLocal(field_lat, field_lon);
    aircraft.setRotations(heading_deg * Amx::deg_to_rad, 0.0, 0.0);
    aircraft.setVelocity(0.0);
    // Settle on the gear with the brake on.
    if (aircraft.controls_) aircraft.controls_->wheel_brake_ = 1.0;
    for (int i = 0; i < 250; ++i) aircraft.timeStep(physics_dt, module);
}

}  // namespace vttest
