/*
 * Turns readings of a monotonic clock into simulated time. interval() measures from last_epoch_
 * through elapsed(), moves that point and adds the scaled result to time_of_day_, which timeStr()
 * prints. Vsk::sim_time is a separate millisecond count that interval() does not touch: it moves
 * only when a frame's seconds are passed to advanceSimTime(), or when syncSimTime() or
 * setSimTime() overwrites it.
 */
#include "VskClock.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "VskSimClock.h"

VskClock::VskClock() { reset(); }

VskClock::VskClock(int h, int m, int s) {
    setTime(h, m, s);
    reset();
}

void VskClock::setTime(int h, int m, int s) {
    time_of_day_ = static_cast<double>(static_cast<long long>(h) * 3600 + static_cast<long long>(m) * 60 + s);
}

double VskClock::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool VskClock::reset() { return reset(now()); }

bool VskClock::reset(double now) {
    last_epoch_ = now;
    return true;
}

double VskClock::interval() { return interval(now()); }

double VskClock::interval(double now) {
    double const dt = elapsed(now);
    last_epoch_ = now;
    time_of_day_ += dt;
    return dt;
}

double VskClock::elapsed() const { return elapsed(now()); }

double VskClock::elapsed(double now) const {
    // The factor applies to the whole span since last_epoch_, so a change of time_scale also
    // rescales time that has already passed since then.
    double const dt = (now - last_epoch_) * Vsk::time_scale;
    return dt > 0.0 ? dt : 0.0;
}

char* VskClock::timeStr(char* buf) const {
    // Whole seconds, folded into one day first so that any double gives a
    // valid time (also before midnight and far beyond the int range).
    double const day = 86400.0;
    double t = std::fmod(std::trunc(time_of_day_), day);
    // fmod keeps the sign: -1 becomes -1 + 86400 = 86399, printed as 23:59:59. A NaN fails the
    // comparison as well and prints 00:00:00.
    if (!(t >= 0.0)) t = std::isfinite(t) ? t + day : 0.0;
    unsigned const s = static_cast<unsigned>(t);
    std::snprintf(buf, 9, "%02u:%02u:%02u", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return buf;
}

void VskClock::advanceSimTime(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    double const ms = seconds * 1000.0 + sim_time_carry_;
    // Two frames of 0.0165 s: 16.5 ms adds 16 and carries 0.5, then 17.0 adds 17, together the
    // full 33 ms.
    double const whole = std::floor(ms);
    sim_time_carry_ = ms - whole;
    // A frame of more than 49 days would not fit; wrap as the counter does.
    Vsk::sim_time += static_cast<std::uint32_t>(std::fmod(whole, 4294967296.0));
}

void VskClock::syncSimTime() {
    double const s = std::trunc(time_of_day_);
    setSimTime(s > 0.0 && s < 4294967.0 ? static_cast<std::uint32_t>(s) * 1000u : 0u);
}

void VskClock::setSimTime(std::uint32_t ms) {
    Vsk::sim_time = ms;
    sim_time_carry_ = 0.0;
}
