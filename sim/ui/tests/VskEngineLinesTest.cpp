// The engine rows of the HUD's debug page for each kind of engine.

#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/VskCombustionEngine.h"
#include "engines/VskElectricEngine.h"
#include "engines/VskSimpleEngine.h"
#include "hud/VskEngineLines.h"

namespace {

using Lines = std::vector<std::string>;

// 3000 rpm, 1200 N, 42 kW; the propeller at 1500 rpm, half a turn round.
void common(VskEngineModel& e) {
    e.omega_ = 100.0 * std::numbers::pi;
    e.force_.x = 1200.0;
    e.power_ = 42000.0;
    e.prop_omega_ = 50.0 * std::numbers::pi;
    e.prop_angle_ = std::numbers::pi;
}

Lines const shaft = {"rpm: 3000 T: 1200N n: 50.00 P: 42.0 kW", "prop: 1500.0 rpm, pos 3.1 (0.5 pi)"};

Lines plus(Lines a, Lines const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(VskEngineLinesTest, EachKindOfEngineAddsItsOwnRows) {
    VskSimpleEngine simple;
    common(simple);
    EXPECT_EQ(VskEngineLines::lines(simple), shaft);

    VskElectricEngine electric;
    common(electric);
    electric.voltage_ = 280.5;
    electric.cell_voltage_ = 3.875;
    electric.current_ = 120.25;
    electric.motor_torque_ = 150.0;
    EXPECT_EQ(VskEngineLines::lines(electric), plus(shaft, {"U: 280.5V Ucell: 3.88V I: 120.25A T: 150.0Nm"}));

    // 0.01 kg/s of avgas is 50 l/h; the oil reads in kelvin as the model
    // keeps it; 101325 Pa is 1.0 bar.
    VskCombustionEngine piston;
    common(piston);
    piston.fuel_flow_ = 0.01;
    piston.engine_torque_ = 400.0;
    piston.gas_temperature_ = 650.0;
    piston.oil_temperature_ = 353.0;
    piston.manifold_pressure_ = 101325.0;
    EXPECT_EQ(VskEngineLines::lines(piston),
              plus(shaft, {"fuelflow: 50.0l/h torque: 400.0Nm", "EGT: 650.0 Oil: 353.0 Man.prs: 1.0 bar"}));
}

}  // namespace
