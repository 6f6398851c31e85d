#pragma once
// Piston engine of tow planes and powered aircraft: ignition and running
// state, manifold pressure with an optional supercharger or turbocharger,
// fuel metered by throttle and mixture within what the air allows, power and
// torque, starter, friction and propeller brake, a geared blade-element
// propeller, crankshaft speed, thrust less installation drag, torque
// reaction, slipstream and the gauges (gas and oil temperature, boost, fuel
// flow).
//
// Temperatures: the gas temperature is in degrees Celsius, the oil
// temperature in kelvin (the oil gauge reads kelvin).

#include "control/VskFilter.h"
#include "engines/VskPropEngine.h"
#include "mass/VskFuelBurner.h"

class VskCombustionEngine : public VskPropEngine, public VskFuelBurner {
public:
    VskCombustionEngine();
    ~VskCombustionEngine() override;

    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;

    VskFuelBurner const* asFuelBurner() const override { return this; }
    // Metered fuel flow of the latest step, kg/s.
    double fuelFlow() const override { return fuel_flow_; }

    // Fuel the engine holds between the tanks and its intake once the tanks
    // feed it (kg).
    static constexpr double reserve_fill = 0.5;

    double max_power_ = 175239.5;                  // W
    double rated_omega_ = 282.7433388230814;       // rad/s
    double max_omega_ = 0.0;                       // rad/s; the rated speed unless the file says
    double reference_density_ = 1.2255;            // kg/m3
    double rated_fuel_flow_;                       // kg/s
    double fuel_coefficient_;                      // kg/rad
    double turbo_ = 1.0;
    bool supercharge_ = false;
    double boost_lag_ = 2.0;  // s
    double boost_ = 1.0;
    double boost_target_ = 1.0;
    double max_manifold_pressure_ = 1000000.0;  // Pa
    double displacement_;                        // m3
    double compression_ratio_ = 8.0;
    bool has_turbo_ = false;
    bool has_constant_speed_ = false;
    bool has_variable_pitch_ = false;
    double manifold_pressure_ = 0.0;  // Pa
    double engine_torque_ = 0.0;      // N m
    double fuel_flow_ = 0.0;          // kg/s
    double gas_temperature_ = 0.0;    // deg C
    double boost_pressure_ = 0.0;     // Pa
    double oil_temperature_ = 293.15;  // K
    double fuel_reserve_ = 0.0;       // kg
    double gear_ratio_ = 1.0;
    double prop_torque_ = 0.0;  // N m
    VskFilter oil_filter_;
    double inertia_ = 0.2;  // kg m2
    bool debug_ = false;

private:
    void readKey(KbxCfgFile& cfg, char* line, MD5& digest) override;
    void completeSetUp() override;

    bool max_omega_given_ = false;
};
