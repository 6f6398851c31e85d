#pragma once
// Small helpers that many benchmarks share: the demo data of the source
// tree, the processor time of the calling thread, percentiles of timings,
// and standard error kept out of the figures.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace benchsupport {

// Data directory of the source tree.
inline std::string demoData() { return VT_SOURCE_DIR "/data"; }

// Processor time of this thread in microseconds: steadier than the wall
// clock on a shared machine, where a worst step would otherwise be the
// longest time the thread was descheduled.
inline double threadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

// The p-th fraction of the timings by nearest rank: the smallest value
// that at least p of them do not exceed (1 the largest); 0 without any.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // (Less a hair, so that 0.99 x 100 is rank 99, not 100.)
    double const rank = std::ceil(p * static_cast<double>(v.size()) - 1e-9);
    std::size_t const i = rank < 1.0 ? 0 : std::min(v.size(), static_cast<std::size_t>(rank)) - 1;
    return v[i];
}

// Sends standard error (readers' listings, pilots' reports, refusals) to
// /dev/null for its lifetime, flushing what was written before and within.
// Not captured to a file: over a long run that file would only grow.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        int const null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(QuietStderr const&) = delete;
    QuietStderr& operator=(QuietStderr const&) = delete;

private:
    int saved_ = -1;
};

}  // namespace benchsupport
