#include <cmath>
#include <string>

#include "AircraftDoubles.h"
#include "Amx.h"
#include "DigestBytes.h"
#include "TestSupport.h"
#include "engines/VskCombustionEngine.h"
#include "mass/VskFuelBurner.h"

namespace flighttest {
namespace {

class VskCombustionEngineTest : public AircraftTest {
protected:
    void SetUp() override {
        place(500.0, 0.0);
        mass_->fuel_mass_ = 40.0;
        ASSERT_TRUE(load("power = 75000\nrpm = 2500\nrpm_max = 2800\nprop_diameter = 1.8\nprop_pitch = 70\n"
                         "inertia = 0.5\nposition = [ 1.5 0 0 ]\n"));
    }
    bool load(std::string const& text) {
        engine_ = std::make_unique<VskCombustionEngine>();
        vttest::StderrCapture quiet;
        return engine_->initialize(dir_.write("engine.cfg", text).c_str(), *ac_);
    }
    void run(double seconds, double dt = step_dt) {
        for (int i = 0; i < static_cast<int>(seconds / dt + 0.5); ++i) {
            ac_->updatePosVelAtt(dt, module_.atmosphere_, module_.terrain_);  // keeps the air data current
            engine_->timeStep(dt, *ac_, module_.atmosphere_);
        }
    }
    void switchesOn() {
        controls_->magnetos_ = 3;
        controls_->ignition_ = true;
        controls_->main_switch_ = true;
        controls_->mixture_ = 1.0;
    }
    // Started and running at the throttle, standing still.
    void start(double throttle) {
        switchesOn();
        controls_->throttle_ = throttle;
        controls_->starter_ = true;
        for (int i = 0; i < 500 && !engine_->running_; ++i)
            run(step_dt);
        controls_->starter_ = false;
        run(10.0);
    }
    double rpm() const { return engine_->omega_ * 60.0 / Amx::twopi; }

    vttest::TempDir dir_;
    std::unique_ptr<VskCombustionEngine> engine_;
};

TEST_F(VskCombustionEngineTest, StartsRunsAndStops) {
    switchesOn();
    controls_->throttle_ = 0.3;
    // Without the starter nothing turns.
    run(1.0);
    EXPECT_FALSE(engine_->running_);
    EXPECT_EQ(engine_->omega_, 0.0);
    // The starter spins the crankshaft past 60 rpm, then it fires.
    controls_->starter_ = true;
    int steps = 0;
    while (!engine_->running_ && steps < 500) {
        run(step_dt);
        ++steps;
    }
    ASSERT_TRUE(engine_->running_);
    EXPECT_GT(rpm(), 60.0);
    controls_->starter_ = false;
    run(10.0);
    EXPECT_TRUE(engine_->running_);
    double const idle_rpm = rpm();
    EXPECT_GT(idle_rpm, 500.0);
    EXPECT_GT(engine_->power_, 0.0);
    EXPECT_GT(engine_->prop_thrust_, 0.0);
    EXPECT_GT(engine_->force_.x, 0.0);
    EXPECT_LT(engine_->slipstream_.x, 0.0);
    EXPECT_NEAR(engine_->prop_omega_, engine_->omega_, 0.01 * engine_->omega_);
    // The propeller's torque reaction rolls the aircraft.
    EXPECT_NEAR(engine_->moment_.x, engine_->prop_torque_, 1e-9);
    // Full throttle: faster, more thrust, below the speed limit.
    controls_->throttle_ = 1.0;
    run(10.0);
    EXPECT_GT(rpm(), idle_rpm + 300.0);
    EXPECT_LE(engine_->omega_, 2.0 * engine_->max_omega_);
    EXPECT_GE(engine_->prop_efficiency_, 0.0);
    EXPECT_LE(engine_->prop_efficiency_, 1.0);
    // Each of the switches stops it; the crankshaft then runs down.
    for (int which = 0; which < 3; ++which) {
        start(0.5);
        ASSERT_TRUE(engine_->running_);
        if (which == 0) controls_->magnetos_ = 0;
        if (which == 1) controls_->ignition_ = false;
        if (which == 2) controls_->main_switch_ = false;
        run(step_dt);
        EXPECT_FALSE(engine_->running_) << which;
        EXPECT_EQ(engine_->power_, 0.0);
        run(30.0);
        EXPECT_LT(rpm(), 60.0) << which;
        switchesOn();
    }
}

// In flight the geared propeller works at its advance ratio: less thrust
// than standing, a useful efficiency, and the drag of the installation.
TEST_F(VskCombustionEngineTest, FliesWithAGearedPropeller) {
    ASSERT_TRUE(load("power = 75000\nrpm = 5000\nrpm_max = 5500\nprop_gear_ratio = 2\nprop_diameter = 1.8\n"
                     "prop_pitch = 70\ninertia = 0.3\n"));
    start(1.0);
    double const static_thrust = engine_->prop_thrust_;
    EXPECT_NEAR(engine_->prop_omega_, engine_->omega_ / 2.0, 0.01 * engine_->omega_);
    place(500.0, 40.0);
    run(10.0);
    EXPECT_TRUE(engine_->running_);
    EXPECT_LT(engine_->prop_thrust_, static_thrust);
    EXPECT_GT(engine_->prop_thrust_, 0.0);
    EXPECT_GT(engine_->prop_efficiency_, 0.5);
    EXPECT_LT(engine_->prop_efficiency_, 1.0);
    double const rho = module_.atmosphere_.getDensity(500.0);
    EXPECT_NEAR(engine_->drag_, 0.5 * 1.0 * 0.5 * rho * 40.0 * 40.0, 1e-6);
    EXPECT_NEAR(engine_->force_.x, engine_->prop_thrust_ - engine_->drag_, 1e-9);
    // The crankshaft torque balances the propeller's through the gear.
    EXPECT_NEAR(engine_->engine_torque_, 0.0, 0.02 * engine_->prop_torque_);
}

// One step from the rated speed at full throttle, sea level: the mixture
// decides which of fuel or air limits the burn.
TEST_F(VskCombustionEngineTest, MixtureAndMagnetosSetThePower) {
    VskCombustionEngine& e = *engine_;
    auto power = [&](double mixture, int magnetos) {
        EXPECT_TRUE(load("power = 75000\nrpm = 2500\nrpm_max = 2800\n"));
        place(0.0, 0.0);
        switchesOn();
        controls_->throttle_ = 1.0;
        controls_->mixture_ = mixture;
        controls_->magnetos_ = magnetos;
        engine_->omega_ = engine_->rated_omega_;
        engine_->timeStep(step_dt, *ac_, module_.atmosphere_);
        return engine_->power_;
    };
    (void)e;
    double const rho = module_.atmosphere_.getDensity(0.0);
    double const f_rated = 7.62e-8 * 75000.0;
    double const f_air = rho / 1.2255 * f_rated;
    struct Case {
        double mixture;
        int magnetos;
        double fraction;  // of the air-limited fuel burnt
    };
    double const lean = 0.3 * 1.5125 * f_rated / f_air;  // lambda below 0.625: all fuel burns
    double const mid_lambda = 0.6 * 1.5125 * f_rated / f_air;
    double const mid = (0.6 * 1.5125 * f_rated + (f_air - 0.6 * 1.5125 * f_rated) * (mid_lambda - 0.625) * 4.0 / 3.0) / f_air;
    Case const cases[] = {
        {0.3, 3, lean},
        {0.6, 3, mid},
        {1.0, 3, 1.0},  // rich: the air limits
        {1.0, 2, 0.9},
        {1.0, 1, 0.9},
        {0.0, 3, 0.0},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(power(c.mixture, c.magnetos), c.fraction * f_air / f_rated * 75000.0, 1.0)
            << c.mixture << " " << c.magnetos;
}

TEST_F(VskCombustionEngineTest, ChargerRaisesManifoldPressureOnlyWhenFitted) {
    struct Case {
        char const* text;
        bool boosted;
    };
    Case const cases[] = {
        {"power = 75000\nrpm = 2500\n", false},
        {"power = 75000\nrpm = 2500\nturbo = 1.5\nsupercharge = true\n", true},
        {"power = 75000\nrpm = 2500\nturbo = 1.5\n", true},
    };
    for (Case const& c : cases) {
        ASSERT_TRUE(load(c.text));
        place(3000.0, 0.0);
        controls_->turbo_lever_ = 1.0;
        start(1.0);
        double const p = module_.atmosphere_.getPressure(3000.0);
        if (c.boosted) {
            EXPECT_GT(engine_->boost_, 1.05) << c.text;
            EXPECT_GT(engine_->manifold_pressure_, p) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(engine_->boost_, 1.0) << c.text;
            EXPECT_LT(engine_->manifold_pressure_, p * 1.0000001) << c.text;
        }
        EXPECT_NEAR(engine_->boost_pressure_, engine_->manifold_pressure_ - p, 1e-6);
    }
}

// The reserve drains by the flow per second (a per-step drain would empty it
// fifty times too fast) and the engine stops once it is gone.
TEST_F(VskCombustionEngineTest, BurnsTheReserveByFlowPerSecond) {
    start(1.0);
    EXPECT_DOUBLE_EQ(engine_->fuel_reserve_, VskCombustionEngine::reserve_fill);
    VskFuelBurner const* burner = engine_.get();
    EXPECT_GT(burner->fuelFlow(), 0.0);
    mass_->fuel_mass_ = 0.0;  // tanks empty from here on
    double expected = engine_->fuel_reserve_;
    double flow = engine_->fuel_flow_;
    for (int i = 0; i < 250; ++i) {
        run(step_dt);
        expected -= flow * step_dt;
        flow = engine_->fuel_flow_;
    }
    EXPECT_NEAR(engine_->fuel_reserve_, expected, 1e-9);
    EXPECT_GT(engine_->fuel_reserve_, 0.3);  // 5 s at full throttle
    EXPECT_TRUE(engine_->running_);
    run(120.0);
    EXPECT_EQ(engine_->fuel_reserve_, 0.0);
    EXPECT_FALSE(engine_->running_);
}

TEST_F(VskCombustionEngineTest, OilTemperatureInKelvin) {
    EXPECT_NEAR(engine_->oil_temperature_, 293.15, 1e-9);
    // Stopped: it cools toward the air around it.
    place(2000.0, 0.0);
    run(5000.0, 1.0);
    double const ambient = module_.atmosphere_.getTemperature(2000.0) + 273.15;
    EXPECT_NEAR(engine_->oil_temperature_, ambient, 0.1);
    // Running: it warms toward 363 K plus a share of the power.
    start(1.0);
    run(3000.0, 0.1);
    EXPECT_NEAR(engine_->oil_temperature_, 363.0 + 30.0 * engine_->power_ / engine_->max_power_, 1.0);
    EXPECT_GT(engine_->gas_temperature_, module_.atmosphere_.getTemperature(2000.0) + 50.0);
}

TEST_F(VskCombustionEngineTest, StarterBrakeAndStopAct) {
    // Decompression: a running engine loses its combustion torque and runs
    // down; the starter still turns a stopped one.
    start(1.0);
    ASSERT_TRUE(engine_->running_);
    controls_->decompression_ = true;
    run(20.0);
    EXPECT_FALSE(engine_->running_);
    EXPECT_LT(rpm(), 60.0);
    controls_->magnetos_ = 0;
    engine_->omega_ = 0.0;
    controls_->starter_ = true;
    run(1.0);
    EXPECT_GT(rpm(), 20.0);
    EXPECT_FALSE(engine_->running_);
    // The propeller stop holds a crankshaft below 20 rpm at rest (up to what
    // the lagging torque still gives it in a step).
    controls_->starter_ = false;
    controls_->decompression_ = false;
    controls_->prop_stop_ = true;
    engine_->omega_ = 1.5;
    run(3.0);
    EXPECT_LT(engine_->omega_, 0.01);
    // A long step integrates with half a second at most.
    controls_->prop_stop_ = false;
    controls_->starter_ = true;
    ASSERT_TRUE(load("power = 75000\nrpm = 2500\ninertia = 1.0\n"));
    controls_->magnetos_ = 0;
    engine_->timeStep(2.0, *ac_, module_.atmosphere_);
    double const starter = 0.15 * 75000.0 / (2500.0 * Amx::twopi / 60.0);
    EXPECT_LE(engine_->omega_, 0.5 * starter + 1e-9);
    EXPECT_GT(engine_->omega_, 0.0);
}

TEST_F(VskCombustionEngineTest, RefusesBadFilesAndStaysFinite) {
    {
        vttest::StderrCapture quiet;
        sim_.clearLog();
        VskCombustionEngine e;
        EXPECT_FALSE(e.initialize(dir_.file("missing.cfg").c_str(), *ac_));
        EXPECT_TRUE(contains(sim_.logText(), "couldn't open config file"));
        sim_.clearLog();
        VskCombustionEngine f;
        EXPECT_FALSE(f.initialize(dir_.write("bad.cfg", "position = [ 1 2 ]\npower = 1000\n").c_str(), *ac_));
        EXPECT_TRUE(contains(sim_.logText(), "Combustion engine: syntax error in position value"));
        EXPECT_DOUBLE_EQ(f.max_power_, 175239.5);  // keys after it are not read
    }
    // Values the model divides by keep their defaults.
    ASSERT_TRUE(load("rpm = 0\ninertia = -1\nprop_gear_ratio = 0\nprop_diameter = 0\npower = 1e999\n"
                     "aero_coordinate_system = true\nposition = [ 1 0.5 0.2 ]\n"));
    EXPECT_GT(engine_->rated_omega_, 0.0);
    EXPECT_DOUBLE_EQ(engine_->inertia_, 0.2);
    EXPECT_DOUBLE_EQ(engine_->gear_ratio_, 1.0);
    EXPECT_DOUBLE_EQ(engine_->prop_diameter_, 2.0);
    EXPECT_DOUBLE_EQ(engine_->max_power_, 175239.5);
    EXPECT_EQ(engine_->point_, AmxPoint3d(-1.0, 0.5, -0.2));
    // Standing, stopped, at any height: no value goes bad.
    for (double alt : {0.0, 11000.0, 40000.0}) {
        place(alt, 0.0);
        run(1.0);
        start(1.0);
        for (double v : {engine_->omega_, engine_->power_, engine_->force_.x, engine_->moment_.x,
                         engine_->gas_temperature_, engine_->oil_temperature_, engine_->slipstream_.x,
                         engine_->prop_efficiency_, engine_->fuel_reserve_, engine_->boost_})
            EXPECT_TRUE(std::isfinite(v)) << alt;
    }
}

TEST_F(VskCombustionEngineTest, DigestTakesValuesButNotTheDebugFlag) {
    auto digest = [&](std::string const& text) {
        build();
        EXPECT_TRUE(load(text));
        return digesttest::finalHex(ac_->md5_);
    };
    std::string const a = digest("power = 90000\nprop_blades = 3\nposition = [ 1 0 0 ]\n");
    EXPECT_EQ(a, digest("power = 90000\ndebug = true\nprop_blades = 3\nposition = [ 1 0 0 ]\n"));
    EXPECT_NE(a, digest("power = 90000\nprop_blades = 2\nposition = [ 1 0 0 ]\n"));
    EXPECT_NE(a, digest("power = 90000\nprop_blades = 3\nposition = [ 1 0 0.1 ]\n"));
}

}  // namespace
}  // namespace flighttest
