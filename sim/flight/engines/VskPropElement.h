#pragma once
// One radial strip of a propeller blade for blade-element momentum theory.
// It keeps its axial and swirl induction factors between steps, so each step
// starts from the last step's solution. The axial factor a is taken relative
// to the momentum speed U = max(|V|, 5 m/s): the induced velocity is U a, so
// a standing propeller draws air through its disk like a moving one.

class VskPropElement {
public:
    // Relaxation passes per step at most; a step also ends once neither
    // factor moved by more than pass_tolerance in a pass.
    static constexpr int max_passes = 10;
    static constexpr double pass_tolerance = 0.01;

    VskPropElement();

    // dt (unused), axial inflow V (m/s, positive from ahead), angular speed
    // omega (rad/s), air density rho (kg/m3), extra pitch dtheta (rad).
    void timeStep(double dt, double v, double omega, double rho, double dtheta);
    // Forgets the induction and the last results.
    void reset();

    double axial_induction_;
    double swirl_induction_;
    double width_;       // m
    double radius_;      // m, of the element's centre
    double tip_radius_;  // m
    double hub_radius_;  // m
    double chord_;       // m
    double pitch_angle_;  // rad
    double thrust_per_length_;  // N/m
    double torque_per_length_;  // N m/m
    double cd0_;
    int blades_;
    double thrust_;  // N
    double torque_;  // N m
    int passes_ = 0;  // passes of the last step
};
