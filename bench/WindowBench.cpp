// The window's event loop: idle ticks per second and the processor time
// they cost when nothing draws (aim: at least 1000 ticks/s at under 5 % of
// a core), and the time from a key event to its handler.
//
// SDL's offscreen video driver by default; for X11 under Xvfb:
//   VT_BENCH_VIDEO_DRIVER=x11 tools/with-xvfb.sh <build>/bench/vt_bench --benchmark_filter=Window

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "NyxGLWindow.h"
#include "VskKeyboardListener.h"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Opens the window on the benchmark's video driver; false (the benchmark
// skipped) when it cannot be opened.
bool openBenchWindow(NyxGLWindow& win, benchmark::State& state) {
    char const* driver = std::getenv("VT_BENCH_VIDEO_DRIVER");
    setenv("SDL_VIDEODRIVER", driver && *driver ? driver : "offscreen", 1);
    if (win.open()) return true;
    state.SkipWithError("no window");
    return false;
}

// Counts idle ticks for a fixed time, then ends the loop.
class IdleWindow : public NyxGLWindow {
public:
    long ticks = 0;
    Clock::time_point until;
    void idleEvent() override {
        ++ticks;
        if (Clock::now() >= until) stopMessageHandler();
    }
};

void BM_WindowIdleLoop(benchmark::State& state) {
    IdleWindow win;
    if (!openBenchWindow(win, state)) return;
    double const seconds = 1.0;
    long ticks = 0;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        win.ticks = 0;
        auto const t0 = Clock::now();
        double const c0 = threadCpuSeconds();
        win.until = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        win.startMessageHandler();
        cpu += threadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        ticks += win.ticks;
    }
    state.counters["ticks_per_s"] = ticks / wall;
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_WindowIdleLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Key events pushed from another thread at uneven times, as a keyboard
// would deliver them; the handler measures how long each took.
class KeyWindow : public NyxGLWindow {
public:
    std::atomic<long> pushed_at_ns{0};
    std::atomic<int> received{0};
    double sum_us = 0;
    double max_us = 0;
    int expected = 0;
    void keyPressEvent(int, int, int) override {
        long const now = Clock::now().time_since_epoch().count();
        double const us = (now - pushed_at_ns.load()) / 1000.0;
        sum_us += us;
        if (us > max_us) max_us = us;
        if (++received >= expected) stopMessageHandler();
    }
};

void BM_WindowKeyToHandler(benchmark::State& state) {
    KeyWindow win;
    if (!openBenchWindow(win, state)) return;
    int const keys = 200;
    double sum_us = 0;
    double max_us = 0;
    int count = 0;
    for (auto _ : state) {
        win.received = 0;
        win.sum_us = 0;
        win.max_us = 0;
        win.expected = keys;
        std::thread pusher([&win, keys] {
            unsigned seed = 12345;
            for (int i = 0; i < keys; ++i) {
                seed = seed * 1103515245u + 12345u;
                std::this_thread::sleep_for(std::chrono::microseconds(1500 + (seed >> 16) % 2000));
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = SDLK_g;
                win.pushed_at_ns = Clock::now().time_since_epoch().count();
                SDL_PushEvent(&e);
                // One key in flight at a time.
                while (win.received.load() <= i) std::this_thread::yield();
            }
        });
        win.startMessageHandler();
        pusher.join();
        sum_us += win.sum_us;
        max_us = std::max(max_us, win.max_us);
        count += win.received;
    }
    state.counters["mean_latency_us"] = sum_us / count;
    state.counters["max_latency_us"] = max_us;
}
BENCHMARK(BM_WindowKeyToHandler)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of one key event from the SDL event to the listeners and the
// slot: translation, held-key record and listener dispatch.
class DispatchWindow : public NyxGLWindow {
public:
    long handled = 0;
    void keyPressEvent(int key, int x, int y) override {
        if (!VskKeyboardListener::dispatchKeyPress(key, x, y)) ++handled;
    }
    void keyReleaseEvent(int key, int x, int y) override {
        if (!VskKeyboardListener::dispatchKeyRelease(key, x, y)) ++handled;
    }
};

void BM_WindowKeyDispatch(benchmark::State& state) {
    DispatchWindow win;
    VskKeyboardListener listeners[4];
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_F1;
    down.key.keysym.mod = KMOD_LSHIFT;
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    for (auto _ : state) {
        win.handleEvent(down);
        win.handleEvent(up);
    }
    benchmark::DoNotOptimize(win.handled);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_WindowKeyDispatch);

}  // namespace

// Baseline for the idle loop: a bare thread waking every millisecond on an
// absolute clock, i.e. what the machine charges for the wake-ups alone.
void BM_WindowBareTimer(benchmark::State& state) {
    double cpu = 0;
    double wall = 0;
    long ticks = 0;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        double const c0 = threadCpuSeconds();
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i < 1000; ++i) {
            next.tv_nsec += 1000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        cpu += threadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        ticks += 1000;
    }
    state.counters["ticks_per_s"] = ticks / wall;
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_WindowBareTimer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
