#pragma once
// First-order low-pass filter (lag) with time constant tau_.

class VskFilter {
public:
    VskFilter() = default;

    // One implicit step toward x over dt seconds; returns the new output.
    // A time constant of 0 or below passes x through; a step of 0 or below
    // leaves the output as it is.
    double eval(double x, double dt);

    double value_ = 0.0;  // output
    double tau_ = 1.0;    // time constant, seconds
};
