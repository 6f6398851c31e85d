#pragma once
// The cockpit of an aircraft as data: control positions and switches that
// pilots, keys, joystick and network write and the flight models, sounds,
// instruments and the flight log read. Values are kept in range by their
// writers; only the flaps and the water valves are limited here.
//
// The controls file gives the key steps and, optionally, a flap table: one
// deflection array per flap group (indexed by detent) and the lever position
// of each detent.

#include <vector>

#include "VskPartPool.h"

class KbxCfgFile;
class VskAircraft;

class VskAircraftControls : public VskPooled {
public:
    VskAircraftControls();

    // Reads the controls file; false when it cannot be opened or read.
    bool initialize(char const* file, VskAircraft& aircraft);
    bool readConfig(KbxCfgFile& cfg);

    // One more valve open; past the last it wraps to none.
    void openWater();
    // One valve fewer; below none it wraps to all of them.
    void closeWater();
    // Opens n valves, limited to 0..water_valves_.
    void setWater(int n);
    // Number of valves of the aircraft; the open count is not adjusted.
    void setWaterValves(int n) { water_valves_ = n; }

    // With a flap table the lever snaps to the first detent at or beyond the
    // value (limited to 0..1); without one the value is taken as it is.
    void setFlaps(double value);
    // Next detent out / in, or one flaps_step_ within the flap limits.
    void extendFlaps();
    void retractFlaps();

    // Sets the airbrake lever and, when coupled, the wheel brake with it:
    // no braking below 0.8, full braking at 1.
    void setAirbrakes(double value);

    // Diagnostic listing of the steps and the flap table on standard error.
    void dump() const;

    bool gear_down_;
    bool engine_extended_;
    bool canopy_open_;
    int open_water_valves_;
    int water_valves_;
    bool spare_switch_;
    double ailerons_;  // -1..1
    double elevator_;  // -1..1
    double rudder_;    // -1..1, what the models and the gear steering read
    double pedals_;    // -1..1, the pilot's pedal input
    double ailerons_step_;
    double elevator_step_;
    double rudder_step_;
    double pedals_step_;
    double flaps_;      // 0..1
    double airbrakes_;  // 0..1
    double flaps_step_;
    double airbrakes_step_;
    bool has_flap_table_;
    int flap_index_;  // detent, 0..flap_count_ - 1
    int flap_count_;  // length of every deflection array
    std::vector<std::vector<double>> flap_deflections_;  // per flap group, by detent
    std::vector<double> flap_positions_;                 // lever value of each detent
    double flaps_min_;
    double flaps_max_;
    double wheel_brake_;  // 0..1
    double wheel_brake_step_;
    bool wheelbrakes_on_airbrakes_;
    bool parking_brake_;
    double elevator_trim_;  // added to elevator_ by its readers
    double elevator_trim_step_;
    float vario_volume_;  // 0..1
    float maccready_;     // m/s
    bool stf_mode_;
    double throttle_;  // 0..1
    double throttle_step_;
    double prop_pitch_lever_;
    double prop_pitch_step_;
    double mixture_;  // 0..1
    double mixture_step_;
    double turbo_lever_;
    double turbo_step_;
    double prop_rpm_;  // rad/s
    double prop_rpm_min_;
    double prop_rpm_max_;
    double prop_rpm_step_;
    double prop_brake_;  // 0..1
    double prop_brake_step_;
    bool prop_stop_;
    bool prop_feathering_;
    bool engine_extend_;
    bool engine_retract_;
    bool decompression_;
    bool mirror_;  // the cockpit mirror shown
    bool main_switch_;
    bool ignition_;
    bool starter_;
    bool cowl_flaps_;
    bool carb_heat_;
    bool fuel_pump_;
    bool primer_;
    int fuel_valve_;  // tank selector, 0 = off
    int fuel_valve_limit_;
    int magnetos_;  // 0 off, 1 and 2 one magneto, 3 both

private:
    // Checks the flap table once deflections are known; false refuses it.
    bool checkFlapTable();
    // Detents usable in both the deflection and the position arrays.
    int usableDetents() const;
};
