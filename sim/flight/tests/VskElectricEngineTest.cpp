#include <cmath>
#include <string>

#include "AircraftDoubles.h"
#include "Amx.h"
#include "TestSupport.h"
#include "engines/VskElectricEngine.h"
#include "engines/VskElectricEngineVisual.h"
#include "hooks/VskPeerAircraft.h"

namespace flighttest {
namespace {

// A multiplayer peer as the engines see it.
class PeerAircraft : public VskAircraft, public VskPeerAircraft {
public:
    VskPeerAircraft const* asPeerAircraft() const override { return this; }
};

class VskElectricEngineTest : public AircraftTest {
protected:
    void SetUp() override {
        place(800.0, 25.0);
        engine_ = std::make_unique<VskElectricEngine>();
        vttest::StderrCapture quiet;
        ASSERT_TRUE(engine_->initialize(
            dir_.write("engine.cfg", "power = 42000\ntorque = 220\ncapacity = 2000\nengine_rpm_max = 1700\n"
                                     "prop_diameter = 2.0\nprop_pitch = 85\nposition = [ 0 0 -1.2 ]\n")
                .c_str(),
            *ac_));
    }
    // Steps the engine for the time; the aircraft flies on unchanged.
    void run(double seconds) {
        vttest::StderrCapture quiet;
        for (int i = 0; i < static_cast<int>(seconds / step_dt + 0.5); ++i)
            engine_->timeStep(step_dt, *ac_, module_.atmosphere_);
    }
    // Throttle until the pylon is up and the doors are shut again.
    void extend(double throttle) {
        controls_->throttle_ = throttle;
        run(14.0);
        ASSERT_TRUE(engine_->extended_);
    }

    vttest::TempDir dir_;
    std::unique_ptr<VskElectricEngine> engine_;
};

TEST_F(VskElectricEngineTest, FullThrottleOpensDoorsRaisesPylonThenRampsTorque) {
    VskElectricEngine& e = *engine_;
    EXPECT_TRUE(e.stowed_);
    EXPECT_DOUBLE_EQ(e.energy_, 2000.0);
    controls_->throttle_ = 1.0;
    run(0.5);
    EXPECT_TRUE(e.extending_);
    EXPECT_FALSE(e.stowed_);
    EXPECT_NEAR(e.door_b_, 0.5, 0.03);
    EXPECT_EQ(e.extension_, 0.0);
    run(1.0);  // doors open after 1 s, then the pylon rises at 1/11 per second
    EXPECT_NEAR(e.door_a_, 1.01, 1e-12);
    EXPECT_NEAR(e.extension_, 0.5 / 11.0, 0.01);
    EXPECT_EQ(e.motor_torque_, 0.0);
    run(10.6);  // up after 1 + 11 s
    EXPECT_TRUE(e.extended_);
    EXPECT_FALSE(e.extending_);
    EXPECT_DOUBLE_EQ(e.extension_, 1.0);
    // The doors close behind it (the second one first) and stay shut.
    run(0.5);
    EXPECT_GT(e.door_a_, 0.3);
    EXPECT_LT(e.door_a_, 0.6);
    EXPECT_EQ(e.door_b_, 0.0);
    run(0.6);
    EXPECT_EQ(e.door_a_, 0.0);
    EXPECT_EQ(e.door_b_, 0.0);
    run(0.1);
    EXPECT_EQ(e.door_a_, 0.0);
    // The torque rises by a third of the maximum per second, behind a lag.
    double const t0 = e.motor_torque_;
    EXPECT_LT(t0, 220.0 * 0.6);
    run(6.0);
    EXPECT_GT(e.motor_torque_, 0.9 * 220.0 * 0.99);
    EXPECT_GT(e.prop_omega_, 100.0);
    EXPECT_LE(e.prop_omega_, e.max_omega_);
    EXPECT_GT(e.prop_thrust_, 500.0);
    EXPECT_GT(e.force_.x, 0.0);
    EXPECT_LT(e.slipstream_.x, 0.0);
    // Direct drive: the shaft speed the sound, tachometer and HUD read is
    // the propeller's.
    EXPECT_EQ(e.omega_, e.prop_omega_);
    // No torque reaction: the moment is the thrust's lever alone.
    EXPECT_NEAR(e.moment_.y, -1.2 * e.force_.x, 1e-9);
    EXPECT_EQ(e.moment_.x, 0.0);
}

TEST_F(VskElectricEngineTest, BatteryDrainsAndItsVoltageSags) {
    VskElectricEngine& e = *engine_;
    extend(1.0);
    double energy = e.energy_, used = 0.0;
    for (int i = 0; i < 500; ++i) {
        run(step_dt);
        used += step_dt / 3600.0 * e.power_;
    }
    EXPECT_NEAR(energy - e.energy_, used, 1e-6);
    EXPECT_NEAR(e.charge_, e.energy_ / 2000.0, 1e-12);
    EXPECT_GT(e.power_, 20000.0);
    double const v0 = 288.0 - 58.0 * (1.0 - e.charge_);
    EXPECT_NEAR(e.voltage_, v0 - 28.0 * e.power_ / 42000.0, 1e-9);
    EXPECT_NEAR(e.current_, e.power_ / e.voltage_, 1e-9);
    EXPECT_NEAR(e.cell_voltage_, e.voltage_ / 72.0, 1e-12);
    // At the idle point and below there is no demand: no load, no sag.
    controls_->throttle_ = 0.3;
    run(10.0);
    EXPECT_NEAR(e.motor_torque_, 0.0, 0.05);  // what is left of the 1 s lag
    EXPECT_TRUE(e.extended_);
    // An empty battery gives nothing; the propeller windmills in the flow.
    controls_->throttle_ = 1.0;
    e.energy_ = 0.0;
    run(10.0);
    EXPECT_EQ(e.power_, 0.0);
    EXPECT_NEAR(e.motor_torque_, 0.0, 1e-3);
    EXPECT_TRUE(std::isfinite(e.prop_omega_));
    EXPECT_LT(e.prop_thrust_, 0.0);
    EXPECT_EQ(e.energy_, 0.0);
}

TEST_F(VskElectricEngineTest, ThrottleInsideTheHysteresisHoldsTheState) {
    controls_->throttle_ = 0.12;
    run(3.0);
    EXPECT_TRUE(engine_->stowed_);
    extend(1.0);
    controls_->throttle_ = 0.08;
    run(3.0);
    EXPECT_TRUE(engine_->extended_);
    EXPECT_FALSE(engine_->parking_);
    // Reversal while moving: the pylon goes back at once. (Slow enough for
    // the brake to stop the windmilling propeller.)
    place(800.0, 15.0);
    controls_->throttle_ = 0.0;
    run(60.0);
    ASSERT_TRUE(engine_->stowed_);
    controls_->throttle_ = 1.0;
    run(5.0);
    ASSERT_TRUE(engine_->extending_);
    double const e_up = engine_->extension_;
    controls_->throttle_ = 0.0;
    run(1.0);
    EXPECT_TRUE(engine_->retracting_);
    EXPECT_LT(engine_->extension_, e_up);
}

TEST_F(VskElectricEngineTest, SpinsDownParksAndRetracts) {
    VskElectricEngine& e = *engine_;
    // At 25 m/s the 30 N m brake cannot stop the windmilling propeller;
    // slowed to 15 m/s it can.
    place(800.0, 15.0);
    extend(1.0);
    run(5.0);
    ASSERT_GT(e.prop_omega_, 50.0);
    controls_->throttle_ = 0.0;
    bool saw_parking = false, parked = false;
    double t = 0.0;
    vttest::StderrCapture err;
    while (t < 60.0 && !parked) {
        run(step_dt);
        t += step_dt;
        EXPECT_EQ(e.power_, 0.0);
        ASSERT_EQ(e.omega_, e.prop_omega_);
        saw_parking = saw_parking || e.parking_;
        EXPECT_GE(e.door_a_, 0.0);
        parked = e.retracting_;
    }
    ASSERT_TRUE(parked);
    EXPECT_EQ(e.prop_angle_, 0.0);
    EXPECT_EQ(e.prop_omega_, 0.0);
    EXPECT_FALSE(e.parking_);
    EXPECT_EQ(e.torque_filter_.value_, 0.0);
    for (VskPropElement const& el : e.propeller_.elements_)
        EXPECT_DOUBLE_EQ(el.axial_induction_, -9999999.0);
    // The pylon folds in 22 s, then the doors close and it is stowed.
    double const drag_up = e.drag_;
    run(12.0);
    EXPECT_NEAR(e.extension_, 1.0 - 11.0 / 22.0, 0.1);
    EXPECT_LT(e.drag_, drag_up);
    run(14.0);
    EXPECT_TRUE(e.stowed_);
    EXPECT_EQ(e.extension_, 0.0);
    EXPECT_EQ(e.door_a_, 0.0);
    EXPECT_EQ(e.drag_, 0.0);
    EXPECT_EQ(e.force_, AmxVector3d());
    EXPECT_TRUE(saw_parking);
}

// With a speed limit below what the propeller would turn at full torque, the
// torque fades over the last 50 rpm and the speed settles inside that band.
TEST_F(VskElectricEngineTest, TorqueFadesBelowTheSpeedLimit) {
    engine_ = std::make_unique<VskElectricEngine>();
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(engine_->initialize(dir_.write("limit.cfg", "engine_rpm_max = 1300\n").c_str(), *ac_));
    }
    extend(1.0);
    run(20.0);
    double const limit = 1300.0 * Amx::twopi / 60.0, band = 50.0 * Amx::twopi / 60.0;
    double const w = engine_->prop_omega_;
    EXPECT_LT(w, limit);
    EXPECT_GT(w, limit - band);
    // Settled: the faded command balances the propeller.
    double const expected = 220.0 * (1.0 - (w - (limit - band)) / band);
    EXPECT_NEAR(engine_->motor_torque_, expected, 0.02 * 220.0);
    EXPECT_NEAR(engine_->motor_torque_, engine_->propeller_.torque_, 0.02 * 220.0);
}

TEST_F(VskElectricEngineTest, InstallationDragFollowsTheExtension) {
    controls_->throttle_ = 1.0;
    run(7.0);  // pylon about half up, motor off
    double const rho = module_.atmosphere_.getDensity(ac_->alt_);
    double const ext = engine_->extension_;
    ASSERT_GT(ext, 0.3);
    EXPECT_NEAR(engine_->drag_, 0.5 * 1.0 * 0.5 * rho * engine_->speed2_ * ext, 1e-9);
    EXPECT_NEAR(engine_->force_.x, -engine_->drag_, 1e-12);
}

TEST_F(VskElectricEngineTest, RefusesBadFiles) {
    vttest::StderrCapture quiet;
    sim_.clearLog();
    VskElectricEngine a;
    EXPECT_FALSE(a.initialize(dir_.file("missing.cfg").c_str(), *ac_));
    EXPECT_TRUE(contains(sim_.logText(), "couldn't open config file"));
    VskElectricEngine b;
    EXPECT_FALSE(b.initialize(dir_.write("bad.cfg", "position = [ 0 0 ]\ntorque = 5\n").c_str(), *ac_));
    EXPECT_TRUE(contains(sim_.logText(), "Electric engine: syntax error in position value"));
    EXPECT_DOUBLE_EQ(b.max_torque_, 220.0);
    VskElectricEngine c;
    EXPECT_TRUE(c.initialize(
        dir_.write("odd.cfg", "engine_inertia = 0\nengine_efficiency = -1\npot_idle = 1\ncapacity = 0\n"
                              "aero_coordinate_system = true\nposition = [ 1 0 2 ]\n")
            .c_str(),
        *ac_));
    EXPECT_DOUBLE_EQ(c.inertia_, 0.7);
    EXPECT_DOUBLE_EQ(c.motor_efficiency_, 0.89);
    EXPECT_DOUBLE_EQ(c.pot_idle_, 0.3);
    EXPECT_DOUBLE_EQ(c.capacity_, 12000.0);
    EXPECT_EQ(c.point_, AmxPoint3d(-1.0, 0.0, -2.0));
}

// The visual twin moves like the engine, but only on a peer's aircraft.
TEST_F(VskElectricEngineTest, VisualActsOnlyForPeers) {
    std::string const file = dir_.write("visual.cfg", "anything\n");
    {
        vttest::StderrCapture err;
        VskElectricEngineVisual v;
        EXPECT_FALSE(v.initialize(dir_.file("none.cfg").c_str(), *ac_));
        EXPECT_TRUE(v.initialize(file.c_str(), *ac_));
        EXPECT_EQ(err.text(), "couldn't open config file\nElectricEngineVisual: Done \n");
    }
    VskElectricEngineVisual own;
    controls_->throttle_ = 1.0;
    for (int i = 0; i < 500; ++i)
        own.timeStep(step_dt, *ac_, module_.atmosphere_);
    EXPECT_TRUE(own.stowed_);
    EXPECT_EQ(own.extension_, 0.0);

    PeerAircraft peer;
    peer.controls_ = new VskAircraftControls;
    peer.controls_->throttle_ = 1.0;
    VskElectricEngineVisual v;
    for (int i = 0; i < 700; ++i) {
        v.timeStep(step_dt, peer, module_.atmosphere_);
        engine_->timeStep(step_dt, *ac_, module_.atmosphere_);
        ASSERT_DOUBLE_EQ(v.extension_, engine_->extension_) << i;
        ASSERT_DOUBLE_EQ(v.door_a_, engine_->door_a_) << i;
    }
    EXPECT_TRUE(v.extended_);
    EXPECT_NEAR(v.prop_omega_, 1652.3 * Amx::twopi / 60.0, 1e-9);
    EXPECT_EQ(v.omega_, v.prop_omega_);
    EXPECT_EQ(v.force_, AmxVector3d());
    EXPECT_EQ(v.power_, 0.0);
    // Throttle back: 500 rpm per second down, backwards into the parking
    // angle, folded and stowed.
    peer.controls_->throttle_ = 0.0;
    v.timeStep(step_dt, peer, module_.atmosphere_);
    EXPECT_NEAR(v.prop_omega_, (1652.3 - 10.0) * Amx::twopi / 60.0, 1e-9);
    for (int i = 0; i < 3000 && !v.stowed_; ++i)
        v.timeStep(step_dt, peer, module_.atmosphere_);
    EXPECT_TRUE(v.stowed_);
    EXPECT_EQ(v.prop_omega_, 0.0);
    EXPECT_EQ(v.prop_angle_, 0.0);
}

}  // namespace
}  // namespace flighttest
