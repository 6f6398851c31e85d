#pragma once
// First-order low-pass filter (lag) with time constant tau_.

class VskFilter {
public:
    VskFilter() = default;

    // One implicit step toward x over dt seconds; returns the new output.
    // A time constant of 0 or below passes x through; a step of 0 or below
    // leaves the output as it is. Inline: each aircraft runs a score of them
    // in every step.
    double eval(double x, double dt) {
        if (!(tau_ > 0.0)) {
            value_ = x;
            return value_;
        }
        if (!(dt > 0.0)) return value_;
        double const k = dt / tau_;
        value_ = value_ / (1.0 + k) + k * x / (1.0 + k);
        return value_;
    }

    double value_ = 0.0;  // output
    double tau_ = 1.0;    // time constant, seconds
};
