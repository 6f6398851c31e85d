// Frame times for the benchmarks: with VT_FRAME_TIMES naming a file, one
// line per drawn frame, "<end, epoch seconds> <ms since the frame before>
// <flying|paused>", so a run's percentiles can be taken over any stretch
// of it.

#include <cstdlib>

#include "KbxLogger.h"
#include "flight/VskFlightModule.h"

void VskFlightModule::recordFrameTime(double now) {
    if (!frame_times_checked_) {
        frame_times_checked_ = true;
        char const* path = std::getenv("VT_FRAME_TIMES");
        if (path && *path) {
            frame_times_ = std::fopen(path, "w");
            if (!frame_times_) Kbx::log.logPrintf(Kbx::LOG_WARNING, "Frame times: cannot write %s", path);
        }
        last_frame_end_ = now;
        return;
    }
    if (!frame_times_) return;
    std::fprintf(frame_times_, "%.4f %.3f %s\n", now, (now - last_frame_end_) * 1000.0, paused_ ? "paused" : "flying");
    last_frame_end_ = now;
}
