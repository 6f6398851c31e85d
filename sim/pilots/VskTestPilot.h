#pragma once
// Measures the speed polar of the aircraft it flies: holds each speed of
// its list in straight, level flight until it is steady, reads the sink
// rate from the total-energy vario, and writes the polar (speed against
// sink) and the glide ratio (speed against L/D) when the list is done.

#include <vector>

#include "VskAutoPilot.h"
#include "control/VskFilter.h"

class VskTestPilot : public VskAutoPilot {
public:
    static constexpr int ring_size = 20;
    static constexpr double sample_interval = 0.5;  // s
    static constexpr double steady_error = 0.03;    // (m/s)^2
    // A ring slot that holds no sample of the present speed yet.
    static constexpr double unsteady = 1e30;

    VskTestPilot();
    ~VskTestPilot() override;

    // False when the file cannot be read, the base settings fail or it
    // names no usable test speed.
    bool initialize(char const* file) override;
    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override;
    // Writes both files; true when both were written.
    bool savePolar();

    // Own step filter of the test speed, in front of the base's slew of the
    // speed target; it hides the base's speed_filter_.
    VskFilter speed_filter_;
    std::vector<double> speeds_;  // m/s
    std::vector<double> sinks_;   // m/s, negative when sinking
    double speed_errors_[ring_size];
    double sample_timer_ = 0.0;
    bool polar_done_ = false;
    char polar_file_[256] = "";
    char ld_file_[256] = "";
    int speed_index_ = 0;
    int error_index_ = 0;

private:
    void markUnsteady();
    void measure(double dt, VskAircraft& aircraft);
};
