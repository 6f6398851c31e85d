#pragma once
// Retractable electric drive of a self-launching glider: a propeller on a
// pylon behind two bay doors, all worked by the throttle. Above the
// threshold the doors open and the pylon rises; with the pylon up the motor
// gives a torque that grows with the lever above its idle point, drawn from a
// battery whose voltage sags with load and charge. Below the threshold the
// propeller is braked, turned backwards into its parking angle, and the pylon
// folds. The extension scales the installation drag.

#include "engines/VskEnginePylon.h"
#include "engines/VskPropEngine.h"

class VskElectricEngine : public VskPropEngine {
    // First, so that the named views below bind to it.
    VskEnginePylon pylon_;

public:
    VskElectricEngine();
    ~VskElectricEngine() override;

    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;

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
    // Views of the pylon sequence.
    double& pylon_extension_;
    double& pylon_door_a_;
    double& pylon_door_b_;
    double& pot_extend_;
    double pot_idle_ = 0.3;

private:
    void readKey(KbxCfgFile& cfg, char* line, MD5& digest) override;
    // Fills the battery.
    void completeSetUp() override;
};
