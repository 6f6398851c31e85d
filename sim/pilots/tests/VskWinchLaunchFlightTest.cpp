// A whole winch launch, headless, with the default 800 m cable: the demo
// sailplane, its pilot rotating into the climb, is pulled up until the hook
// opens by itself, and the free cable end is pulled in.

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "PilotFlight.h"
#include "VskAircraftConfig.h"
#include "VskAutoPilot.h"
#include "hooks/VskTowHook.h"
#include "launch/VskWinch.h"

namespace {

using namespace vttest;

// Wings level, then the pitch of a winch launch: an early lift-off, the
// rotation into the climb once clear of the ground (faster when the glider
// is too fast), and a level glide after the release.
class WinchPilot : public VskAutoPilot {
public:
    static constexpr double ground_pitch = 16.0;  // degrees
    static constexpr double rotate_rate = 6.0;    // degrees per second
    static constexpr double climb_pitch = 40.0;   // degrees
    static constexpr double speed_gain = 0.5;     // degrees per second per km/h too fast

    WinchPilot() { roll_on_ = pitch_on_ = rudder_on_ = true; }
    void timeStep(double dt, VskAircraft& glider, VskFlightContext const& context) override {
        double const agl = glider.alt_ - glider.search_triangle_.height_;
        double const d2r = Amx::deg_to_rad;
        if (glider.winch_hook_->attached_) {
            if (agl < 5.0) {
                pitch_target_ = ground_pitch * d2r;
            } else {
                // Into the climb, steeper still when too fast.
                double const fast = glider.tas_ * 3.6 - 110.0;
                double const rate = rotate_rate + speed_gain * fast;
                pitch_target_ = std::fmin(std::fmax(pitch_target_ + rate * d2r * dt, ground_pitch * d2r),
                                          climb_pitch * d2r);
            }
        } else {
            pitch_target_ = std::fmax(0.0, pitch_target_ - 10.0 * d2r * dt);
        }
        VskAutoPilot::timeStep(dt, glider, context);
    }
};

TEST(WinchLaunch, SailplaneReleasesAtAThirdToAHalfOfTheCableWithinItsPlacard) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    module.terrain_.setElevation(400.0);
    double const field = module.terrain_.elevation();
    VskAircraft glider;
    ASSERT_TRUE(loadDemo(glider, "stdcirrus", module, sim));
    ASSERT_TRUE(glider.winch_hook_);
    standOnGround(glider, module, 0.0);
    glider.controls_->wheel_brake_ = 0.0;
    glider.autopilot_ = new WinchPilot;

    double const length = sim.options_.winch_cable_length;
    ASSERT_EQ(length, 800.0);
    VskWinch winch;
    winch.setPosition(field_lat + length / 6366707.0 * Amx::rad_to_deg, field_lon, field + 1.0);
    winch.initialize(length, glider, sim.options_);
    VskWinchLaunch launch;
    glider.winch_hook_->attached_ = true;
    launch.start();

    double t = 0.0, release_agl = -1.0, max_tas = 0.0, max_force = 0.0, max_power = 0.0;
    double release_time = -1.0;
    vttest::StderrCapture messages;
    for (; t < 300.0 && winch.running_; t += physics_dt) {
        glider.timeStep(physics_dt, module);
        launch.update(physics_dt, winch, glider);
        if (glider.winch_hook_->attached_) {
            max_tas = std::fmax(max_tas, glider.tas_);
            max_force = std::fmax(max_force, winch.tension_);
            max_power = std::fmax(max_power, winch.drum_power_);
        } else if (release_agl < 0.0) {
            release_agl = glider.alt_ - field;
            release_time = t;
        }
    }
    std::string const text = messages.text();
    std::printf("winch: released at %.1f m (%.1f %% of %.0f m) after %.1f s, top %.1f km/h, cable %.0f N, drum %.0f kW,"
                " done after %.1f s\n",
                release_agl, 100.0 * release_agl / length, length, release_time, max_tas * 3.6, max_force,
                max_power / 1000.0, t);
    // Standard Cirrus flight manual: winch launch at most 120 km/h.
    double const placard = 120.0 / 3.6;
    EXPECT_GE(release_agl, 0.30 * length);
    EXPECT_LE(release_agl, 0.45 * length);
    EXPECT_LE(max_tas, 1.10 * placard);
    EXPECT_NE(text.find("Winch: Towhook automatic release \n"), std::string::npos);
    EXPECT_NE(text.find("Winch: Done. \n"), std::string::npos);
    EXPECT_TRUE(winch.parachuteOpen());
    EXPECT_FALSE(winch.broken_);
    EXPECT_LT(winch.cable_length_, 2.0);
    launch.end(glider);
    EXPECT_EQ(glider.ext_moment_.length(), 0.0);
}

}  // namespace
