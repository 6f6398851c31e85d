// Frame times for the benchmarks: with VT_FRAME_TIMES naming a file, one
// line per drawn frame, "<end, epoch seconds> <ms since the frame before>
// <flying|paused> <main thread's CPU ms> <whole process's CPU ms> <aircraft
// in the flight>", so a run's percentiles can be taken over any stretch of
// it. The CPU times tell the frame's own work from waiting for cores on a
// busy machine; the count marks the frames right after a peer came.

#include <cstdlib>
#include <ctime>

#include "KbxLogger.h"
#include "flight/VskFlightModule.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

void VskFlightModule::recordFrameTime(double now) {
    if (!frame_times_checked_) {
        frame_times_checked_ = true;
        char const* path = std::getenv("VT_FRAME_TIMES");
        if (path && *path) {
            frame_times_ = std::fopen(path, "w");
            if (!frame_times_) Kbx::log.logPrintf(Kbx::LOG_WARNING, "Frame times: cannot write %s", path);
        }
        last_frame_end_ = now;
        last_thread_cpu_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        last_process_cpu_ = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        return;
    }
    if (!frame_times_) return;
    double const thread_cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process_cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::fprintf(frame_times_, "%.4f %.3f %s %.3f %.3f %zu\n", now, (now - last_frame_end_) * 1000.0,
                 paused_ ? "paused" : "flying", (thread_cpu - last_thread_cpu_) * 1000.0,
                 (process_cpu - last_process_cpu_) * 1000.0, aircraft_list_.size());
    last_frame_end_ = now;
    last_thread_cpu_ = thread_cpu;
    last_process_cpu_ = process_cpu;
}
