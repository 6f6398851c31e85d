// What the models read of one another through the aircraft: any model may be
// missing (a headless aircraft, a test), and then a fixed stand-in value is
// read instead of a crash.

#include <gtest/gtest.h>

#include "MassDoubles.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "mass/VskAircraftMass.h"

namespace {

TEST(VskAircraftReadingsTest, MissingModelsReadAsTheirStandIns) {
    VskAircraft bare;
    delete bare.config_;
    bare.config_ = nullptr;
    EXPECT_EQ(bare.cg(), AmxPoint3d(0.0, 0.0, 0.0));
    EXPECT_EQ(bare.totalMass(), 0.0);
    EXPECT_EQ(bare.structureMass(), 0.0);
    EXPECT_EQ(bare.fuelMass(), 0.0);
    EXPECT_EQ(bare.highestFuelTank(3), 3);
    EXPECT_EQ(bare.emptyFuelTanks(), 0);
    EXPECT_EQ(bare.throttle(), 0.0);
    EXPECT_EQ(bare.airbrakes(), 0.0);
    EXPECT_FALSE(bare.gearDown());
    EXPECT_EQ(bare.fuelValve(), 0);
    EXPECT_FALSE(bare.waterValveOpen(1));
    EXPECT_EQ(bare.maccready(), 0.0);
    EXPECT_EQ(bare.engineExtension(), 0.0);
    EXPECT_EQ(bare.fuelBurner(), nullptr);
    EXPECT_EQ(bare.massFactor(), 1.0);
}

TEST(VskAircraftReadingsTest, PresentModelsAreReadAsTheyStand) {
    VskAircraft ac;
    auto* mass = new VskAircraftMass;
    mass->cg_.set(0.1, 0.0, -0.2);
    mass->max_tank_number_ = 2;
    mass->num_empty_tanks_ = 1;
    ac.mass_model_ = mass;
    ac.controls_ = new VskAircraftControls;
    ac.controls_->setWaterValves(2);
    ac.controls_->setWater(1);
    auto* engine = new masstest::BurningEngine;
    engine->extension_ = 0.4;
    ac.engine_ = engine;
    ac.config_->mass_factor_ = 1.2;

    EXPECT_EQ(ac.cg(), AmxPoint3d(0.1, 0.0, -0.2));
    EXPECT_EQ(ac.highestFuelTank(5), 2);
    EXPECT_EQ(ac.emptyFuelTanks(), 1);
    // Valves open in the order of their numbers.
    EXPECT_TRUE(ac.waterValveOpen(1));
    EXPECT_FALSE(ac.waterValveOpen(2));
    EXPECT_EQ(ac.engineExtension(), 0.4);
    EXPECT_EQ(ac.fuelBurner(), engine);
    EXPECT_EQ(ac.massFactor(), 1.2);
}

}  // namespace
