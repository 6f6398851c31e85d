/*
 * Collects each frame's time as an array of shares and turns the stored frames into medians and
 * 99th percentiles on demand. begin() zeroes the shares, mark() charges the time since last_ to a
 * pass and moves last_ on, and end() stores the array. The last stamp then serves as the point
 * from which the next begin() counts its events share. Storage grows by one array per frame until
 * clear().
 */
#include "flight/VskFramePasses.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Vsk {

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0.0;
    double const rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    // Ranks count from 1, indices from 0: for five values p 50 gives ceil(2.5) = 3, index 2, and p
    // 99 gives ceil(4.95) = 5, index 4. The clamp keeps the index inside the list.
    std::size_t const k = std::clamp<std::size_t>(rank < 1.0 ? 1 : static_cast<std::size_t>(rank), 1, values.size()) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

}  // namespace Vsk

char const* VskFramePasses::name(int pass) {
    static char const* const names[NUM_PASSES] = {"events", "update", "pre-render", "sky", "terrain",
                                                  "aircraft", "clouds", "other scene", "cockpit",
                                                  "HUD and windows", "outputs", "swap", "reflections"};
    return pass >= 0 && pass < NUM_PASSES ? names[pass] : "?";
}

double VskFramePasses::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void VskFramePasses::begin(double t) {
    current_.fill(0.0);
    open_ = true;
    // last_end_ is negative until a frame has ended, so the first frame gets no events share.
    if (last_end_ >= 0.0 && t > last_end_) current_[EVENTS] = t - last_end_;
    last_ = t;
}

void VskFramePasses::mark(int pass, double t) {
    if (pass < 0 || pass >= NUM_PASSES) return;
    if (!open_) begin(t);
    // A clock that stepped back gives nothing rather than a negative share.
    if (t > last_) current_[pass] += t - last_;
    // Never moves back, or time already charged would be counted again once the clock catches up.
    last_ = std::max(last_, t);
}

bool VskFramePasses::end() {
    if (!open_) return false;
    frames_.push_back(current_);
    open_ = false;
    last_end_ = last_;
    return true;
}

void VskFramePasses::clear() {
    frames_.clear();
    open_ = false;
    last_end_ = -1.0;
}

VskFramePasses::Summary VskFramePasses::summary(int pass) const {
    if (pass < 0 || pass >= NUM_PASSES) return {};
    std::vector<double> v;
    v.reserve(frames_.size());
    for (Frame const& f : frames_) v.push_back(f[pass] * 1000.0);
    Summary s;
    // Both calls can share v, since reordering the values does not change their ranks.
    s.median_ms = Vsk::percentile(v, 50.0);
    s.p99_ms = Vsk::percentile(v, 99.0);
    return s;
}

VskFramePasses::Summary VskFramePasses::total() const {
    std::vector<double> v;
    v.reserve(frames_.size());
    for (Frame const& f : frames_) {
        // Summed per frame before ranking: the passes may peak in different frames, so adding
        // their percentiles would not give the frame's.
        double sum = 0.0;
        for (double x : f) sum += x;
        v.push_back(sum * 1000.0);
    }
    Summary s;
    s.median_ms = Vsk::percentile(v, 50.0);
    s.p99_ms = Vsk::percentile(v, 99.0);
    return s;
}

std::vector<std::string> VskFramePasses::report() const {
    std::vector<std::string> lines;
    char buf[160];
    Summary const t = total();
    std::snprintf(buf, sizeof buf, "Frame passes over %zu frames (ms, median/p99): frame %.2f/%.2f", frames_.size(),
                  t.median_ms, t.p99_ms);
    lines.emplace_back(buf);
    for (int p = 0; p < NUM_PASSES; ++p) {
        Summary const s = summary(p);
        std::snprintf(buf, sizeof buf, "Frame pass %s: %.2f/%.2f", name(p), s.median_ms, s.p99_ms);
        lines.emplace_back(buf);
    }
    return lines;
}
