#pragma once
// A part's share of a frame measured by alternation: each iteration draws
// one frame without the part and one with it, so both see the same machine
// at the same moment. Two runs of their own, one after the other, differ on
// a shared host by more than a small overlay costs.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

namespace vtbench {

// The two frames of each iteration, one without the measured part and one
// with it: their mean real times as base_ms and <name>_ms, and the part's
// share as <name>_extra_ms.
struct FramePairs {
    double base_s = 0, with_s = 0;
    long frames = 0;

    void add(double base, double with) {
        base_s += base;
        with_s += with;
        ++frames;
    }
    void report(benchmark::State& state, std::string const& name) const {
        if (frames == 0) return;
        state.counters["base_ms"] = 1000 * base_s / frames;
        state.counters[name + "_ms"] = 1000 * with_s / frames;
        state.counters[name + "_extra_ms"] = 1000 * (with_s - base_s) / frames;
    }
};

// Real time of one call in seconds.
template <class F>
double timed(F&& f) {
    auto const start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Alternates frame(false) and frame(true) after a few warm-up pairs (glyph
// pages, shaders, fades under way); the iteration's time is the frame with
// the part (the benchmark needs UseManualTime()).
template <class Frame>
void runPairs(benchmark::State& state, std::string const& name, Frame&& frame, int warm_up = 3) {
    for (int i = 0; i < 2 * warm_up; ++i) frame(i % 2 == 1);
    FramePairs pairs;
    for (auto _ : state) {
        double const base = timed([&] { frame(false); });
        double const with = timed([&] { frame(true); });
        pairs.add(base, with);
        state.SetIterationTime(with);
    }
    pairs.report(state, name);
}

// The same with a third frame each iteration: the renderer's floor for the
// part, the pixels it covers filled the plainest way its look allows (its
// boxes as translucent quads). floor_extra_ms is what llvmpipe alone asks for
// them, <name>_over_floor_ms what the part costs beyond that.
template <class Frame, class Floor>
void runPairs(benchmark::State& state, std::string const& name, Frame&& frame, Floor&& floor, int warm_up = 3) {
    for (int i = 0; i < warm_up; ++i) {
        frame(false);
        frame(true);
        floor();
    }
    FramePairs pairs;
    double floor_s = 0;
    for (auto _ : state) {
        double const base = timed([&] { frame(false); });
        double const with = timed([&] { frame(true); });
        floor_s += timed([&] { floor(); });
        pairs.add(base, with);
        state.SetIterationTime(with);
    }
    pairs.report(state, name);
    if (pairs.frames == 0) return;
    state.counters["floor_extra_ms"] = 1000 * (floor_s - pairs.base_s) / pairs.frames;
    state.counters[name + "_over_floor_ms"] = 1000 * (pairs.with_s - floor_s) / pairs.frames;
}

}  // namespace vtbench
