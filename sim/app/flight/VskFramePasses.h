#pragma once
// A frame's time split into its passes, kept for every timed frame so that
// the median and the 99th percentile of each pass can be told at the end.
// The time between two stamps goes to the pass the second one names; the
// time from one frame's end to the next one's start goes to "events", so
// the passes of a frame add up to the time between two frame ends.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

class VskFramePasses {
public:
    enum Pass {
        EVENTS,       // the event loop between two frames
        UPDATE,       // clock, physics, outputs, sound, remote control
        PRE_RENDER,   // view step, culling, terrain refinement, impostors
        SKY,
        TERRAIN,
        AIRCRAFT,
        CLOUDS,
        OTHER_SCENE,  // task markers, tracks, labels, lens flare
        COCKPIT,      // instrument screens and the cockpit pass
        OVERLAYS,     // dock, HUD, windows, vision effects
        OUTPUTS,      // web image, screenshot, movie frame
        SWAP,
        REFLECTIONS,  // the canopy reflection's texture after the swap
        NUM_PASSES
    };
    static char const* name(int pass);

    // Stamps in seconds of a steady clock.
    static double now();
    // Opens a frame at t; the time since the last frame ended is its
    // EVENTS share. A frame still open is dropped.
    void begin(double t);
    // Gives the time since the last stamp to the pass; opens the frame at
    // t when none is open.
    void mark(int pass, double t);
    // Closes the frame and keeps it; false when none was open.
    bool end();
    // Forgets the frames and the last frame's end.
    void clear();

    std::size_t frames() const { return frames_.size(); }
    bool open() const { return open_; }

    struct Summary {
        double median_ms = 0.0;
        double p99_ms = 0.0;
    };
    Summary summary(int pass) const;
    // The same for the whole frame (the sum of its passes).
    Summary total() const;
    // The report's lines: a header, then one line per pass.
    std::vector<std::string> report() const;

private:
    using Frame = std::array<double, NUM_PASSES>;
    std::vector<Frame> frames_;
    Frame current_{};
    bool open_ = false;
    double last_ = 0.0;
    double last_end_ = -1.0;
};

namespace Vsk {
// The p-th percentile (0 < p <= 100) by nearest rank: the smallest value
// with at least p % of the values at or below it. 0 for no values. The
// values are reordered.
double percentile(std::vector<double>& values, double p);
}  // namespace Vsk
