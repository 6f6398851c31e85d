#pragma once
// Circling flight of a whole aircraft, as a pilot flies it in a thermal: a
// bank and airspeed hold on the stick with the rudder keeping the turn
// coordinated, and a record of the climb and of the circle flown.

#include <functional>

class VskAircraft;
class VskFlightContext;

namespace vttest {

// Holds a bank angle with the ailerons (proportional, integral and roll-rate
// terms), an equivalent airspeed with the elevator (the same on the speed
// error, plus its rate of change, damped by the pitch rate beyond that of
// the turn) and the sideslip near zero with the rudder. The bank asked for is
// approached at a steady roll rate, and the integrals start from the controls
// as they are, so a trimmed aircraft rolls in smoothly. Below the slowest
// speed the elevator can hold at that bank it stays at full deflection and
// the aircraft flies faster than asked.
class BankSpeedHold {
public:
    // bank in radians, positive to the right (a right-hand circle); eas in m/s.
    BankSpeedHold(double bank, double eas) : bank_(bank), eas_(eas) {}

    // Sets the ailerons, elevator and rudder for the next step of dt seconds.
    void apply(VskAircraft& aircraft, VskFlightContext const& context, double dt);

    double bank() const { return bank_; }
    double eas() const { return eas_; }
    // A new airspeed to hold from the next step on, e.g. a slow deceleration.
    void setEas(double eas) { eas_ = eas; }

    // Gains on controls of -1..1: per radian of bank error, per second of
    // its integral and per rad/s of roll rate; per m/s of airspeed error, its
    // integral and per rad/s of pitch rate; per radian of sideslip and its
    // integral.
    double bank_gain = 2.0;
    double bank_integral = 0.5;
    double roll_damping = 0.5;
    double speed_gain = 0.2;
    double speed_integral = 0.05;
    double pitch_damping = 1.0;
    double speed_rate_gain = 0.5;  // per m/s2 of airspeed change
    double roll_in_rate = 0.2;     // rad/s at which the bank asked for is approached
    double slip_gain = 2.0;
    double slip_integral = 0.5;

private:
    double bank_;
    double eas_;
    bool started_ = false;
    double target_bank_ = 0.0;
    double last_eas_ = 0.0;
    double aileron_base_ = 0.0;
    double elevator_base_ = 0.0;
    double rudder_base_ = 0.0;
};

struct CircleRecord {
    double seconds = 0.0;
    double climb = 0.0;      // m/s, height gained per second (negative when sinking)
    double mean_eas = 0.0;   // m/s
    double mean_tas = 0.0;   // m/s
    double mean_alt = 0.0;   // m
    double mean_updraft = 0.0;  // m/s, vertical air velocity met, up positive
    double mean_bank = 0.0;  // rad
    double max_bank_error = 0.0;  // rad
    double max_eas_error = 0.0;   // m/s
    // The circle over the ground: mean centre of curvature of the track
    // (degrees) and mean radius (m), from the velocity and its turning.
    double centre_lat = 0.0;
    double centre_lon = 0.0;
    double radius = 0.0;
    double max_radius_error = 0.0;  // m, largest distance of the track from that circle
};

// Flies the aircraft for the given time in fixed 1/50 s steps under the
// hold, calling each_step (when given) before every step with its length,
// e.g. to run the weather clock.
CircleRecord flyCircles(VskAircraft& aircraft, VskFlightContext const& context, BankSpeedHold& hold,
                        double seconds, std::function<void(double)> const& each_step = {});

// Centre of curvature of the track now (degrees); false in straight flight.
bool turnCentre(VskAircraft const& aircraft, double& lat, double& lon);

}  // namespace vttest
