#pragma once
// The flight's data outputs: NMEA sentences on a serial port, opened at the
// simulator's start-up, and UDP telemetry, opened with the flight module;
// both written from the frame update at the rates of the options.

#include "VskNMEA.h"
#include "VskOutputRate.h"
#include "VskOutputUDP.h"

class VskAircraft;
class VskAtmosphere;
class VskOptions;

class VskFlightOutputs {
public:
    // Seconds per NMEA interval; the first sets come half and 0.3 of it
    // after the start.
    static constexpr double nmea_interval = 1.0;

    // Start-up: opens the serial port when either NMEA output is on. When it
    // cannot, both are turned off in the options for the run, with a log
    // line; the start-up goes on.
    void openNMEA(VskOptions& options);
    // Flight-module set-up: the UDP output when it is on. False, with a log
    // line, when it cannot be opened: the flight does not start.
    bool openUDP(VskOptions const& options);

    // One frame of real_dt unscaled seconds: the outputs that are due, of
    // the aircraft (nothing without one) at the clock's time of day.
    void frame(double real_dt, double time_of_day, VskAircraft const* aircraft, VskAtmosphere const& atmosphere,
               VskOptions const& options);

    VskNMEA nmea_;
    VskOutputUDP udp_output_;
    VskOutputRate nmea_elapsed_{0.5 * nmea_interval};
    VskOutputRate nmea_special_elapsed_{0.7 * nmea_interval};
    VskOutputRate udp_elapsed_{0.0};
    // The radio's channel for the telemetry's frequency (118 MHz + n / 40).
    int radio_channel_ = 0;
};
