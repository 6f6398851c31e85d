// The data outputs' cost in the frame: one condor record (29 datagrams),
// one binary record, one simmeters line, and one NMEA sentence set on a pty
// whose reader keeps up and on one whose reader has stopped (the line full:
// the set is skipped, never waited for).
//
// Goals: condor record at most 100 us, binary record at most 10 us, NMEA
// set at most 20 us, also with the line full. The condor record's peer is
// the same 29 datagrams sent bare with one sendto each.
//
// The UDP receiver is a bound socket that is never read: once its buffer is
// full the kernel drops what arrives, which costs the sender the same.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskNMEA.h"
#include "VskOutputUDP.h"

namespace {

void cruise(VskAircraft& a) {
    a.lat_ = 46.25;
    a.lon_ = 7.5;
    a.alt_ = 1500.0;
    a.search_triangle_.height_ = 500.0;
    a.eas_ = 25.0;
    a.v_abs_ = 27.0;
    a.tas_ = 27.5;
    a.te_vario_ = 1.5;
    a.te_average_ = 0.9;
    a.heading_deg_ = 300.0;
    a.heading_ = 300.0 * Amx::deg_to_rad;
    a.roll_ = -0.4;
    a.pitch_ = 0.05;
    a.v_ned_ = AmxVector3d(10.0, -20.0, -1.5);
    a.force_sum_ = AmxVector3d(10.0, 50.0, -3000.0);
}

struct Sink {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Sink() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Sink() { close(fd); }
};

void udpRecord(benchmark::State& state, int protocol) {
    Sink sink;
    VskOutputUDP out;
    out.setProtocol(protocol);
    if (!out.open("127.0.0.1", sink.port)) {
        state.SkipWithError("no UDP socket");
        return;
    }
    VskAircraft a;
    cruise(a);
    VskAtmosphere air;
    float t = 43200.0f;
    for (auto _ : state) {
        t += 1.0f / 30.0f;
        benchmark::DoNotOptimize(out.writeData(t, a, air, 8));
    }
}

void BM_OutputCondorRecord(benchmark::State& state) { udpRecord(state, VskOutputUDP::Condor); }
void BM_OutputBinaryRecord(benchmark::State& state) { udpRecord(state, VskOutputUDP::Binary); }
void BM_OutputSimMetersRecord(benchmark::State& state) { udpRecord(state, VskOutputUDP::SimMeters); }

// The kernel's share: 29 datagrams of the same sizes sent one by one with
// sendto, and in one sendmmsg call, nothing formatted.
void BM_OutputCondorPeerSendto(benchmark::State& state) {
    Sink sink;
    int const fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(sink.port));
    char const line[] = "quaternionx=0.123\r\n";
    for (auto _ : state)
        for (int i = 0; i < VskOutputUDP::condor_lines; ++i)
            benchmark::DoNotOptimize(
                sendto(fd, line, sizeof line - 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to));
    close(fd);
}

// A pty pair; the master side is the instrument.
struct Pty {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool ok = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0;
    ~Pty() {
        if (master >= 0) close(master);
    }
};

void nmeaSet(benchmark::State& state, bool reader) {
    Pty pty;
    VskNMEA nmea;
    if (!pty.ok || !nmea.openport(ptsname(pty.master), 115200)) {
        state.SkipWithError("no pty");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread drain;
    if (reader)
        drain = std::thread([&] {
            char buf[4096];
            while (!stop) {
                pollfd p{pty.master, POLLIN, 0};
                if (poll(&p, 1, 10) > 0) (void)!read(pty.master, buf, sizeof buf);
            }
        });
    VskAircraft a;
    cruise(a);
    VskAircraftControls controls;
    AmxVector3d const wind(3.0, -4.0, 0.5);
    float t = 43200.0f;
    for (auto _ : state) {
        t += 1.0f;
        benchmark::DoNotOptimize(nmea.writeNMEA(t, a, controls, wind, 0));
    }
    stop = true;
    if (drain.joinable()) drain.join();
    state.counters["skipped"] = static_cast<double>(nmea.skippedSets());
}

void BM_OutputNmeaSet(benchmark::State& state) { nmeaSet(state, true); }
void BM_OutputNmeaSetLineFull(benchmark::State& state) { nmeaSet(state, false); }

// The sentences alone, without the port.
void BM_OutputNmeaBuild(benchmark::State& state) {
    VskNMEA nmea;
    VskAircraft a;
    cruise(a);
    VskAircraftControls controls;
    AmxVector3d const wind(3.0, -4.0, 0.5);
    float t = 43200.0f;
    for (auto _ : state) {
        t += 1.0f;
        nmea.buildNMEA(t, a, controls, wind, 0);
        benchmark::DoNotOptimize(nmea.buffer().data());
    }
}

}  // namespace

BENCHMARK(BM_OutputCondorRecord)->UseRealTime();
BENCHMARK(BM_OutputCondorPeerSendto)->UseRealTime();
BENCHMARK(BM_OutputBinaryRecord)->UseRealTime();
BENCHMARK(BM_OutputSimMetersRecord)->UseRealTime();
BENCHMARK(BM_OutputNmeaSet)->UseRealTime();
BENCHMARK(BM_OutputNmeaSetLineFull)->UseRealTime();
BENCHMARK(BM_OutputNmeaBuild);
