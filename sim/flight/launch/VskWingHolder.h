#pragma once
// The person at the wing tip while a glider stands for its launch: below
// 3 m/s a PID roll moment keeps the wings level. The moment is taken back
// as soon as the glider is faster, and when the launch ends, so it never
// acts on the glider in flight.

#include "control/VskPIDControl.h"

class VskAircraft;

class VskWingHolder {
public:
    static constexpr double let_go_speed = 3.0;  // m/s

    VskWingHolder();

    void update(double dt, VskAircraft& glider);
    // Lets go of the wing; nothing when not holding it.
    void release(VskAircraft& glider);

    VskPIDControl pid_;
    double roll_output_ = 0.0;
    bool holding_ = false;
};
