// A whole aerotow, headless: the demo tug flown by its tow pilot pulls the
// demo sailplane off the field on the rope, climbs to 600 m above it, the
// sailplane releases, and the tug turns away, returns and lands.

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "PilotFlight.h"
#include "VskAircraftConfig.h"
#include "VskPilotBuilder.h"
#include "VskTowPilot.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskTowHook.h"
#include "launch/VskAerotow.h"
#include "launch/VskTowRope.h"
#include "launch/VskWingHolder.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskAircraftMassElement.h"

namespace {

using namespace vttest;

// The sailplane's pilot on tow: wings toward the tug, height of the tug.
class TowedPilot : public VskAutoPilot {
public:
    explicit TowedPilot(VskAircraft const& tug) : tug_(tug) {
        heading_bank_on_ = roll_on_ = pitch_on_ = rudder_on_ = altitude_pitch_on_ = true;
        max_bank_ = 20.0;
    }
    void timeStep(double dt, VskAircraft& glider, VskFlightContext const& context) override {
        VskWayPoint tug;
        tug.latitude = tug_.lat_;
        tug.longitude = tug_.lon_;
        double dist = 0.0, bearing = 0.0;
        tug.calcDistBearing(glider.lat_, glider.lon_, dist, bearing);
        heading_target_ = bearing;
        heading_filter_.reset(bearing);
        altitude_target_ = tug_.alt_ + 3.0;
        if (glider.tow_hook_ && !glider.tow_hook_->attached_ && altitude_pitch_on_) {
            // Free: glide straight on at 100 km/h.
            altitude_pitch_on_ = false;
            heading_bank_on_ = false;
            roll_target_ = 0.0;
            speed_target_ = 100.0 / 3.6;
            speed_filter_.reset(glider.eas_);
            speed_pitch_on_ = speed_pitch_reset_ = true;
        }
        VskAutoPilot::timeStep(dt, glider, context);
    }

private:
    VskAircraft const& tug_;
};

struct Aerotow : ::testing::Test {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft tug;
    VskAircraft glider;
    VskTowRope rope;
    VskAerotow aerotow;
    VskTowPilot* tow_pilot = nullptr;

    void SetUp() override {
        module.terrain_.setElevation(400.0);
        // The tug's definition names its tow pilot and that pilot's file.
        VskPilotBuilder builder;
        std::string const tug_dir = demo_data_dir + "/aircraft/pawnee";
        ASSERT_TRUE(tug.initialize(tug_dir.c_str(), "aircraft.cfg", module, &builder)) << sim.logText();
        tow_pilot = dynamic_cast<VskTowPilot*>(tug.autopilot_);
        ASSERT_NE(tow_pilot, nullptr);
        ASSERT_TRUE(loadDemo(glider, "stdcirrus", module, sim));
        ASSERT_TRUE(tug.tow_hook_ && glider.tow_hook_);
        standOnGround(tug, module, 0.0);
        // The sailplane on the runway behind, the rope nearly taut.
        rope.setFromOptions(sim.options_);
        double const behind = -tug.config_->tow_hook_pos_.x + rope.rest_length_ - 1.0 + glider.config_->tow_hook_pos_.x;
        standOnGround(glider, module, 0.0);
        glider.setPosition(field_lat - behind / 6366707.0 * Amx::rad_to_deg, field_lon, glider.alt_);
        glider.updateEarthToLocal(glider.lat_, glider.lon_);
        tug.tow_hook_->attached_ = glider.tow_hook_->attached_ = true;

        glider.autopilot_ = new TowedPilot(tug);
        tow_pilot->initAerotow(tug, module);
        tow_pilot->start();
    }

    // The flight module's step: both aircraft, then the tow; the tow ends
    // when the rope breaks or a hook is open.
    bool towing = true;
    void step() {
        tug.timeStep(physics_dt, module);
        glider.timeStep(physics_dt, module);
        if (!towing) return;
        aerotow.update(physics_dt, rope, tug, glider);
        if (rope.broken_ || !tug.tow_hook_->attached_ || !glider.tow_hook_->attached_) {
            tug.tow_hook_->attached_ = glider.tow_hook_->attached_ = false;
            aerotow.end(glider);
            towing = false;
        }
    }
};

TEST_F(Aerotow, PairClimbsTo600MetresReleasesAndTheTugLands) {
    double const field = module.terrain_.elevation();
    double t = 0.0, t100 = -1.0, t600 = -1.0, tug_lift_off = -1.0, glider_lift_off = -1.0;
    double max_tension = 0.0;
    bool crept = false;  // on the brake at 2 km/h, the rope not yet taut
    for (; t < 1200.0 && !tow_pilot->finished_; t += physics_dt) {
        bool const was_started = tow_pilot->launch_started_;
        step();
        if (!tow_pilot->launch_started_ && tug.engine_->running_)
            crept |= tug.controls_->wheel_brake_ == 0.3 && tow_pilot->ground_speed_throttle_on_ &&
                     tow_pilot->speed_target_ < 1.0;
        if (!was_started && tow_pilot->launch_started_) {
            EXPECT_GE(tug.tow_hook_->force_.length(), 150.0) << "the run starts on a taut rope";
            EXPECT_EQ(tug.controls_->wheel_brake_, 0.0);
        }
        if (towing) max_tension = std::fmax(max_tension, rope.tension_);
        if (tug_lift_off < 0.0 && tug.alt_ - field > 5.0) tug_lift_off = t;
        if (glider_lift_off < 0.0 && glider.alt_ - field > 5.0) glider_lift_off = t;
        if (t100 < 0.0 && tug.alt_ - field > 100.0) t100 = t;
        if (towing && t600 < 0.0 && tug.alt_ - field > 600.0) {
            t600 = t;
            glider.tow_hook_->attached_ = false;  // the sailplane releases
        }
    }
    double const climb = t600 > t100 && t100 > 0.0 ? 500.0 / (t600 - t100) : 0.0;
    std::printf("aerotow: tug off %.1f s, glider off %.1f s, 100 to 600 m in %.0f s = %.2f m/s, max rope %.0f N,"
                " tug stopped at %.0f s\n",
                tug_lift_off, glider_lift_off, t600 - t100, climb, max_tension, t);
    ASSERT_GT(t600, 0.0) << "never reached 600 m";
    EXPECT_TRUE(crept);
    EXPECT_FALSE(glider.ext_moment_.length() > 0.0) << "no wing holder in flight";
    EXPECT_GE(climb, 2.0);
    EXPECT_LE(climb, 4.0);
    EXPECT_FALSE(rope.broken_);
    EXPECT_TRUE(tow_pilot->finished_);
    EXPECT_TRUE(tow_pilot->land_done_) << "the tug landed and rolled out";
    EXPECT_LT(tug.alt_ - field, 3.0);
}

// Towed straight ahead (the user's heading) the pair climbs as a single-seat
// sailplane behind a 235-250 hp tug does, 3.0 to 3.6 m/s from 100 to 600 m,
// at the towing speed of the tug's tow pilot, 100 to 120 km/h; neither
// aircraft holds a bank of more than 10 degrees for long.
TEST_F(Aerotow, StandardCirrusClimbsAtThePublishedRateWingsLevel) {
    double const field = module.terrain_.elevation();
    tow_pilot->auto_route_ = false;
    tow_pilot->tow_heading_ = tug.heading_deg_;
    double t100 = -1.0, t600 = -1.0, eas = 0.0;
    int samples = 0;
    struct Banked {
        VskAircraft const* aircraft;
        double held = 0.0;     // s, beyond 10 degrees without a break
        double longest = 0.0;  // s
    } banked[] = {{&tug}, {&glider}};
    for (double t = 0.0; t < 600.0 && t600 < 0.0; t += physics_dt) {
        step();
        ASSERT_TRUE(towing) << "the tow ended at " << t << " s, " << tug.alt_ - field << " m";
        if (tug.alt_ - field < 50.0) continue;
        for (Banked& b : banked) {
            b.held = std::fabs(b.aircraft->roll_) > 10.0 * Amx::deg_to_rad ? b.held + physics_dt : 0.0;
            b.longest = std::fmax(b.longest, b.held);
        }
        if (t100 < 0.0 && tug.alt_ - field > 100.0) t100 = t;
        if (t100 < 0.0) continue;
        eas += tug.eas_;
        ++samples;
        if (tug.alt_ - field > 600.0) t600 = t;
    }
    ASSERT_GT(t600, 0.0) << "never reached 600 m";
    double const climb = 500.0 / (t600 - t100);
    double const speed = 3.6 * eas / samples;
    std::printf("straight aerotow at %.1f km/h: 100 to 600 m in %.0f s = %.2f m/s; banks beyond 10 degrees held "
                "%.1f s (tug), %.1f s (glider)\n",
                speed, t600 - t100, climb, banked[0].longest, banked[1].longest);
    EXPECT_GE(climb, 3.0);
    EXPECT_LE(climb, 3.6);
    EXPECT_NEAR(speed, 3.6 * tow_pilot->best_climb_speed_, 3.0);
    EXPECT_GE(speed, 100.0);
    EXPECT_LE(speed, 120.0);
    for (Banked const& b : banked) EXPECT_LT(b.longest, 5.0);
}

// The sailplane fallen onto one wing before the tow: the wing holder lifts
// it from the moment it takes hold, and never pushes it further down.
TEST_F(Aerotow, TheWingHolderLiftsAWingThatHangsDown) {
    for (double tip : {0.02, -0.02}) {
        SCOPED_TRACE(tip);
        standOnGround(glider, module, 0.0);
        // Let go, it falls onto the wing that tips.
        glider.setRotations(glider.heading_, glider.pitch_, tip);
        glider.setVelocity(0.0);                                            // at rest, no roll rate left
        for (int i = 0; i < 400; ++i) glider.timeStep(physics_dt, module);  // settled on the tip
        double const fallen = glider.roll_;
        ASSERT_GT(std::fabs(fallen), 0.04) << "resting on a wing";
        ASSERT_EQ(fallen > 0.0, tip > 0.0);

        VskWingHolder holder;
        double worst = std::fabs(fallen);
        int pushed_down = 0;             // steps with a moment toward the low wing
        for (int i = 0; i < 250; ++i) {  // 5 s
            holder.update(physics_dt, glider);
            if (std::fabs(glider.roll_) > 0.02 && glider.ext_moment_.x * glider.roll_ > 0.0) ++pushed_down;
            glider.timeStep(physics_dt, module);
            worst = std::fmax(worst, std::fabs(glider.roll_));
        }
        EXPECT_EQ(pushed_down, 0);
        EXPECT_LE(worst, std::fabs(fallen) + 0.002) << "fallen " << fallen;
        EXPECT_LT(std::fabs(glider.roll_), 0.25 * std::fabs(fallen)) << "fallen " << fallen;
        holder.release(glider);
    }
}

}  // namespace
