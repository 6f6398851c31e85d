// The multiplayer protocol: an aircraft update built and read again (61
// bytes, sent by every player up to ten times a second and read for every
// other one), and the server's answer to a login with the largest task the
// protocol carries (255 points) built and read.
//
// Goals: update build + parse at most 0.5 us, SERVER_INFO with 255 points
// at most 50 us.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VskNetMessages.h"
#include "VskNetState.h"

namespace {

VskMPFix cruising() {
    VskMPFix f;
    f.time_ = 43215.5;
    f.latitude_ = 46.52;
    f.longitude_ = 7.31;
    f.altitude_ = 1523.4;
    f.roll_ = 0.3;
    f.pitch_ = -0.05;
    f.heading_ = 4.0;
    f.v_north_ = 20.0;
    f.v_east_ = -5.0;
    f.v_down_ = 1.2;
    f.rate_r_ = 0.15;
    f.acc_north_ = 0.5;
    f.acc_p_ = 0.02;
    f.ailerons_ = 0.25f;
    f.airbrakes_ = 0.5f;
    f.gear_down_ = 1;
    return f;
}

void BM_NetUpdateBuildParse(benchmark::State& state) {
    VskNet::AircraftUpdate out{false, 4, cruising(), 0.1};
    VskNet::AircraftUpdate in;
    KbxDataBuf buf;
    for (auto _ : state) {
        buf.clear();
        out.build(buf);
        bool const ok = static_cast<bool>(in.read(buf));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(in.state.heading_);
        out.state.time_ += 0.1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * VskNet::update_size);
}
BENCHMARK(BM_NetUpdateBuildParse);

void BM_NetServerInfo255(benchmark::State& state) {
    VskNet::ServerInfo out;
    out.scenery = "demo";
    out.airport = "Bergwiese";
    out.runway = "27";
    out.wind_layers = {{0.0, 270.0, 3.0}, {1000.0, 280.0, 5.5}, {3000.0, 300.0, 12.0}};
    out.motd = "Welcome!\nFly safe.";
    for (int i = 0; i < 255; ++i) {
        VskTaskPoint p;
        p.latitude = 46.0 + i * 0.001;
        p.longitude = 7.0 + i * 0.001;
        p.elevation = 500 + i;
        p.oz = i % 3;
        p.radius = 500.0;
        p.angle1 = 90.0;
        p.angle2 = 45.0;
        p.name = "Turnpoint " + std::to_string(i);
        out.task.push_back(p);
    }
    VskNet::ServerInfo in;
    KbxDataBuf buf;
    for (auto _ : state) {
        buf.clear();
        out.build(buf);
        bool const ok = static_cast<bool>(in.read(buf));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(in.task.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(buf.size());
}
BENCHMARK(BM_NetServerInfo255)->Unit(benchmark::kMicrosecond);

}  // namespace
