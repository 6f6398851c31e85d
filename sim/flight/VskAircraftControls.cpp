/*
 * Holds the state of the cockpit levers and switches, and moves flaps, airbrakes and water valves
 * within their ranges. initialize opens the file and readConfig takes the step sizes and the
 * optional flap table from it, with checkFlapTable matching lever positions to deflections.
 * has_flap_table_ then decides how the flap methods work: on numbered detents, with flap_index_
 * and flaps_ moved together, or on a continuous lever value. The water methods count open valves
 * between zero and water_valves_.
 */
#include "VskAircraftControls.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"

namespace {

// One turn is 2 pi and a minute 60 s, so 2000 rpm becomes about 209.4 rad/s.
constexpr double rpm_to_rad_s = Amx::pi / 30.0;

}  // namespace

// flaps_step_ starts at zero, so extendFlaps and retractFlaps add nothing to a continuous lever
// until a step is given. water_valves_ is also zero at first, which holds the open count at zero.
VskAircraftControls::VskAircraftControls()
    : gear_down_(true),
      engine_extended_(false),
      canopy_open_(false),
      open_water_valves_(0),
      water_valves_(0),
      spare_switch_(false),
      ailerons_(0.0),
      elevator_(0.0),
      rudder_(0.0),
      pedals_(0.0),
      ailerons_step_(0.05),
      elevator_step_(0.05),
      rudder_step_(0.05),
      pedals_step_(0.05),
      flaps_(0.0),
      airbrakes_(0.0),
      flaps_step_(0.0),
      airbrakes_step_(0.1),
      has_flap_table_(false),
      flap_index_(0),
      flap_count_(0),
      flaps_min_(0.0),
      flaps_max_(1.0),
      wheel_brake_(0.0),
      wheel_brake_step_(0.1),
      wheelbrakes_on_airbrakes_(false),
      parking_brake_(false),
      elevator_trim_(0.0),
      elevator_trim_step_(0.01),
      vario_volume_(0.5f),
      maccready_(0.0f),
      stf_mode_(false),
      throttle_(0.0),
      throttle_step_(0.1),
      prop_pitch_lever_(0.0),
      prop_pitch_step_(0.1),
      mixture_(1.0),
      mixture_step_(0.1),
      turbo_lever_(0.0),
      turbo_step_(0.1),
      prop_rpm_(2000.0 * rpm_to_rad_s),
      prop_rpm_min_(1000.0 * rpm_to_rad_s),
      prop_rpm_max_(4000.0 * rpm_to_rad_s),
      prop_rpm_step_(100.0 * rpm_to_rad_s),
      prop_brake_(0.0),
      prop_brake_step_(0.1),
      prop_stop_(false),
      prop_feathering_(false),
      engine_extend_(false),
      engine_retract_(false),
      decompression_(false),
      mirror_(false),
      main_switch_(true),
      ignition_(true),
      starter_(false),
      cowl_flaps_(false),
      carb_heat_(false),
      fuel_pump_(true),
      primer_(false),
      fuel_valve_(1),
      fuel_valve_limit_(0),
      magnetos_(3) {}

bool VskAircraftControls::initialize(char const* file, VskAircraft&) {
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraftControls: couldn't open config file!");
        return false;
    }
    if (!readConfig(cfg)) return false;
    cfg.close();
    return true;
}

bool VskAircraftControls::readConfig(KbxCfgFile& cfg) {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftControls: reading config file!");
    char buf[KbxCfgFile::bufsize];
    std::vector<double> values;
    // A position table is checked at the next line that is not a key; one
    // on the last lines is checked at the end.
    bool positions_unchecked = false;
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        if (cfg.getRealVal(buf, "ailerons_step", ailerons_step_)) continue;
        if (cfg.getRealVal(buf, "elevator_step", elevator_step_)) continue;
        if (cfg.getRealVal(buf, "elevator_trim_step", elevator_trim_step_)) continue;
        // The pedals follow the rudder step. A pedals_step line of its own has to come after this
        // key, or its value is overwritten here.
        if (cfg.getRealVal(buf, "rudder_step", rudder_step_)) {
            pedals_step_ = rudder_step_;
            continue;
        }
        if (cfg.getRealVal(buf, "pedals_step", pedals_step_)) continue;
        if (cfg.getRealVal(buf, "flaps_step", flaps_step_)) continue;
        if (cfg.getRealVal(buf, "airbrakes_step", airbrakes_step_)) continue;
        if (cfg.getRealVal(buf, "wheelbrakes_step", wheel_brake_step_)) continue;
        if (cfg.getBoolVal(buf, "wheelbrakes_on_airbrakes", wheelbrakes_on_airbrakes_)) continue;
        if (cfg.getRealVal(buf, "throttle_step", throttle_step_)) continue;
        if (cfg.getRealVal(buf, "prop_pitch_step", prop_pitch_step_)) continue;
        // Each such line adds one row to the table, and all rows must have as many entries as the
        // first: a row of five followed by one of four fails the whole read. An empty row is
        // logged and skipped.
        if (cfg.getRealArray(buf, "flaps_deflections", values)) {
            if (values.empty()) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraftControls: flaps positions definition error (forgot something?)");
            } else if (!flap_deflections_.empty() && static_cast<int>(values.size()) != flap_count_) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "Flap deflection array size mismatch");
                return false;
            } else {
                flap_deflections_.push_back(values);
                flap_count_ = static_cast<int>(values.size());
                has_flap_table_ = true;
            }
            if (has_flap_table_) {
                // If no positions have been read yet, this check generates evenly spaced ones, and
                // a flaps_positions line further down replaces them. A table with a single detent
                // needs its positions line above it, as one position cannot be generated.
                if (!checkFlapTable()) return false;
                positions_unchecked = false;
            }
            continue;
        }
        if (cfg.getRealArray(buf, "flaps_positions", values)) {
            flap_positions_ = values;
            // Not checked here, because the deflections they belong to may follow further down.
            positions_unchecked = true;
            continue;
        }
        if (has_flap_table_) {
            if (!checkFlapTable()) return false;
            positions_unchecked = false;
        }
    }
    // Positions without any deflections row are left unchecked; the flap methods do not read them
    // while has_flap_table_ is false.
    if (has_flap_table_ && positions_unchecked && !checkFlapTable()) return false;
    dump();
    return true;
}

// Needs at least one deflections row, since it calls front(); readConfig ensures this by testing
// has_flap_table_. It can run many times during one read, but generates positions only while there
// are none.
bool VskAircraftControls::checkFlapTable() {
    std::cerr << "We have flaps\n";
    if (flap_positions_.empty()) {
        int const n = static_cast<int>(flap_deflections_.front().size());
        // The spacing below divides by n - 1, which would be zero here.
        if (n == 1) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Must have more than one flap deflection defined");
            return false;
        }
        std::cerr << "Auto generate flaps positions, size = " << n << "\n";
        flap_positions_.resize(n);
        for (int i = 0; i < n; ++i) {
            // Five detents get 0, 0.25, 0.5, 0.75 and 1. The cast keeps the division from being
            // done in integers.
            flap_positions_[i] = static_cast<double>(i) / (n - 1);
            std::cerr << "i = " << i << " size = " << n << " i/size = " << i / n
                      << " flaps_positions_[i] = " << flap_positions_[i] << "\n";
        }
    } else if (flap_positions_.size() != flap_deflections_.front().size()) {
        // Surplus positions are only logged, because usableDetents cuts them off.
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Flap position array size mismatch");
        // A detent without a lever position cannot be selected safely.
        if (flap_positions_.size() < flap_deflections_.front().size()) return false;
    }
    return true;
}

// Bounds every index into flap_positions_: five deflections with seven positions give 5. Zero
// makes the flap methods return without a change.
int VskAircraftControls::usableDetents() const {
    return std::min(flap_count_, static_cast<int>(flap_positions_.size()));
}

// Steps round in a cycle: with two valves the count goes 0, 1, 2 and back to 0.
void VskAircraftControls::openWater() {
    // Compared before counting up: a valve number of INT_MAX from the mass
    // file must not make the count overflow.
    if (open_water_valves_ >= water_valves_)
        open_water_valves_ = 0;
    else
        ++open_water_valves_;
}

// The same cycle backwards, so closing at 0 opens all valves. With no valves the count returns to
// 0.
void VskAircraftControls::closeWater() {
    --open_water_valves_;
    if (open_water_valves_ < 0) open_water_valves_ = water_valves_;
}

// Limits the number to the range instead of wrapping it round.
void VskAircraftControls::setWater(int n) {
    open_water_valves_ = n < 0 ? 0 : (n > water_valves_ ? water_valves_ : n);
}

// Without a table the value is stored as given, without applying flaps_min_ or flaps_max_. With
// one, the lever snaps up to the first detent at or above the value: among 0, 0.25, 0.5, 0.75 and
// 1, a value of 0.3 selects 0.5. The search expects positions in ascending order.
void VskAircraftControls::setFlaps(double value) {
    if (!has_flap_table_) {
        flaps_ = value;
        return;
    }
    int const n = usableDetents();
    if (n <= 0) return;
    // The order of the arguments to max matters: a NaN fails the comparison and comes out as 0.
    double const c = value > 1.0 ? 1.0 : std::max(0.0, value);
    int i = 0;
    // Stopping at n - 1 gives the last detent to a value above all positions.
    while (i < n - 1 && flap_positions_[i] < c)
        ++i;
    flap_index_ = i;
    flaps_ = flap_positions_[i];
}

void VskAircraftControls::extendFlaps() {
    if (has_flap_table_) {
        int const n = usableDetents();
        if (n <= 0) return;
        // Stays on the last detent when already there, unlike the water valves, which wrap.
        flap_index_ = std::min(flap_index_ + 1, n - 1);
        flaps_ = flap_positions_[flap_index_];
    } else {
        flaps_ = std::min(flaps_ + flaps_step_, flaps_max_);
    }
}

void VskAircraftControls::retractFlaps() {
    if (has_flap_table_) {
        int const n = usableDetents();
        if (n <= 0) return;
        // The lower bound holds the first detent; the upper one also brings back an index that
        // lies past the usable detents.
        flap_index_ = std::clamp(flap_index_ - 1, 0, n - 1);
        flaps_ = flap_positions_[flap_index_];
    } else {
        flaps_ = std::max(flaps_ - flaps_step_, flaps_min_);
    }
}

void VskAircraftControls::setAirbrakes(double value) {
    airbrakes_ = value;
    // The last fifth of the airbrake travel works the wheel brake: 0.8 gives 0, 0.9 gives 0.5 and
    // 1.0 gives 1. While coupled, each call overwrites wheel_brake_, so moving the lever below 0.8
    // releases a brake set by other means.
    if (wheelbrakes_on_airbrakes_) wheel_brake_ = value < 0.8 ? 0.0 : std::min(1.0, (value - 0.8) * 5.0);
}

void VskAircraftControls::dump() const {
    std::cerr << "\n"
              << "VskAircraftControls:\n"
              << "====================\n"
              << "ailerons_step.......: " << ailerons_step_ << "\n"
              << "elevator_step.......: " << elevator_step_ << "\n"
              << "elevator_trim_step..: " << elevator_trim_step_ << "\n"
              << "pedals_step.........: " << pedals_step_ << "\n"
              << "flaps_step..........: " << flaps_step_ << "\n"
              << "airbrakes_step......: " << airbrakes_step_ << "\n"
              << "wheelbrakes_step....: " << wheel_brake_step_ << "\n"
              << "throttle_step.......: " << throttle_step_ << "\n"
              << "wheelbrakes coupled with airbrakes:" << (wheelbrakes_on_airbrakes_ ? 1 : 0) << "\n";
    // One block per flaps_deflections line, in file order.
    for (std::size_t k = 0; k < flap_deflections_.size(); ++k) {
        std::cerr << "Flap deflection " << k << ": \n";
        for (double d : flap_deflections_[k])
            std::cerr << " " << d;
        std::cerr << "\n";
    }
    std::cerr << "Flap positions:\n";
    // Shows generated positions as well as those read from the file.
    for (double p : flap_positions_)
        std::cerr << " " << p;
    std::cerr << "\n\n";
}
