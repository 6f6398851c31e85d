// The remote-control port's cost: one frame running a full share of 64
// queued lines on a flight (goal at most 0.1 ms), and the listener's line
// rate against a bare recv loop on the same datagram stream (goal at least
// 50 000 lines a second and 0.8 of the bare loop).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "VskRemoteControl.h"
#include "flight/VskFlightModule.h"

namespace {

void BM_RemoteFrameOf64Lines(benchmark::State& state) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1024, 768);
    auto* a = new VskAircraft;
    a->controls_ = new VskAircraftControls;
    a->autopilot_ = new VskAutoPilot;
    flight.addAircraft(a);
    flight.player_aircraft_ = a;
    flight.setCurrentAircraft(a);
    flight.remote_control_ = std::make_unique<VskRemoteControl>();
    // A mix of what a cockpit program sends: controls, holds, views.
    std::string batch;
    char const* const kinds[] = {"AIL 0.25\n", "ELE -0.1\n", "RUD 0.05\n", "THR 0.7\n", "ABK 0.3\n",
                                 "APHDG 1 270\n", "PANH 15\n", "HUD 1\n"};
    for (int i = 0; i < 64; ++i) batch += kinds[i % 8];
    for (auto _ : state) {
        state.PauseTiming();
        flight.remote_control_->receiveBytes(batch.data(), batch.size());
        state.ResumeTiming();
        flight.runRemoteControl();
    }
}
BENCHMARK(BM_RemoteFrameOf64Lines)->Unit(benchmark::kMicrosecond);

// Sends one-line datagrams to the port as fast as it can until told to stop.
class Blaster {
public:
    explicit Blaster(int port) : thread_([this, port] {
          int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_port = htons(static_cast<std::uint16_t>(port));
          to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          char const line[] = "THR 0.5\n";
          while (!stop_.load(std::memory_order_relaxed))
              ::sendto(fd, line, sizeof line - 1, 0, reinterpret_cast<sockaddr const*>(&to), sizeof to);
          ::close(fd);
      }) {}
    ~Blaster() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

constexpr auto window = std::chrono::milliseconds(300);

void BM_RemoteListenerLines(benchmark::State& state) {
    std::int64_t lines = 0;
    for (auto _ : state) {
        VskRemoteControl rc(VskRemoteControl::UDP, 0);
        if (!rc.begin()) {
            state.SkipWithError("no listener");
            return;
        }
        Blaster blast(rc.boundPort());
        std::vector<std::string> taken;
        auto const end = std::chrono::steady_clock::now() + window;
        // The frame side drains what comes, as a fast frame loop would.
        while (std::chrono::steady_clock::now() < end) {
            lines += static_cast<std::int64_t>(rc.takeLines(taken, VskRemoteControl::max_queued));
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_RemoteListenerLines)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RemoteBareRecvLines(benchmark::State& state) {
    std::int64_t lines = 0;
    for (auto _ : state) {
        int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        Blaster blast(ntohs(local.sin_port));
        timeval const tick{0, 10000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        char buffer[4096];
        auto const end = std::chrono::steady_clock::now() + window;
        while (std::chrono::steady_clock::now() < end)
            if (::recv(fd, buffer, sizeof buffer, 0) > 0) ++lines;
        ::close(fd);
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_RemoteBareRecvLines)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
