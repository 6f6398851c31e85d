// The multiplayer flight's share of a frame with 31 peers: their 31 state
// packets handled and the update step run (goal at most 50 us a frame).

#include <benchmark/benchmark.h>

#include <vector>

#include "KbxDataBuf.h"
#include "VskAircraft.h"
#include "VskClient.h"
#include "VskMPAircraft.h"
#include "VskNetMessages.h"
#include "flight/VskFlightModule.h"

namespace {

// Each iteration stands for one frame in which all 31 peers report at once; packets are built with
// the clock paused, so only parsing and the update step are timed.
void BM_MultiplayerFrame31Peers(benchmark::State& state) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1024, 768);
    auto* own = new VskAircraft;
    flight.addAircraft(own);
    flight.player_aircraft_ = own;
    // No connection is opened: the flags are set by hand and packets go straight to parsePacket.
    flight.client_ = std::make_unique<VskClient>();
    flight.connected_ = true;
    flight.multiplayer_ = true;
    for (int id = 1; id < 32; ++id) {
        auto* peer = new VskMPAircraft;
        peer->nickname_ = "peer" + std::to_string(id);
        flight.addAircraft(peer);
        // The slot equals the player_id sent below, while packets counts from 0: peer 5 has slot 5
        // and packets[4].
        flight.mp_aircraft_[static_cast<std::size_t>(id)] = peer;
    }
    double t = 1000.0;
    std::vector<KbxDataBuf> packets(31);
    for (auto _ : state) {
        state.PauseTiming();
        // Advances by the same 0.1 s as frame_time_, so each pass brings every peer a newer state.
        t += 0.1;
        for (int id = 1; id < 32; ++id) {
            VskNet::AircraftUpdate u;
            u.player_id = static_cast<std::uint8_t>(id);
            u.state.time_ = t;
            u.state.latitude_ = 44.2 + 0.001 * id;
            u.state.longitude_ = 5.9;
            u.state.altitude_ = 1500.0;
            u.state.v_north_ = 25.0;
            KbxDataBuf& buf = packets[static_cast<std::size_t>(id - 1)];
            // A fresh buffer keeps the last pass's bytes out of this packet.
            buf = KbxDataBuf();
            u.build(buf);
        }
        state.ResumeTiming();
        for (auto& buf : packets) flight.parsePacket(buf);
        flight.frame_time_ = 0.1;
        flight.updateMultiplayer();
    }
}
BENCHMARK(BM_MultiplayerFrame31Peers)->Unit(benchmark::kMicrosecond);

}  // namespace
