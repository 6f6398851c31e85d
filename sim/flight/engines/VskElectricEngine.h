#pragma once
// Retractable electric drive of a self-launching glider: a propeller on a
// pylon behind two bay doors, all worked by the throttle. Above the
// threshold the doors open and the pylon rises; with the pylon up the motor
// gives a torque that grows with the lever above its idle point, drawn from a
// battery whose voltage sags with load and charge. Below the threshold the
// propeller is braked, turned backwards into its parking angle, and the pylon
// folds. The extension scales the installation drag.

#include "control/VskFilter.h"
#include "engines/VskEngineModel.h"
#include "engines/VskEnginePylon.h"
#include "engines/VskPropeller.h"

class VskElectricEngine : public VskEngineModel {
    // First, so that the named views below bind to it.
    VskEnginePylon pylon_;

public:
    VskElectricEngine();
    ~VskElectricEngine() override;

    using VskEngineModel::initialize;
    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;
    // Reads the engine file (feeding the definition digest), fills the
    // battery and builds the propeller; false when the file cannot be opened
    // or the position is malformed.
    bool initialize(char const* file, VskAircraft& aircraft) override;

    double ref_area_ = 1.0;  // m2
    double cd_ = 0.5;
    double motor_torque_ = 0.0;    // N m
    double max_torque_ = 220.0;    // N m
    double torque_command_ = 0.0;  // N m
    double capacity_ = 12000.0;    // Wh
    double energy_ = 12000.0;      // Wh
    double current_ = 0.0;         // A
    double voltage_ = 0.0;         // V
    double full_voltage_ = 288.0;  // V
    double empty_voltage_ = 230.0;  // V
    int cells_ = 72;
    double cell_voltage_ = 0.0;    // V
    double friction_ = 0.0;        // N m per rad/s
    double motor_efficiency_ = 0.89;
    double inertia_ = 0.7;         // kg m2
    double max_omega_ = 178.0235837034216;  // rad/s
    double drag_ = 0.0;            // N
    double prop_thrust_ = 0.0;     // N
    double prop_diameter_ = 2.0;   // m
    double disc_area_ = 3.141592653589793;  // m2
    double prop_pitch_ = 1.4835298641951802;  // rad (85 deg)
    int prop_elements_ = 5;
    double prop_chord_ = 0.2;  // m
    double prop_cd_ = 0.005;
    // Views of the pylon sequence.
    double& pylon_extension_;
    double& pylon_door_a_;
    double& pylon_door_b_;
    double& pot_extend_;
    double pot_idle_ = 0.3;
    VskFilter torque_filter_;
    VskPropeller propeller_;

private:
    int prop_blades_ = 2;
};
