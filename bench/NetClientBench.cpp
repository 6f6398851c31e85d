// The multiplayer client on 127.0.0.1 against a small ENet server:
// - queue to wire: from sendData on the frame side to the server's receipt,
//   with the client's thread serving every 5 ms (goal: p99 at most 6 ms);
// - frame-side calls (sendData, popData, dataWaiting, calcBandwidth,
//   getStatus) while the thread serves 10 Hz traffic each way (goal: p99 at
//   most 5 us), beside a bare try-lock timed in the same frames;
// - an idle connected client's thread (goal: at most 1 % of a core);
// - the loss proxy at zero delay and loss: its p99 round trip beside a bare
//   ENet round trip measured in the same run (goal: at most 0.2 ms more).
// Percentiles are counters in microseconds (us_p50, us_p99).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "BenchCommon.h"
#include "EnetTestServer.h"
#include "VskClient.h"
#include "VskNetImpair.h"

namespace {

using Clock = std::chrono::steady_clock;

using benchsupport::percentile;

void setPercentiles(benchmark::State& state, std::vector<double> const& us) {
    state.counters["us_p50"] = percentile(us, 0.50);
    state.counters["us_p99"] = percentile(us, 0.99);
    state.counters["us_max"] = percentile(us, 1.0);
}

// The client's own thread, for its processor time.
class MeasuredClient : public VskClient {
public:
    double cpuSeconds() const {
        clockid_t id;
        timespec t{};
        if (pthread_getcpuclockid(thread_, &id) != 0 || clock_gettime(id, &t) != 0) return 0.0;
        return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    }
};

KbxDataBuf stamped(int n) {
    return KbxDataBuf(std::vector<unsigned char>{7, static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                                 static_cast<unsigned char>(n >> 16)});
}

void BM_ClientQueueToWire(benchmark::State& state) {
    vttest::EnetTestServer server;
    server.start();
    VskClient c;
    c.init(0, 0);
    if (!c.connect("127.0.0.1", server.port(), 2000) || !c.start()) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<double> us;
    int n = 0;
    for (auto _ : state) {
        std::size_t const before = server.received().size();
        auto const t0 = Clock::now();
        // Reliable and unreliable packets in turn.
        c.sendData(stamped(n), n % 2 ? 1 : 2);
        ++n;
        if (!server.waitFor([&] { return server.received().size() > before; }, 1000)) continue;
        auto const arrived = server.received().back().arrived;
        double const d = std::chrono::duration<double, std::micro>(arrived - t0).count();
        us.push_back(d);
        state.SetIterationTime(d * 1e-6);
        // Queued at any moment of the 5 ms cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + (n * 1237) % 4000));
    }
    setPercentiles(state, us);
    c.stop();
    c.disconnect();
}
BENCHMARK(BM_ClientQueueToWire)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

// 100 Hz frames that sleep between, as the simulator's; every tenth sends
// the 10 Hz update (echoed back). On a virtual machine the first call after
// a sleep pays for the wake-up whatever it does, so every other ten frames
// first time a bare try-lock of a mutex of their own: the floor, in the
// same run. us_p50/us_p99: the client's calls of the frames that make them
// first; send/waiting/pop/bw/status_p99 the same by call; floor_p50 and
// floor_p99 the try-lock; warm_p99 and warm_send_p99 the client's calls
// made after it.
void BM_ClientFrameCalls(benchmark::State& state) {
    vttest::EnetTestServer server;
    server.start();
    server.setEcho(true);
    VskClient c;
    c.init(0, 0);
    if (!c.connect("127.0.0.1", server.port(), 2000) || !c.start()) {
        state.SkipWithError("no connection");
        return;
    }
    enum { SEND, WAITING, POP, BW, STATUS, CALLS };
    std::vector<double> first, warm, warm_send, floor, by_call[CALLS];
    first.reserve(1 << 16);
    warm.reserve(1 << 16);
    floor.reserve(1 << 16);
    for (auto& v : by_call) v.reserve(1 << 16);
    std::mutex own;
    KbxDataBuf update(std::vector<unsigned char>(61, 7)), in;
    auto const us = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro>(b - a).count();
    };
    auto const start = Clock::now();
    int frame = 0;
    for (auto _ : state) {
        bool const floor_first = frame / 10 % 2 == 1;
        if (floor_first) {
            auto const f0 = Clock::now();
            if (own.try_lock()) own.unlock();
            floor.push_back(us(f0, Clock::now()));
        }
        bool const sends = frame % 10 == 0;
        Clock::time_point t[CALLS + 1];
        t[SEND] = Clock::now();
        if (sends) c.sendData(update, 2);
        t[WAITING] = Clock::now();
        bool const waiting = c.dataWaiting();
        t[POP] = Clock::now();
        bool const popped = c.popData(in);
        t[BW] = Clock::now();
        c.calcBandwidth();
        t[STATUS] = Clock::now();
        auto const status = c.getStatus();
        t[CALLS] = Clock::now();
        benchmark::DoNotOptimize(waiting);
        benchmark::DoNotOptimize(popped);
        benchmark::DoNotOptimize(status);
        for (int k = sends ? SEND : WAITING; k < CALLS; ++k) {
            double const d = us(t[k], t[k + 1]);
            (floor_first ? warm : first).push_back(d);
            if (!floor_first) by_call[k].push_back(d);
            if (floor_first && k == SEND) warm_send.push_back(d);
        }
        ++frame;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10) * frame);
    }
    setPercentiles(state, first);
    state.counters["floor_p50"] = percentile(floor, 0.50);
    state.counters["floor_p99"] = percentile(floor, 0.99);
    state.counters["warm_p99"] = percentile(warm, 0.99);
    state.counters["warm_send_p99"] = percentile(warm_send, 0.99);
    char const* const names[CALLS] = {"send_p99", "waiting_p99", "pop_p99", "bw_p99", "status_p99"};
    for (int k = 0; k < CALLS; ++k) state.counters[names[k]] = percentile(by_call[k], 0.99);
    c.stop();
    c.disconnect();
}
BENCHMARK(BM_ClientFrameCalls)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_ClientIdleCpu(benchmark::State& state) {
    vttest::EnetTestServer server;
    server.start();
    MeasuredClient c;
    c.init(0, 0);
    if (!c.connect("127.0.0.1", server.port(), 2000) || !c.start()) {
        state.SkipWithError("no connection");
        return;
    }
    double share = 0.0;
    for (auto _ : state) {
        double const cpu0 = c.cpuSeconds();
        auto const t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        double const wall = std::chrono::duration<double>(Clock::now() - t0).count();
        share = (c.cpuSeconds() - cpu0) / wall;
    }
    state.counters["core_percent"] = 100.0 * share;
    c.stop();
    c.disconnect();
}
BENCHMARK(BM_ClientIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// Round trips of one packet through the echo server, the client polled
// without its thread; with the proxy between when arg 1.
void BM_ClientRoundTrip(benchmark::State& state) {
    vttest::EnetTestServer server;
    server.start();
    server.setEcho(true);
    VskNetImpairOptions o;
    o.server_port = server.port();
    VskNetImpair proxy(o);
    bool const through = state.range(0) == 1;
    if (through && !proxy.start()) {
        state.SkipWithError("no proxy");
        return;
    }
    VskClient c;
    c.init(0, 0);
    if (!c.connect("127.0.0.1", through ? proxy.port() : server.port(), 2000)) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<double> us;
    KbxDataBuf in;
    int n = 0;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        c.sendData(stamped(n++), 2);
        bool back = false;
        while (!back && Clock::now() - t0 < std::chrono::milliseconds(200)) {
            c.processEvents(0);
            back = c.popData(in);
        }
        if (back) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    setPercentiles(state, us);
    c.disconnect();
}
BENCHMARK(BM_ClientRoundTrip)->Arg(0)->Arg(1)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// disconnect from a server that has gone: one 3 s deadline, then the reset
// (goal: back within 3.5 s).
void BM_ClientDisconnectDeadServer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        vttest::EnetTestServer server;
        server.start();
        VskClient c;
        c.init(0, 0);
        bool const up = c.connect("127.0.0.1", server.port(), 2000);
        server.kill();
        state.ResumeTiming();
        if (up) c.disconnect();
    }
}
BENCHMARK(BM_ClientDisconnectDeadServer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
