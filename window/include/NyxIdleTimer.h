#pragma once
// The schedule of the event loop's idle timer: it fires at once, then every
// period on a fixed grid, so a late wake-up shortens the next wait instead
// of slowing the rate, and ticks missed while a busy machine let the loop
// wait are fired at once. A loop that falls further behind (a long load)
// starts the grid again from its present time rather than owing the missed
// ticks.

#include <chrono>

class NyxIdleTimer {
public:
    using Clock = std::chrono::steady_clock;
    // Periods the loop may fall behind and still catch up.
    static constexpr int max_behind = 50;

    NyxIdleTimer(Clock::duration period, Clock::time_point start) : period_(period), next_(start) {}

    bool due(Clock::time_point now) const { return now >= next_; }
    // Records a firing at now and schedules the next one.
    void fired(Clock::time_point now) {
        next_ += period_;
        if (now - next_ > max_behind * period_) next_ = now + period_;
    }
    Clock::time_point next() const { return next_; }
    Clock::duration period() const { return period_; }

private:
    Clock::duration period_;
    Clock::time_point next_;
};
