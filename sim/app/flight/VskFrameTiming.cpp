/*
 * Times frames in two independent ways: a text line per frame in a file, and stamps per pass that
 * VskFramePasses gathers for a report in the log. frameStart() comes first, as its first call
 * reads the settings and opens the file. Stamps follow during the frame, and frameEnd() closes it
 * for both.
 */
#include "flight/VskFrameTiming.h"

#include <GL/gl.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "KbxLogger.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

VskFrameTiming::~VskFrameTiming() {
    // Only the file is closed here; passes not yet reported are lost, so reportPasses() has to be
    // called earlier.
    if (times_) std::fclose(times_);
}

void VskFrameTiming::frameStart() {
    if (!checked_) {
        checked_ = true;
        char const* path = std::getenv("VT_FRAME_TIMES");
        if (path && *path) {
            times_ = std::fopen(path, "w");
            if (!times_) Kbx::log.logPrintf(Kbx::LOG_WARNING, "Frame times: cannot write %s", path);
        }
        char const* passes = std::getenv("VT_FRAME_PASSES");
        if (passes && *passes && std::string(passes) != "0") setPasses(true);
    }
    if (passes_on_) passes_.begin(VskFramePasses::now());
}

void VskFrameTiming::stamp(int pass) {
    // GL commands are queued, so without this wait their cost would land in a later pass.
    glFinish();
    passes_.mark(pass, VskFramePasses::now());
}

void VskFrameTiming::frameEnd(double now, bool paused, std::size_t aircraft) {
    // Comes before the early returns, so the first frame counts among the passes although it gets
    // no line in the file.
    if (passes_on_) passes_.end();
    // The first frame only sets the clocks going.
    if (!times_started_) {
        times_started_ = true;
        last_end_ = now;
        last_thread_cpu_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        last_process_cpu_ = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        return;
    }
    if (!times_) return;
    double const thread_cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process_cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::fprintf(times_, "%.4f %.3f %s %.3f %.3f %zu\n", now, (now - last_end_) * 1000.0, paused ? "paused" : "flying",
                 (thread_cpu - last_thread_cpu_) * 1000.0, (process_cpu - last_process_cpu_) * 1000.0, aircraft);
    last_end_ = now;
    last_thread_cpu_ = thread_cpu;
    last_process_cpu_ = process_cpu;
}

void VskFrameTiming::setPasses(bool on) {
    if (on == passes_on_) return;
    if (on) {
        passes_.clear();
        Kbx::log.logPuts(Kbx::LOG_INFO, "Frame passes: timing on");
    } else {
        // Runs while passes_on_ is still true, so that stopping before any frame was kept still
        // logs a line.
        reportPasses();
    }
    passes_on_ = on;
}

void VskFrameTiming::reportPasses() {
    if (!passes_on_ && passes_.frames() == 0) return;
    if (passes_.frames() == 0) {
        Kbx::log.logPuts(Kbx::LOG_INFO, "Frame passes: no frame timed");
    } else {
        for (std::string const& line : passes_.report()) Kbx::log.logPuts(Kbx::LOG_INFO, line.c_str());
    }
    // Reported once: a later cleanup finds nothing left.
    passes_.clear();
    passes_on_ = false;
}
