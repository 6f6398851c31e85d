// The multiplayer client on 127.0.0.1 against a small ENet server:
// - queue to wire: from sendData on the frame side to the server's receipt,
//   with the client's thread serving every 5 ms (goal: p99 at most 6 ms);
// - frame-side calls (sendData, popData, dataWaiting, calcBandwidth) while
//   the thread serves 10 Hz traffic each way (goal: p99 at most 5 us);
// - an idle connected client's thread (goal: at most 1 % of a core);
// - the loss proxy at zero delay and loss: its p99 round trip beside a bare
//   ENet round trip measured in the same run (goal: at most 0.2 ms more).
// Percentiles are counters in microseconds (us_p50, us_p99).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <vector>

#include "EnetTestServer.h"
#include "VskClient.h"
#include "VskNetImpair.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t const i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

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
    std::vector<double> us;
    us.reserve(1 << 20);
    KbxDataBuf update(std::vector<unsigned char>(61, 7)), in;
    auto const start = Clock::now();
    int frame = 0;
    for (auto _ : state) {
        // A 100 Hz frame: every tenth sends the 10 Hz update (echoed back).
        auto const t0 = Clock::now();
        if (frame % 10 == 0) c.sendData(update, 2);
        auto const t1 = Clock::now();
        bool const waiting = c.dataWaiting();
        auto const t2 = Clock::now();
        bool const popped = c.popData(in);
        auto const t3 = Clock::now();
        c.calcBandwidth();
        auto const t4 = Clock::now();
        benchmark::DoNotOptimize(waiting);
        benchmark::DoNotOptimize(popped);
        if (frame % 10 == 0) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        us.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
        us.push_back(std::chrono::duration<double, std::micro>(t4 - t3).count());
        ++frame;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10) * frame);
    }
    setPercentiles(state, us);
    c.stop();
    c.disconnect();
}
BENCHMARK(BM_ClientFrameCalls)->Iterations(1000)->Unit(benchmark::kMicrosecond);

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
