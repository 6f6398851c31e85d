#pragma once
// A flight's frame timing for the benchmarks, off unless asked for; both
// settings are read from the environment at the first frame.
// - VT_FRAME_TIMES names a file that gets a line per drawn frame, "<end,
//   epoch seconds> <ms since the frame before> <flying|paused> <main
//   thread's CPU ms> <whole process's CPU ms> <aircraft in the flight>", so
//   a run's percentiles can be taken over any stretch of it. The CPU times
//   tell the frame's own work from waiting for cores on a busy machine; the
//   count marks the frames right after a peer came.
// - VT_FRAME_PASSES (or the remote word "PASSES 1") times the frame by
//   pass; every stamp then waits for the GL to finish, so normal frames
//   pay nothing but a flag test per pass. The median and p99 of each pass
//   go to the log when timing stops or the flight ends.

#include <cstddef>
#include <cstdio>

#include "flight/VskFramePasses.h"

class VskFrameTiming {
public:
    VskFrameTiming() = default;
    ~VskFrameTiming();
    VskFrameTiming(VskFrameTiming const&) = delete;
    VskFrameTiming& operator=(VskFrameTiming const&) = delete;

    void frameStart();
    // The pass ends here (a glFinish and a stamp while passes are timed).
    void mark(int pass) {
        if (passes_on_) stamp(pass);
    }
    // After the swap: closes the timed frame and writes the frame's line;
    // now in epoch seconds.
    void frameEnd(double now, bool paused, std::size_t aircraft);

    bool passesOn() const { return passes_on_; }
    // Switching off logs the passes timed so far.
    void setPasses(bool on);
    // Logs the passes' median and p99 of the frames timed so far, once.
    void reportPasses();
    VskFramePasses const& passes() const { return passes_; }

private:
    void stamp(int pass);

    bool checked_ = false;
    VskFramePasses passes_;
    bool passes_on_ = false;
    std::FILE* times_ = nullptr;
    bool times_started_ = false;
    double last_end_ = 0.0;
    double last_thread_cpu_ = 0.0, last_process_cpu_ = 0.0;  // s, at the last frame's end
};
