#pragma once
// Scripted research runs: straight flight at a set speed and flap setting,
// optionally circling the research thermal on a set radius, with a
// tab-separated log of state, energy and controls (and each panel's angle
// of attack for a panel model) every few steps. The run may speed up
// simulated time and end the program after a set time.

#include <cstdio>

#include "VskAutoPilot.h"

class VskResearchPilot : public VskAutoPilot {
public:
    VskResearchPilot();
    ~VskResearchPilot() override;

    bool initialize(char const* file) override;
    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override;
    // Switches the holds of the run on or off (keyboard command).
    void setUseAutopilots(bool on);
    // Writes the header (once) and one line; false when the log cannot be
    // written (reported once).
    bool writeLogEntry(double dt, VskAircraft& aircraft, VskFlightContext const& context);

    bool use_autopilots_ = true;
    bool circle_in_thermal_ = false;
    bool fixed_stick_in_thermal_ = false;
    bool on_circle_ = false;
    double circle_radius_ = 100.0;  // m
    double flap_setting_ = 0.0;
    double research_speed_ = 25.0;  // m/s
    std::FILE* log_file_ = nullptr;
    char log_name_[256] = "";
    bool log_failed_ = false;
    bool first_step_ = true;
    double start_lat_ = 0.0;
    double start_lon_ = 0.0;
    double start_alt_ = 0.0;
    double start_energy_ = 0.0;  // J
    double run_time_ = 0.0;      // s
    double end_time_ = -1.0;     // s; not positive: no end
    int time_scale_multiplier_ = 1;
    int log_interval_ = 50;  // steps
    int log_countdown_ = 0;
    bool write_header_ = true;

private:
    void firstStep(VskAircraft& aircraft, VskFlightContext const& context);
    void circleThermal(double dt, VskAircraft& aircraft, VskFlightContext const& context);
};
