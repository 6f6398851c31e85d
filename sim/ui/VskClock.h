#pragma once
// The flight's time base: the time between two frames, scaled by the
// simulation speed factor Vsk::time_scale, and a simulated time of day that
// advances by the same amount. It also carries each frame's simulated time
// into Vsk::sim_time.
//
// Intervals are measured on a monotonic clock, so a change of the system
// time never makes a frame negative or hours long. Each measuring operation
// has a variant that takes "now" (seconds on that clock) for tests.

#include <cstdint>

class VskClock {
public:
    // Time of day 00:00:00.
    VskClock();
    VskClock(int h, int m, int s);

    // time_of_day_ = h*3600 + m*60 + s, not wrapped at a day; the measuring
    // point is not touched.
    void setTime(int h, int m, int s);

    // Restarts the interval measurement from now. True.
    bool reset();
    bool reset(double now);
    // Seconds since the last reset or interval times Vsk::time_scale, never
    // negative; the measuring point moves to now and the time of day
    // advances by the result.
    double interval();
    double interval(double now);
    // The same without changing anything.
    double elapsed() const;
    double elapsed(double now) const;

    // "hh:mm:ss" of the time of day, the hour taken modulo 24, into buf,
    // which holds at least 9 characters; returns buf.
    char* timeStr(char* buf) const;

    // Vsk::sim_time (milliseconds of the simulated day) grows by a frame's
    // simulated seconds; the part below a millisecond is carried into the
    // next call, so many short frames add up to their whole time. Negative
    // or non-finite seconds add nothing.
    void advanceSimTime(double seconds);
    // Vsk::sim_time = the time of day in whole seconds, in milliseconds; the
    // carried part is dropped.
    void syncSimTime();
    // Vsk::sim_time = ms; the carried part is dropped.
    void setSimTime(std::uint32_t ms);

    // Seconds on the clock the intervals are measured with.
    static double now();

    double time_of_day_ = 0.0;     // simulated seconds since midnight
    double last_epoch_ = 0.0;      // now() at the last reset or interval
    double sim_time_carry_ = 0.0;  // milliseconds not yet added to Vsk::sim_time
};
