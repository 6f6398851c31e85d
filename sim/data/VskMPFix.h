#pragma once
// One network state of an aircraft: what a multiplayer update carries,
// decoded. Velocity and acceleration are north-east-down, the rates and
// angular accelerations are body rates. The peer aircraft, the protocol and
// the server share it.

#include <cstdint>

struct VskMPFix {
    double time_ = -999.0;  // seconds of the day, the flight's shared clock
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    double altitude_ = 0.0;
    double roll_ = 0.0;  // rad
    double pitch_ = 0.0;
    double heading_ = 0.0;
    double v_north_ = 0.0;  // m/s
    double v_east_ = 0.0;
    double v_down_ = 0.0;
    double rate_p_ = 0.0;  // rad/s, body axes
    double rate_q_ = 0.0;
    double rate_r_ = 0.0;
    double acc_north_ = 0.0;  // m/s2
    double acc_east_ = 0.0;
    double acc_down_ = 0.0;
    double acc_p_ = 0.0;  // rad/s2
    double acc_q_ = 0.0;
    double acc_r_ = 0.0;
    float ailerons_ = 0.0f;
    float elevator_ = 0.0f;  // elevator plus trim
    float rudder_ = 0.0f;
    float flaps_ = 0.0f;
    float throttle_ = 0.0f;
    float airbrakes_ = 0.0f;
    float extra_control_ = 0.0f;  // sent, not used by the peer aircraft
    std::uint8_t gear_down_ = 0;
    std::uint8_t water_open_ = 0;
    std::uint8_t canopy_open_ = 0;
    std::uint8_t hooked_ = 0;
    std::uint8_t thermal_visuals_ = 0;
    std::uint8_t engine_on_ = 0;  // kept by the server, not shown by peers
};
