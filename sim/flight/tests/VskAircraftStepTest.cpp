#include <cmath>
#include <limits>

#include "AircraftDoubles.h"
#include "Amx.h"
#include "VskAircraftConfig.h"
#include "VskSimClock.h"
#include "task/VskTask.h"

namespace flighttest {
namespace {

// Compares each component with an absolute tolerance. A failure is reported at the lines in here
// rather than at the caller, so the text passed in is what tells one vector from another.
void expectVectorNear(AmxVector3d const& a, AmxVector3d const& b, double tol, std::string const& what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

using VskAircraftStepTest = AircraftTest;

// Every generator's force and moment enter the sums; the gear only within
// 25 m of the ground. The sums become the accelerations with gravity.
TEST_F(VskAircraftStepTest, SumsForceGeneratorsAndGravity) {
    // 24.5 and 25.5 straddle the gear's limit. The terrain lies at 500 m, so a step that took
    // altitude for height above ground would leave the gear out at 10 m as well.
    for (double height : {10.0, 24.5, 25.5, 30.0}) {
        build();
        module_.terrain_.setElevation(500.0);
        place(500.0 + height, 0.0);
        aero_->force_.set(10, 20, -3000);
        aero_->moment_.set(1, 2, 3);
        auto* part = new PushGearPart;
        part->push.set(0, 0, -800);
        part->push_moment.set(0, 40, 0);
        ac_->gear_.parts_.push_back(part);
        auto* engine = new ConstantEngine;
        engine->thrust.set(500, 0, 0);
        engine->torque.set(0, 0, 5);
        ac_->engine_ = engine;
        ac_->tow_hook_ = new VskTowHook;
        ac_->tow_hook_->attached_ = true;
        ac_->tow_hook_->force_.set(300, 10, 20);
        ac_->tow_hook_->moment_.set(0.5, 0, 0);
        ac_->winch_hook_ = new VskTowHook;
        ac_->winch_hook_->attached_ = true;
        ac_->winch_hook_->force_.set(1000, 0, -200);
        ac_->winch_hook_->moment_.set(0, -60, 0);
        ac_->ext_force_.set(0, 5, 0);
        ac_->ext_moment_.set(7, 0, 0);

        step();

        bool const gear = height < 25.0;
        // Each source has its own values, so a missing or doubled one shows: the force is (1810,
        // 35, -3180), or -3980 in z with the gear. The moments are added just as the sources give
        // them, with no lever arm times force on top: (8.5, -58, 8), or -18 in y with the gear.
        AmxVector3d f(10 + 500 + 300 + 1000, 20 + 10 + 5, -3000 + 20 - 200);
        AmxVector3d m(1 + 0.5 + 7, 2 - 60, 3 + 5);
        if (gear) {
            f.z += -800;
            m.y += 40;
        }
        EXPECT_EQ(part->calls, gear ? 1 : 0) << height;
        expectVectorNear(ac_->force_sum_, f, 1e-9, "force");
        expectVectorNear(ac_->moment_sum_, m, 1e-9, "moment");
        EXPECT_TRUE(ac_->towed_);
        EXPECT_TRUE(ac_->winch_attached_);
        // The z axis points down, so gravity is positive. The force sum is used without rotation,
        // which holds only while the aircraft's axes line up with north, east and down.
        expectVectorNear(ac_->accel_ned_, f / mass_value + AmxVector3d(0, 0, Vsk::gravity_accel), 1e-12, "accel");
        // Each moment is divided by the inertia about its own axis, for example 8.5 / 1000 =
        // 0.0085 for roll. There are no coupling terms between the axes, which fits an aircraft
        // that is not yet rotating.
        expectVectorNear(ac_->omega_dot_, AmxVector3d(m.x / 1000.0, m.y / 1200.0, m.z / 2000.0), 1e-12);
    }
}

TEST_F(VskAircraftStepTest, DetachedHooksAddNothing) {
    place(1000.0, 30.0);
    ac_->tow_hook_ = new VskTowHook;
    // The hooks carry a force but are left unattached, so the flag alone must keep it out of the
    // sum. Nothing else pushes here, which is why the sum can be compared with exact zero.
    ac_->tow_hook_->force_.set(300, 0, 0);
    ac_->winch_hook_ = new VskTowHook;
    ac_->winch_hook_->force_.set(900, 0, 0);
    step();
    EXPECT_FALSE(ac_->towed_);
    EXPECT_FALSE(ac_->winch_attached_);
    EXPECT_EQ(ac_->force_sum_, AmxVector3d());
}

TEST_F(VskAircraftStepTest, AircraftFallsFreelyWithoutForces) {
    place(1000.0, 0.0, 0.7);
    // The closed forms below need the same acceleration over all 100 steps, so it is set before
    // the first one instead of being left for that step to find.
    ac_->setAccel(AmxVector3d(0, 0, Vsk::gravity_accel));
    step(100);
    double const t = 100 * step_dt;
    EXPECT_NEAR(ac_->v_ned_.z, Vsk::gravity_accel * t, 1e-10);
    EXPECT_NEAR(ac_->alt_, 1000.0 - 0.5 * Vsk::gravity_accel * t * t, 1e-9);
    // Exactly one wind query and one aerodynamic evaluation per step; a second lookup slipped into
    // the step would show up here.
    EXPECT_EQ(module_.atmosphere_.wind_queries_, 100);
    EXPECT_EQ(aero_->calls, 100);
    // Free fall is weightless.
    expectVectorNear(ac_->calcGForce(), AmxVector3d(), 1e-15);
}

TEST_F(VskAircraftStepTest, LoadFactor) {
    place(1000.0, 30.0);
    hover();
    step();
    // The load factor counts the applied forces without gravity, in units of weight. Lift points
    // along negative z, so level flight reads -1 and twice the weight in lift reads -2.
    expectVectorNear(ac_->calcGForce(), AmxVector3d(0, 0, -1), 1e-12);
    aero_->force_.set(0, 0, -2.0 * mass_value * Vsk::gravity_accel);
    step();
    expectVectorNear(ac_->calcGForce(), AmxVector3d(0, 0, -2), 1e-12);

    // An inactive aircraft reports plain 1 g whatever forces it last summed. One without mass does
    // the same, as dividing its force by the mass would give no usable number.
    ac_->setActive(false);
    EXPECT_EQ(ac_->calcGForce(), AmxVector3d(0, 0, -1));
    VskAircraft massless;
    massless.force_sum_.set(0, 0, -5000);
    EXPECT_EQ(massless.calcGForce(), AmxVector3d(0, 0, -1));
}

// Turbulence scales with the square of the airspeed; a glider towed in the
// tow plane's wake (behind and 10 degrees below) gets extra side and
// vertical buffeting and faster noise, none 25 degrees or more off it.
TEST_F(VskAircraftStepTest, TurbulenceAndTowPlaneWake) {
    // The axis of the wake, seen along the rope: atan(1 / 5.5) is about 10 degrees off the
    // horizontal.
    AmxVector3d u(-5.5, 0, 1);
    u.normalize();
    AmxVector3d const v(u.z, 0, -u.x);  // perpendicular, in the same plane
    struct Case {
        bool towed;
        double angle_deg, turbulence, wake;
    } const cases[] = {
        {true, 0.0, 0.0, 5000.0},
        {true, 10.0, 0.0, 5000.0 / 37.0},
        {true, 30.0, 0.0, 0.0},
        {true, 0.0, 0.002, 5000.0},
        {false, 0.0, 0.002, 0.0},
    };
    for (auto const& c : cases) {
        build();
        module_.atmosphere_.turbulence_ = c.turbulence;
        place(1000.0, 30.0);
        ac_->tow_hook_ = new VskTowHook;
        ac_->tow_hook_->attached_ = c.towed;
        double const a = c.angle_deg * Amx::deg_to_rad;
        // Turns the rope away from the wake axis by the case's angle. Both vectors have unit
        // length and are perpendicular, so the result has unit length too.
        ac_->tow_hook_->rope_dir_ = u * std::cos(a) + v * std::sin(a);

        step();

        // At 30 m/s and 0.002 the plain turbulence is 900 * 0.002 = 1.8. In the wake the side and
        // vertical amplitudes become 5001.8 while the fore-and-aft one stays 1.8; the moments take
        // only 0.3 of the wake, here 1500.
        double const i = 30.0 * 30.0 * c.turbulence;
        double const w = c.wake, wm = 0.3 * c.wake;
        double const t = ac_->turb_time_;
        // The noise time moves on by 0.2 a step, and by 0.8 more anywhere in the wake. That extra
        // does not fade with the angle: at 10 degrees it is still the full 0.8, though the
        // amplitude is down to about 135.
        EXPECT_NEAR(t, w > 0.0 ? 0.2 + 0.8 : 0.2, 1e-12) << c.angle_deg;
        EXPECT_NEAR(ac_->turb_intensity_, i, 1e-12);
        // A fresh generator must return the same noise as the aircraft's own for the same
        // argument. The offsets keep the six channels apart, and they have to match those used in
        // the step.
        VskPerlinNoise1 n;
        double const tol = 1e-6 * (1.0 + w);
        EXPECT_NEAR(ac_->turb_force_.x, i * n.getNoise(t + 53.2345), tol) << c.angle_deg;
        EXPECT_NEAR(ac_->turb_force_.y, (i + w) * n.getNoise(t + 6433.2456), tol);
        EXPECT_NEAR(ac_->turb_force_.z, (i + w) * n.getNoise(t + 6.4356), tol);
        EXPECT_NEAR(ac_->turb_moment_.x, (i + wm) * 10.0 * n.getNoise(t + 6435326.342), 10 * tol);
        EXPECT_NEAR(ac_->turb_moment_.y, (i + wm) * 0.7 * n.getNoise(t + 634432235.64), tol);
        EXPECT_NEAR(ac_->turb_moment_.z, (i + wm) * n.getNoise(t + 1235.64), tol);
        // The comparisons above would also pass if the noise were zero on both sides; this makes
        // sure the wake really shakes the glider.
        if (w > 0.0) {
            EXPECT_GT(std::fabs(ac_->turb_force_.y) + std::fabs(ac_->turb_force_.z), 0.0);
        }
    }
}

TEST_F(VskAircraftStepTest, WingFlexSettlesAndStaysWithinLimits) {
    // With stiffness the flex settles at load over k, so 100 of water shifts it by 0.5 * 9.81 *
    // 100 / 8000, about 0.061. With k = 0 there is no rest position and only the limit of 10
    // either way stops it.
    struct Case {
        double k, lift_z, water, expected;
    } const cases[] = {
        {8000.0, -mass_value * Vsk::gravity_accel, 0.0, (-mass_value * Vsk::gravity_accel - 0.5 * 9.81 * 50.0) / 8000.0},
        {8000.0, -mass_value * Vsk::gravity_accel, 100.0,
         (-mass_value * Vsk::gravity_accel - 0.5 * 9.81 * 100.0 - 0.5 * 9.81 * 50.0) / 8000.0},
        {0.0, -1e6, 0.0, -10.0},
        {0.0, 1e6, 0.0, 10.0},
    };
    for (auto const& c : cases) {
        build();
        place(3000.0, 30.0);
        ac_->config_->wingflex_k_ = c.k;
        mass_->water_mass_ = c.water;
        aero_->force_.set(0, 0, c.lift_z);
        // Hold the aircraft level whatever the wing carries.
        ac_->ext_force_.set(0, 0, -c.lift_z - mass_value * Vsk::gravity_accel);
        for (int i = 0; i < 1000; ++i) {
            step();
            // Checked after every step, because an overshoot on the way to the settled value must
            // respect the limit too.
            ASSERT_LE(std::fabs(ac_->wing_flex_), 10.0);
        }
        EXPECT_NEAR(ac_->wing_flex_, c.expected, 1e-6) << c.k << " " << c.lift_z;
    }
}

// A wing-flex mass of zero or below in the file still leaves the flex a
// number within its limits.
TEST_F(VskAircraftStepTest, WingFlexStaysANumberWithoutAFlexMass) {
    // Dividing by a zero mass gives an infinite or undefined acceleration, and a negative one
    // turns the spring's pull into a push away from rest.
    for (double mw : {0.0, -5.0}) {
        SCOPED_TRACE(mw);
        build();
        place(3000.0, 30.0);
        ac_->config_->wingflex_mass_ = mw;
        aero_->force_.set(0, 0, -mass_value * Vsk::gravity_accel);
        for (int i = 0; i < 500; ++i) {
            step();
            // A comparison with NaN is false, so this line catches a flex that is no longer a
            // number as well as one beyond the limit.
            ASSERT_LE(std::fabs(ac_->wing_flex_), 10.0) << "step " << i;
        }
    }
}

TEST_F(VskAircraftStepTest, ExcessiveForceIsOnlyLogged) {
    place(1000.0, 30.0);
    aero_->force_.set(0, 0, -200000.0);
    step();
    std::string const log = sim_.logText();
    EXPECT_TRUE(contains(log, "Excessive force: X1")) << log;
    EXPECT_TRUE(contains(log, "F = [0.000000, 0.000000, -200000.000000], |F| = 200000.000000")) << log;
    // The text stops at the decimal point because the digits after it depend on how far the
    // aircraft moved in the step.
    EXPECT_TRUE(contains(log, "gear = 0.000000, aero = 200000.000000, d_gnd = 1000.")) << log;
    EXPECT_TRUE(ac_->active_);
    // The reported force still acts in full; the report neither limits it nor deactivates the
    // aircraft.
    EXPECT_LT(ac_->accel_ned_.z, -400.0);

    // Above 10 km the report comes with ordinary forces too.
    sim_.clearLog();
    build();
    place(12000.0, 30.0);
    hover();
    step();
    EXPECT_TRUE(contains(sim_.logText(), "Excessive force: X1"));
    // Without clearing, the report from 12000 m would still be in the log and fail the check at
    // 9000 m.
    sim_.clearLog();
    build();
    place(9000.0, 30.0);
    hover();
    step();
    EXPECT_FALSE(contains(sim_.logText(), "Excessive force"));
}

// A force or moment that is not finite (an infinite coefficient from a file,
// an overflow) is dropped for the step: the aircraft falls under gravity and
// its state stays finite; the fault is logged once.
TEST_F(VskAircraftStepTest, NonFiniteForceOrMomentLeavesTheStateFinite) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* what;
        AmxVector3d force, moment;
    } const cases[] = {{"nan force", {nan, 0, 0}, {0, 0, 0}},
                       {"infinite force", {0, 0, -inf}, {0, 0, 0}},
                       {"infinite moment", {0, 0, 0}, {inf, 0, 0}},
                       {"nan moment", {0, 0, 0}, {0, nan, 0}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        sim_.clearLog();
        build();
        place(1000.0, 30.0);
        aero_->force_ = c.force;
        aero_->moment_ = c.moment;
        // The bad value stays set for all 20 steps, so it is met again in each one, yet the log
        // may hold a single message.
        step(20);
        EXPECT_TRUE(ac_->v_ned_.isFinite());
        EXPECT_TRUE(ac_->omega_.isFinite());
        EXPECT_TRUE(std::isfinite(ac_->lat_) && std::isfinite(ac_->lon_) && std::isfinite(ac_->alt_));
        EXPECT_NEAR(ac_->accel_ned_.z, Vsk::gravity_accel, 1e-9);
        AmxVector3d const g = ac_->calcGForce();
        EXPECT_TRUE(g.isFinite());
        std::string const log = sim_.logText();
        std::string const message = "X1: force or moment not finite, ignored";
        std::size_t const first = log.find(message);
        // The search below starts at first + 1, which would wrap round to 0 if nothing had been
        // found, so the test has to stop here in that case.
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(message, first + 1), std::string::npos) << "logged once";
    }
}

TEST_F(VskAircraftStepTest, AccelerationsAreLowPassFiltered) {
    place(1000.0, 30.0);
    hover();
    aero_->moment_.set(100, 0, 0);
    step(2);
    // Each step filters the accelerations it has just computed (0.16 s).
    double const k = step_dt / 0.16;
    // The filter is f += (x - f) * k / (1 + k), starting from zero. With x = 100 / 1000 = 0.1 and
    // k = 0.02 / 0.16 = 0.125 it gives 0.0111 after one step and 0.0210 after two.
    EXPECT_NEAR(ac_->omega_dot_filtered_.x, 0.1 * k / (1 + k) * (1 + 1 / (1 + k)), 1e-12);
    EXPECT_NEAR(ac_->accel_filtered_.z, 0.0, 1e-8);  // the roll tilts the lift a little
}

// Fixes every 2 s with time of day, position and flags; the task is
// re-scored while the start gate is open.
TEST_F(VskAircraftStepTest, TrackFixesAndTheirFlags) {
    // A negative engine_power means that no engine is fitted. A power of 0.0005 is too little to
    // count as running, while 0.01 is enough. The ground flag needs the aircraft both low and
    // slow: 2.5 m/s at 1 m sets it, 5 m/s at 1 m or 1 m/s at 100 m does not.
    struct Case {
        double height, v;
        double engine_power;
        bool towed;
        int flags;
    } const cases[] = {
        {1000.0, 30.0, -1.0, false, 0},
        {1000.0, 30.0, 0.01, false, VskFix::MOTOR},
        {1000.0, 30.0, 0.0005, false, 0},
        {1000.0, 30.0, -1.0, true, VskFix::IGNORE},
        {1.0, 0.0, -1.0, false, VskFix::ON_GROUND},
        {1.0, 2.5, 0.02, false, VskFix::ON_GROUND | VskFix::MOTOR},
        {1.0, 5.0, -1.0, false, 0},   // 18 km/h
        {100.0, 1.0, -1.0, false, 0}, // slow but high
    };
    for (auto const& c : cases) {
        build();
        // Half a second past noon, in milliseconds. A float holds 43200.5 exactly, so the fix's
        // time can be compared without a tolerance and a dropped fraction would show.
        sim_.setTime(43200500u);
        place(c.height, c.v);
        hover();
        if (c.engine_power >= 0.0) {
            auto* e = new ConstantEngine;
            e->power_ = c.engine_power;
            ac_->engine_ = e;
        }
        ac_->tow_hook_ = new VskTowHook;
        ac_->tow_hook_->attached_ = c.towed;
        // One step short of the 2 s interval, so the single step below records the fix.
        ac_->fix_timer_ = 1.99;
        step();
        ASSERT_EQ(ac_->fixes_.size(), 1u);
        VskFix const& f = ac_->fixes_[0];
        EXPECT_EQ(f.flags, c.flags) << c.height << " " << c.v;
        EXPECT_EQ(f.time, 43200.5f);
        EXPECT_EQ(f.latitude, ac_->lat_);
        EXPECT_EQ(f.altitude, ac_->alt_);
        // The timer restarts from zero; the bit by which it overran the interval is not carried
        // over.
        EXPECT_EQ(ac_->fix_timer_, 0.0);
    }
}

TEST_F(VskAircraftStepTest, FixesAndLogRecordsComeAtTheirIntervals) {
    auto* log = new CountingLog;
    ac_->flight_log_ = log;
    place(1000.0, 30.0);
    hover();
    std::vector<int> fix_steps, log_steps;
    for (int i = 1; i <= 1000; ++i) {
        std::size_t const fixes = ac_->fixes_.size();
        int const writes = log->writes;
        step();
        if (ac_->fixes_.size() > fixes) fix_steps.push_back(i);
        if (log->writes > writes) log_steps.push_back(i);
    }
    ASSERT_GE(fix_steps.size(), 9u);
    int const fix_period = fix_steps[0];
    // A hundred additions of 0.02 may round to just under 2, which costs one more step. As the
    // timer restarts from zero, each interval repeats the same additions, so whichever count comes
    // first must hold for the rest. The log does the same with 25 or 26 steps.
    EXPECT_TRUE(fix_period == 100 || fix_period == 101) << fix_period;
    for (std::size_t k = 1; k < fix_steps.size(); ++k) EXPECT_EQ(fix_steps[k] - fix_steps[k - 1], fix_period);
    ASSERT_GE(log_steps.size(), 38u);
    int const log_period = log_steps[0];
    EXPECT_TRUE(log_period == 25 || log_period == 26) << log_period;
    for (std::size_t k = 1; k < log_steps.size(); ++k) EXPECT_EQ(log_steps[k] - log_steps[k - 1], log_period);

    VskAircraft unlogged;
    EXPECT_FALSE(unlogged.writeFlightLog(module_));
}

TEST_F(VskAircraftStepTest, TaskIsScoredWhileTheGateIsOpen) {
    for (bool gate_open : {false, true}) {
        build();
        module_.gate_open_ = gate_open;
        // The gate opened at 10:00, before the fixture's clock time of 43200 s (noon), so in the
        // second round the fix falls after the opening.
        module_.gate_time_ = 36000;
        auto* task = new VskTask;
        VskWayPoint start, finish;
        start.latitude = 47.0;
        start.longitude = 8.0;
        start.name = "Start";
        finish.latitude = 47.5;
        finish.longitude = 8.0;
        finish.name = "Finish";
        task->tps_.emplace_back(start);
        task->tps_.emplace_back(finish);
        ac_->task_ = task;
        double const before = task->last_fix_time_;
        place(1000.0, 30.0);
        hover();
        ac_->fix_timer_ = 1.99;
        step();
        // The fix is recorded with the gate open or closed; only its scoring depends on the gate.
        ASSERT_EQ(ac_->fixes_.size(), 1u);
        if (gate_open)
            EXPECT_EQ(task->last_fix_time_, 43200.0);
        else
            EXPECT_EQ(task->last_fix_time_, before);
    }
    // After a resume the whole track is re-scored.
    ac_->task_->initTaskCalculations();
    // The aircraft is the one from the last round, with its single fix still in the track. After
    // the task's results are reset, the last fix time has to come back from that fix, not from the
    // 50000 passed in.
    ac_->recalcTask(50000.0);
    EXPECT_EQ(ac_->task_->last_fix_time_, 43200.0);
}

// The ribbon shows the last ten minutes of the simulation clock in whole
// seconds, also in the first ten minutes after midnight.
TEST_F(VskAircraftStepTest, RibbonWindowAroundMidnight) {
    // The start of the window may go negative and is not wrapped into the previous day: 300 s
    // gives -300, not 86100. Milliseconds are cut off, not rounded, so 300999 still gives 300.
    struct Case {
        std::uint32_t ms;
        float from, to;
    } const cases[] = {
        {3600000u, 3000.0f, 3600.0f},
        {300000u, -300.0f, 300.0f},
        {300999u, -300.0f, 300.0f},
        {0u, -600.0f, 0.0f},
        {86399000u, 85799.0f, 86399.0f},
    };
    for (auto const& c : cases) {
        build();
        auto* ribbon = new RecordingRibbon;
        ac_->ribbon_ = ribbon;
        sim_.setTime(c.ms);
        place(1000.0, 30.0);
        step();
        EXPECT_EQ(ribbon->from, c.from) << c.ms;
        EXPECT_EQ(ribbon->to, c.to) << c.ms;
    }
}

}  // namespace
}  // namespace flighttest
