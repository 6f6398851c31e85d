#pragma once
// Fixed-geometry propeller by blade-element momentum theory: a handful of
// radial elements from hub to tip, summed into thrust and torque and the
// non-dimensional coefficients and efficiency.

#include <vector>

#include "engines/VskPropElement.h"

class VskPropeller {
public:
    VskPropeller() = default;
    ~VskPropeller();

    // count elements between a quarter of the radius and the tip; the
    // geometric pitch p (m per turn) sets each element's angle
    // atan(p / (2 pi r)). Appends to the list.
    void initialize(int count, double pitch, double diameter, double chord, double cd0, int blades);
    // dt, axial inflow V (m/s), angular speed omega (rad/s), density rho
    // (kg/m3), extra pitch dtheta (rad).
    void timeStep(double dt, double v, double omega, double rho, double dtheta);
    // Forgets every element's induction.
    void reset();

    double diameter_ = 2.0;  // m
    double thrust_ = 0.0;    // N
    double torque_ = 0.0;    // N m
    double efficiency_ = 0.0;
    double advance_ratio_ = 0.0;
    double thrust_coefficient_ = 0.0;
    double torque_coefficient_ = 0.0;
    int blades_ = 2;
    std::vector<VskPropElement> elements_;  // hub to tip
};
