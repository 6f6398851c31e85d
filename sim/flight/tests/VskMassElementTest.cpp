/*
 * Tests how the parts of an aircraft's mass behave in flight: structure points that shift with the
 * controls, fuel tanks drained by the engine, and water tanks that dump and spray. Some tests step
 * one element by itself, others go through the mass model or the whole aircraft, where elements
 * depend on shared state such as the number of empty tanks. Water takes two paths: timeStep works
 * out the flow and lowers the mass, and updateGfx later turns that flow into particles. An
 * aircraft needs its mass model and controls attached before its elements are stepped, and the
 * load factor set before water can flow.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AircraftDoubles.h"
#include "FakeAtmosphere.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "MassDoubles.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskAircraftMassElementFuel.h"
#include "mass/VskAircraftMassElementStructure.h"
#include "mass/VskAircraftMassElementWaterballast.h"

namespace {

using masstest::BurningEngine;
using masstest::RecordingParticles;

constexpr double step_dt = 0.02;

// An aircraft whose load factor the test sets; its mass model holds what the
// test puts in.
class VskMassElementTest : public ::testing::Test {
protected:
    VskMassElementTest() { attach(ac_); }
    // The mass model has to be in place before setLoadFactor, which reads its total mass. With two
    // valves set, openWater can go as far as the second.
    void attach(VskAircraft& ac) {
        ac.mass_model_ = new VskAircraftMass;
        ac.controls_ = new VskAircraftControls;
        ac.controls_->setWaterValves(2);
        setLoadFactor(ac, 1.0);
    }
    // calcGForce reads force_sum_ against the mass model's inverse mass.
    static void setLoadFactor(VskAircraft& ac, double n) {
        // The z axis points down, so lift for a positive load factor is negative. The mass cancels
        // against inv_mass_, so n holds for any total mass but zero. After a change of mass the
        // call must be repeated to get the same n.
        ac.force_sum_.set(0.0, 0.0, -n * Vsk::gravity_accel * ac.mass_model_->total_mass_);
        ac.mass_model_->inv_mass_ = 1.0 / ac.mass_model_->total_mass_;
    }
    // A fresh aircraft attached as above, level at 1000 m over 47N 8E, with
    // a recorder of the particles it sprays.
    RecordingParticles* readyToSpray(VskAircraft& ac) {
        attach(ac);
        auto* particles = new RecordingParticles;
        ac.particles_ = particles;
        ac.setPosition(47.0, 8.0, 1000.0);
        ac.setRotations(0.0, 0.0, 0.0);
        return particles;
    }
    VskAircraftMass& mass() { return *ac_.mass_model_; }
    VskAircraftControls& controls() { return *ac_.controls_; }

    // The mass is written directly, without the limit setMass applies. With these valve sizes, 100
    // kg at 1 g flows at 0.01 * sqrt(100) = 0.1, or 0.2 for a pair.
    static std::unique_ptr<VskAircraftMassElementWaterballast> tank(double kg, bool mirror) {
        auto w = std::make_unique<VskAircraftMassElementWaterballast>();
        w->mass_ = kg;
        w->capacity_ = 200.0;
        w->mirror_ = mirror;
        w->valve_size_ = mirror ? 0.02 : 0.01;  // as loaded: doubled for a pair
        return w;
    }

    vttest::FakeSimulation sim_;
    vttest::FakeAtmosphere air_;
    VskAircraft ac_;
};

// Each axis of the position is the configured one plus the full travel times mix times control. In
// the last case x is 1 + 0.3 * 0.5 = 1.15, y is 0.2 * 0.5 = 0.1 and z is 0.1 * 0.2 = 0.02.
// Elevator and trim are added and limited to 1 first, so 0.8 + 0.5 moves the point by the full
// 0.1.
TEST_F(VskMassElementTest, StructurePointMovesWithItsControls) {
    struct Case {
        char const* name;
        AmxVector3d aileron_mix, elevator_mix, pylon_mix;
        double ailerons, elevator, trim, extension;
        AmxPoint3d expected;
    };
    AmxVector3d const none(0, 0, 0);
    Case const cases[] = {
        {"elevator and trim beyond full", none, {0, 0, 1}, none, 0.0, 0.8, 0.5, 0.0, {1.0, 0.0, 0.1}},
        {"elevator half", none, {0, 0, 1}, none, 0.0, -0.5, 0.0, 0.0, {1.0, 0.0, -0.05}},
        {"ailerons", {0, 1, 0}, none, none, -1.0, 0.0, 0.0, 0.0, {1.0, -0.2, 0.0}},
        {"engine out", none, none, {1, 0, 1}, 0.0, 0.0, 0.0, 1.0, {1.3, 0.0, 0.1}},
        {"all together", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0.5, 0.2, 0.0, 0.5, {1.15, 0.1, 0.02}},
    };
    for (Case const& c : cases) {
        VskAircraft ac;
        attach(ac);
        auto* engine = new BurningEngine;
        // The pylon mix follows the engine's extension, from 0 for stowed to 1 for fully out.
        engine->extension_ = c.extension;
        ac.engine_ = engine;
        ac.controls_->ailerons_ = c.ailerons;
        ac.controls_->elevator_ = c.elevator;
        ac.controls_->elevator_trim_ = c.trim;
        ac.controls_->rudder_ = 1.0;  // takes no part
        VskAircraftMassElementStructure s;
        s.mass_ = 10.0;
        s.config_position_.set(1.0, 0.0, 0.0);
        s.delta_position_.set(0.3, 0.2, 0.1);
        s.aileron_mix_ = c.aileron_mix;
        s.elevator_mix_ = c.elevator_mix;
        s.pylon_mix_ = c.pylon_mix;
        // The mix is set on all axes while the rudder is at full, so if the rudder moved the
        // point, each expected position would be off.
        s.rudder_mix_.set(1, 1, 1);
        s.gear_mix_.set(1, 1, 1);
        s.timeStep(step_dt, ac, air_);
        EXPECT_NEAR(s.position_.x, c.expected.x, 1e-12) << c.name;
        EXPECT_NEAR(s.position_.y, c.expected.y, 1e-12) << c.name;
        EXPECT_NEAR(s.position_.z, c.expected.z, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(s.mass_, 10.0) << c.name;
    }
}

TEST_F(VskMassElementTest, SelectorFeedsTheEngineFromTheChosenTanks) {
    // Two tanks of 20 kg, numbered 1 and 2; the engine burns 0.5 kg/s.
    struct Case {
        int selector;
        double tank1_before;
        double burnt1, burnt2;
    };
    // One step burns 0.5 * 0.02 = 0.01 kg. Selector 0 shuts the fuel off, 1 and 2 name a tank, and
    // 3 lies above the highest number and halves the amount between both.
    Case const cases[] = {
        {3, 20.0, 0.005, 0.005},  // beyond the highest tank: shared
        {1, 20.0, 0.01, 0.0},     {2, 20.0, 0.0, 0.01}, {0, 20.0, 0.0, 0.0},
        {3, 0.0, 0.0, 0.01},      // tank 1 is empty: tank 2 takes it all
    };
    for (Case const& c : cases) {
        VskAircraft ac;
        attach(ac);
        auto* engine = new BurningEngine;
        engine->flow = 0.5;
        ac.engine_ = engine;
        // The elements are put in by hand and not read from a file, so the highest tank number has
        // to be set by hand too. The selector is compared with it.
        ac.mass_model_->max_tank_number_ = 2;
        ac.controls_->fuel_valve_ = c.selector;
        auto* t1 = new VskAircraftMassElementFuel;
        auto* t2 = new VskAircraftMassElementFuel;
        t1->mass_ = c.tank1_before;
        t2->mass_ = 20.0;
        t2->tank_number_ = 2;
        ac.mass_model_->elements_.emplace_back(t1);
        ac.mass_model_->elements_.emplace_back(t2);
        // The step goes through the mass model because the share of a tank depends on how many are
        // empty. In the last case tank 2 must take the full 0.01 kg within this same step.
        ac.mass_model_->timeStep(step_dt, ac, air_);
        EXPECT_NEAR(c.tank1_before - t1->mass_, c.burnt1, 1e-12) << c.selector << " " << c.tank1_before;
        EXPECT_NEAR(20.0 - t2->mass_, c.burnt2, 1e-12) << c.selector << " " << c.tank1_before;
        EXPECT_EQ(ac.mass_model_->num_empty_tanks_, c.tank1_before > 0.0 ? 0 : 1);
    }
}

// A tank must cope with an aircraft that has no engine as well as with one whose engine burns no
// fuel. The same tank goes through both steps and keeps its 20 kg.
TEST_F(VskMassElementTest, TanksOnlyBurnForAFuelBurningEngine) {
    auto* fuel = new VskAircraftMassElementFuel;
    fuel->mass_ = 20.0;
    mass().elements_.emplace_back(fuel);
    mass().max_tank_number_ = 1;
    mass().timeStep(step_dt, ac_, air_);  // no engine
    EXPECT_DOUBLE_EQ(fuel->mass_, 20.0);
    ac_.engine_ = new masstest::ElectricEngine;
    mass().timeStep(step_dt, ac_, air_);
    EXPECT_DOUBLE_EQ(fuel->mass_, 20.0);
}

TEST_F(VskMassElementTest, FuelTankRunsDryAtZero) {
    auto* engine = new BurningEngine;
    engine->flow = 1.0;
    ac_.engine_ = engine;
    auto* fuel = new VskAircraftMassElementFuel;
    // At 0.02 kg a step the tank holds 0.05, 0.03, then 0.01. The third step asks for more than is
    // left and must stop at exactly zero, and the last two run on an empty tank.
    fuel->mass_ = 0.05;
    mass().elements_.emplace_back(fuel);
    // A heavy structure keeps the aircraft's total mass well above zero once the fuel is gone.
    mass().elements_.emplace_back(new VskAircraftMassElementStructure);
    mass().elements_.back()->mass_ = 300.0;
    mass().max_tank_number_ = 1;
    for (int i = 0; i < 5; ++i) {
        mass().timeStep(step_dt, ac_, air_);
        EXPECT_GE(fuel->mass_, 0.0);
        EXPECT_GE(mass().fuel_mass_, 0.0);
    }
    EXPECT_EQ(fuel->mass_, 0.0);
    EXPECT_EQ(mass().num_empty_tanks_, 1);
}

TEST_F(VskMassElementTest, WaterDumpsWithTheSquareRootOfLoadTimesMass) {
    struct Case {
        char const* name;
        bool mirror;
        double load_factor;
        int open_valves;
        double flow;
    };
    // The flow is valve size times the square root of load factor times mass: at 4 g 0.01 *
    // sqrt(400) = 0.2. At zero or negative load nothing runs out, which also keeps the root from a
    // negative argument.
    Case const cases[] = {
        {"1 g", false, 1.0, 1, 0.1},       {"1 g pair", true, 1.0, 1, 0.2},
        {"4 g", false, 4.0, 1, 0.2},       {"-1 g", false, -1.0, 1, 0.0},
        {"0 g", false, 0.0, 2, 0.0},       {"valve closed", false, 1.0, 0, 0.0},
    };
    for (Case const& c : cases) {
        auto w = tank(100.0, c.mirror);
        controls().open_water_valves_ = c.open_valves;
        setLoadFactor(ac_, c.load_factor);
        // The tank is not among the mass model's elements, so the load factor just set stays as it
        // is. The flow comes from the mass at the start of the step.
        w->timeStep(step_dt, ac_, air_);
        EXPECT_NEAR(w->flow_, c.flow, 1e-12) << c.name;
        EXPECT_NEAR(w->mass_, 100.0 - c.flow * step_dt, 1e-12) << c.name;
    }
}

// A valve is open when its number is not above the count of open valves. The first tank keeps the
// default number 1, so a count of 1 opens it and leaves number 2 shut.
TEST_F(VskMassElementTest, ValvesOpenInTheOrderOfTheirNumbers) {
    auto first = tank(50.0, false);
    auto second = tank(50.0, false);
    second->valve_number_ = 2;
    controls().open_water_valves_ = 1;
    first->timeStep(step_dt, ac_, air_);
    second->timeStep(step_dt, ac_, air_);
    EXPECT_LT(first->mass_, 50.0);
    EXPECT_DOUBLE_EQ(second->mass_, 50.0);
    // Raises the count from 1 to 2, which reaches the second tank's valve.
    controls().openWater();
    second->timeStep(step_dt, ac_, air_);
    EXPECT_LT(second->mass_, 50.0);
}

TEST_F(VskMassElementTest, TankEmptiesInTheTimeTheLawGivesAndStopsAtZero) {
    struct Case {
        bool mirror;
        double seconds;
    };
    // A flow of k * sqrt(m) empties a tank in 2 * sqrt(m) / k seconds: 2 * 10 / 0.01 = 2000, and
    // half that with the doubled valve of a pair.
    for (Case const& c : {Case{false, 2000.0}, Case{true, 1000.0}}) {
        auto w = tank(100.0, c.mirror);
        controls().open_water_valves_ = 1;
        int steps = 0;
        // The longer case takes about 100000 steps. The bound ends the loop if a tank does not run
        // empty.
        while (w->mass_ > 0.0 && steps < 200000) {
            w->timeStep(step_dt, ac_, air_);
            ASSERT_GE(w->mass_, 0.0);
            ++steps;
        }
        EXPECT_NEAR(steps * step_dt, c.seconds, 0.01 * c.seconds) << c.mirror;
        w->timeStep(step_dt, ac_, air_);
        EXPECT_EQ(w->mass_, 0.0);
        EXPECT_EQ(w->flow_, 0.0);  // an empty tank sprays nothing
    }
}

TEST_F(VskMassElementTest, TankInertiaFollowsOneFormulaAtLoadAndInFlight) {
    vttest::TempDir dir;
    std::string const file = dir.write("tanks.cfg",
                                       "seat {\n mass = 80\n}\n"
                                       "water {\n capacity = 100\n default_level = 100\n}\n"
                                       "fuel {\n capacity = 100\n default_level = 100\n}\n");
    ASSERT_TRUE(mass().initialize(file.c_str(), ac_));
    // Elements keep the order of the file: seat 0, water 1, fuel 2.
    auto& water = *mass().elements_[1];
    auto& fuel = *mass().elements_[2];
    // The first term is 1.5 * mass / 188490 with the mass of 100 kg put in. It makes the inertia
    // per kilogram depend on the filling, so it cannot simply be scaled with the mass.
    double const at_load = 100.0 * (150.0 / 188490.0 + 25.0 / 12.0 + 12.25);
    EXPECT_NEAR(water.inertia_.x, at_load, 1e-9);
    EXPECT_NEAR(water.inertia_.z, at_load, 1e-9);
    EXPECT_EQ(water.inertia_.y, 0.0);
    EXPECT_NEAR(fuel.inertia_.x, at_load, 1e-9);
    EXPECT_NEAR(at_load, 1433.4, 0.05);

    // First step: the water valve open, the engine burning.
    auto* engine = new BurningEngine;
    engine->flow = 0.01;
    ac_.engine_ = engine;
    controls().open_water_valves_ = 1;
    // The force set by the fixture belonged to the mass model as it was before the file was read,
    // so 1 g is set anew.
    setLoadFactor(ac_, 1.0);
    mass().timeStep(step_dt, ac_, air_);
    for (auto* e : {&water, &fuel}) {
        // The mass is read after the step, so the inertia must have been worked out from the
        // reduced mass and not from the one before it.
        double const m = e->mass_;
        EXPECT_LT(m, 100.0);
        EXPECT_NEAR(e->inertia_.x, m * (1.5 * m / 188490.0 + 25.0 / 12.0 + 12.25), 1e-9);
        EXPECT_GT(e->inertia_.x, 0.99 * at_load);  // no jump to half
    }
}

// With the inner and outer ends both at 0 the tank has no length. Its inertia must then be a plain
// zero, as an infinite or undefined value would spoil any sum it enters.
TEST_F(VskMassElementTest, TankWithoutSpanHasAFiniteInertia) {
    vttest::TempDir dir;
    std::string const file =
        dir.write("tank.cfg", "seat {\n mass = 80\n}\nfuel {\n mirror = false\n y_tankinner = 0\n y_tankouter = 0\n"
                              " default_level = 40\n}\n");
    ASSERT_TRUE(mass().initialize(file.c_str(), ac_));
    EXPECT_TRUE(std::isfinite(mass().elements_[1]->inertia_.x));
    EXPECT_DOUBLE_EQ(mass().elements_[1]->inertia_.x, 0.0);
}

TEST_F(VskMassElementTest, SprayRateBecomesParticlesWithTheFractionsCarried) {
    struct Case {
        bool mirror;
        int frames_per_particle;  // per valve
    };
    // A flow of 1 gives 0.5 particles in a frame of 0.01 s, so a single valve emits one every
    // second frame. A pair shares the amount, 0.25 each, and emits every fourth.
    for (Case const& c : {Case{false, 2}, Case{true, 4}}) {
        VskAircraft ac;
        auto* particles = readyToSpray(ac);
        ac.controls_->open_water_valves_ = 1;
        auto w = tank(100.0, c.mirror);
        // updateGfx takes the flow as it stands. No timeStep runs here, so it stays constant over
        // all frames.
        w->flow_ = 1.0;  // 50 particles per second
        int const frames = 40;
        for (int i = 0; i < frames; ++i)
            w->updateGfx(0.01, ac, air_);
        int const valves = c.mirror ? 2 : 1;
        // Each open valve makes a call in each frame, even with a count of zero, so the number of
        // calls says nothing about particles.
        ASSERT_EQ(particles->calls.size(), static_cast<size_t>(frames * valves));
        EXPECT_EQ(particles->total, valves * frames / c.frames_per_particle) << c.mirror;
        int emitting_frames = 0;
        // Looks at the first valve of each frame. The count shows that the fractions come out
        // evenly spread and not in one burst.
        for (size_t i = 0; i < particles->calls.size(); i += valves)
            if (particles->calls[i].count > 0) ++emitting_frames;
        EXPECT_EQ(emitting_frames, frames / c.frames_per_particle) << c.mirror;
    }
}

TEST_F(VskMassElementTest, SprayLeavesBothValvesAndDriftsWithTheWind) {
    auto* particles = new RecordingParticles;
    ac_.particles_ = particles;
    ac_.setPosition(47.0, 8.0, 1000.0);
    ac_.setRotations(0.7, 0.1, 0.2);
    air_.wind_.set(10.0, 0.0, 0.0);
    controls().open_water_valves_ = 1;
    auto w = tank(100.0, true);
    w->valve_position_.set(0.0, 3.0, 0.0);
    w->mirror_valve_position_.set(0.0, -3.0, 0.0);
    // 2 * 50 particles per second over 0.1 s are 10, five for each valve.
    w->flow_ = 2.0;
    w->updateGfx(0.1, ac_, air_);
    ASSERT_EQ(particles->calls.size(), 2u);
    RecordingParticles::Call const right = particles->calls[0];
    RecordingParticles::Call const left = particles->calls[1];
    EXPECT_EQ(right.count, 5);
    EXPECT_EQ(left.count, 5);
    // The first spraying frame starts its segment at the valve itself.
    EXPECT_EQ(right.from, right.to);
    EXPECT_EQ(left.from, left.to);
    // The two valves 6 m apart, symmetric about the centre of gravity.
    EXPECT_NEAR((right.from - left.from).length(), 6.0, 1e-6);
    AmxPoint3d const centre((right.from.x + left.from.x) / 2, (right.from.y + left.from.y) / 2,
                            (right.from.z + left.from.z) / 2);
    EXPECT_NEAR((centre - AmxPoint3d(ac_.pos_ecef_)).length(), 0.0, 1e-6);
    // A horizontal wind of 10 m/s: as long, and square to the vertical.
    EXPECT_NEAR(right.velocity.length(), 10.0, 1e-9);
    // The direction from the earth's centre through the aircraft serves as the vertical.
    AmxVector3d up = ac_.pos_ecef_;
    up.normalize();
    EXPECT_NEAR(right.velocity.dot(up), 0.0, 1e-9);

    // Next frame: the segment runs from the valve's last position.
    ac_.setPosition(47.0001, 8.0, 1000.0);
    ac_.setRotations(0.7, 0.1, 0.2);
    w->updateGfx(0.1, ac_, air_);
    ASSERT_EQ(particles->calls.size(), 4u);
    // The segment's start is where the valve is now and its end is where it was one frame earlier,
    // so the previous start turns up here as the end.
    EXPECT_EQ(particles->calls[2].to, right.from);
    // 0.0001 degrees of latitude are about 11.1 m.
    EXPECT_NEAR((particles->calls[2].from - particles->calls[2].to).length(), 11.1, 0.2);

    // Closing the valve forgets the last positions.
    controls().open_water_valves_ = 0;
    w->updateGfx(0.1, ac_, air_);
    EXPECT_EQ(particles->calls.size(), 4u);
    // The undefined point marks that there is no last position. Without it the first segment after
    // reopening would stretch back to where the valve was shut.
    EXPECT_EQ(w->valve_world_prev_, AmxPoint3d::undef);
    controls().open_water_valves_ = 1;
    w->updateGfx(0.1, ac_, air_);
    ASSERT_EQ(particles->calls.size(), 6u);
    EXPECT_EQ(particles->calls[4].from, particles->calls[4].to);
}

TEST_F(VskMassElementTest, ReplayedAircraftSpraysAtTheNominalRateInItsTrackWind) {
    masstest::ReplayedAircraft replay;
    auto* particles = readyToSpray(replay);
    air_.wind_.set(10.0, 0.0, 0.0);
    auto w = tank(100.0, false);
    // For a replayed aircraft this figure is the spray rate itself, in particles per second: 100 *
    // 0.1 s = 10. The zero flow below shows that the count does not come from the flow.
    w->valve_max_flow_ = 100.0;
    w->flow_ = 0.0;  // not computed for such an aircraft

    replay.controls_->open_water_valves_ = 1;
    w->updateGfx(0.1, replay, air_);
    EXPECT_DOUBLE_EQ(w->spray_rate_, 100.0);
    ASSERT_EQ(particles->calls.size(), 1u);
    EXPECT_EQ(particles->calls[0].count, 10);
    EXPECT_NEAR(particles->calls[0].velocity.length(), 10.0, 1e-9);  // the atmosphere's wind

    replay.has_wind = true;
    // With z pointing down, -3 is air rising at 3 m/s. The track's wind takes precedence over the
    // atmosphere's once the aircraft reports one.
    replay.wind.set(0.0, 0.0, -3.0);  // the track shows rising air
    w->updateGfx(0.1, replay, air_);
    ASSERT_EQ(particles->calls.size(), 2u);
    AmxVector3d up = replay.pos_ecef_;
    up.normalize();
    EXPECT_NEAR(particles->calls[1].velocity.dot(up), 3.0, 1e-9);

    replay.controls_->open_water_valves_ = 0;
    w->updateGfx(0.1, replay, air_);
    EXPECT_DOUBLE_EQ(w->spray_rate_, 0.0);
    EXPECT_EQ(particles->calls.size(), 2u);
}

// A spray rate from the file far beyond any valve asks for a bounded number
// of particles per frame, never more than an int holds.
TEST_F(VskMassElementTest, AbsurdSprayRateGivesABoundedParticleCount) {
    // Even the smallest rate asks for 1e11 particles in a frame of 0.1 s, far above what an int
    // holds, and converting such a value to int is undefined.
    for (double rate : {1e12, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(rate);
        masstest::ReplayedAircraft replay;
        auto* particles = readyToSpray(replay);
        auto w = tank(100.0, false);
        w->valve_max_flow_ = rate;
        replay.controls_->open_water_valves_ = 1;
        for (int i = 0; i < 3; ++i) w->updateGfx(0.1, replay, air_);
        ASSERT_EQ(particles->calls.size(), 3u);
        for (auto const& call : particles->calls) {
            EXPECT_GT(call.count, 0);
            EXPECT_LE(call.count, 10000);
        }
        // The carry goes into the next frame's count. Once infinite it could not recover, since
        // infinity minus infinity is not a number. Several frames are run for that reason.
        EXPECT_TRUE(std::isfinite(w->particle_carry_));
    }
}

TEST_F(VskMassElementTest, SetMassLimitsTanksToTheirCapacityAndStructureToItsRange) {
    struct Case {
        double kg, tank, structure;
    };
    // A new tank has a capacity of 50 kg, so 80 is cut to 50 while a seat takes it in full.
    // Structure ends at 10000 kg, and negative masses become zero in all three.
    Case const cases[] = {{-3.0, 0.0, 0.0}, {40.0, 40.0, 40.0}, {80.0, 50.0, 80.0}, {20000.0, 50.0, 10000.0}};
    for (Case const& c : cases) {
        VskAircraftMassElementFuel fuel;
        VskAircraftMassElementWaterballast water;
        VskAircraftMassElementStructure seat;
        fuel.setMass(c.kg);
        water.setMass(c.kg);
        seat.setMass(c.kg);
        EXPECT_DOUBLE_EQ(fuel.mass_, c.tank) << c.kg;
        EXPECT_DOUBLE_EQ(water.mass_, c.tank) << c.kg;
        EXPECT_DOUBLE_EQ(seat.mass_, c.structure) << c.kg;
    }
}

// The aircraft's step and frame drive the mass model, the speed to fly and
// the spray.
TEST_F(VskMassElementTest, DumpingWaterInFlightLightensTheAircraft) {
    vttest::FakeFlightModule module(sim_);
    vttest::TempDir dir;
    VskAircraft ac;
    ac.mass_model_ = new VskAircraftMass;
    ac.controls_ = new VskAircraftControls;
    auto* aero = new flighttest::ConstantAero;
    aero->force_.set(0.0, 0.0, -450.0 * Vsk::gravity_accel);  // lift for 1 g
    ac.aero_model_ = aero;
    std::string const file =
        dir.write("mass.cfg", "seat {\n mass = 300\n inertia = [ 1000 1000 2000 ]\n}\n"
                              "water {\n capacity = 150\n default_level = 150\n valve_position = [ 0 2 0 ]\n}\n");
    ASSERT_TRUE(ac.mass_model_->initialize(file.c_str(), ac));
    // The number of valves is known once the file has been read, so this has to follow initialize.
    // Without it openWater would have no valve to open.
    ac.controls_->setWaterValves(ac.mass_model_->max_valve_number_);
    ac.setPosition(47.0, 8.0, 1000.0);
    ac.setRotations(0.0, 0.0, 0.0);
    ac.setVelocity(30.0);
    // One step has to run before the speed to fly is read, so that the mass factor reflects the
    // loaded mass.
    ac.timeStep(step_dt, module);
    double const v_full = ac.calcVSTF();
    // The factor is the root of total over dry mass, here sqrt(1.5) or about 1.225, because the
    // speed for a given lift grows with the root of the weight.
    EXPECT_NEAR(ac.config_->mass_factor_, std::sqrt(450.0 / 300.0), 1e-12);

    ac.controls_->openWater();
    // Ten seconds of dumping. The lift stays constant while the mass falls, so the load factor
    // creeps above 1 g.
    for (int i = 0; i < 500; ++i)
        ac.timeStep(step_dt, module);
    EXPECT_LT(ac.mass_model_->water_mass_, 150.0);
    EXPECT_NEAR(ac.mass_model_->total_mass_, 300.0 + ac.mass_model_->water_mass_, 1e-9);
    EXPECT_NEAR(ac.config_->mass_factor_, std::sqrt(ac.mass_model_->total_mass_ / 300.0), 1e-12);
    EXPECT_LT(ac.calcVSTF(), v_full);

    // Spray only with a particle system.
    ac.updateGfx(0.02, module);
    auto* particles = new RecordingParticles;
    ac.particles_ = particles;
    for (int i = 0; i < 10; ++i)
        ac.updateGfx(0.1, module);
    EXPECT_EQ(particles->updates, 10);
    // The water tank is a mirrored pair unless the file says otherwise, so ten frames make twenty
    // calls, while the particle system itself is updated once a frame.
    EXPECT_EQ(particles->calls.size(), 20u);
    EXPECT_GT(particles->total, 0);
}

}  // namespace
