#pragma once
// Moves an output toward a target like a mass with limited speed and
// acceleration (instrument needles, autopilot set values). With wrap_angle_
// set, output and target are angles compared on the circle.

class VskInertiaFilter {
public:
    VskInertiaFilter() = default;

    // Output x at rest.
    void reset(double x);
    // One step toward target over dt seconds; returns the new output.
    double eval(double target, double dt);

    double max_accel_ = 9.81;  // output units per s^2
    double velocity_ = 0.0;
    double position_ = 0.0;    // output
    double max_speed_ = 1.0;   // output units per s
    bool wrap_angle_ = false;
    bool use_degrees_ = false;  // with wrap_angle_: half turn is 180, else pi
    bool debug_ = false;        // each step's values to standard error
};
