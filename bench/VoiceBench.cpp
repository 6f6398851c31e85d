// Voice radio: encoding and decoding 8 kHz speech on one core, as CPU time
// against the time of speech (a 50 fps sender's one-frame packets), and
// the voice chat's frame while a peer's speech plays on a loopback device.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "VskSoundEnv.h"
#include "VskVoiceCodec.h"
#include "voice/VskVoiceChat.h"

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

constexpr int frame = VskVoiceCodec::frame_samples;

// Ten seconds of a speech-like signal: voiced stretches of a gliding
// pitch with their harmonics, noise-like consonants and pauses.
std::vector<std::int16_t> speech() {
    std::vector<std::int16_t> s(std::size_t(10 * VskVoiceCodec::sample_rate));
    std::uint32_t noise = 7;
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double const t = double(i) / VskVoiceCodec::sample_rate;
        double const syllable = std::fmod(t, 0.4);
        double v = 0.0;
        if (syllable < 0.25) {
            phase += 2 * M_PI * (110.0 + 40.0 * std::sin(2 * M_PI * 0.7 * t)) / VskVoiceCodec::sample_rate;
            for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
            v *= 6000.0 * std::sin(M_PI * syllable / 0.25);
        } else if (syllable < 0.3) {
            noise = noise * 1664525u + 1013904223u;
            v = (int(noise >> 16) - 32768) / 16.0;
        }
        s[i] = std::int16_t(std::lround(v));
    }
    return s;
}

std::vector<std::vector<std::uint8_t>> encodeAll(std::vector<std::int16_t> const& s) {
    VskVoiceCodec::Encoder e;
    e.setCodec(VskVoiceCodec::opus_8k);
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::uint8_t> area(VskVoiceCodec::max_packet_bytes);
    for (std::size_t at = 0; at + frame <= s.size(); at += frame) {
        int const n = e.encode(s.data() + at, frame, area.data(), int(area.size()));
        packets.emplace_back(area.begin(), area.begin() + n);
    }
    return packets;
}

void BM_VoiceEncode(benchmark::State& state) {
    auto const s = speech();
    std::vector<std::uint8_t> area(VskVoiceCodec::max_packet_bytes);
    double cpu = 0.0;
    long bytes = 0;
    for (auto _ : state) {
        VskVoiceCodec::Encoder e;
        e.setCodec(VskVoiceCodec::opus_8k);
        double const t0 = threadCpuSeconds();
        for (std::size_t at = 0; at + frame <= s.size(); at += frame)
            bytes += e.encode(s.data() + at, frame, area.data(), int(area.size()));
        cpu += threadCpuSeconds() - t0;
    }
    double const spoken = 10.0 * double(state.iterations());
    state.counters["x_real_time"] = spoken / cpu;
    state.counters["bytes_per_speech_second"] = double(bytes) / spoken;
}
BENCHMARK(BM_VoiceEncode)->Unit(benchmark::kMillisecond);

void BM_VoiceDecode(benchmark::State& state) {
    auto const packets = encodeAll(speech());
    std::vector<std::int16_t> area(VskVoiceCodec::max_packet_samples);
    double cpu = 0.0;
    for (auto _ : state) {
        VskVoiceCodec::Decoder d;
        double const t0 = threadCpuSeconds();
        for (auto const& p : packets) benchmark::DoNotOptimize(d.decode(p.data(), p.size(), area.data(), int(area.size())));
        cpu += threadCpuSeconds() - t0;
    }
    state.counters["x_real_time"] = 10.0 * double(state.iterations()) / cpu;
}
BENCHMARK(BM_VoiceDecode)->Unit(benchmark::kMillisecond);

// One 60-fps frame of a listener while a 50-fps peer speaks: the packet
// received and the voice chat's update (decoding, refilling, OpenAL). The
// device renders the frame's samples between frames, outside the count.
void BM_VoiceUpdatePlaying(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    VskSoundEnv env;
    if (!env.initializeLoopback(VskVoiceCodec::sample_rate)) {
        state.SkipWithError("no loopback device");
        return;
    }
    VskVoiceChat chat;
    chat.initialize();
    KbxRef<VskVoiceChat::Decoder> peer = new VskVoiceChat::Decoder();
    auto const packets = encodeAll(speech());
    std::vector<float> out(200);
    std::size_t next = 0;
    double due = 0.0, spoken = 0.0, cpu = 0.0;
    long frames = 0, played = 0;
    for (auto _ : state) {
        double const t0 = threadCpuSeconds();
        // The packets the peer's frames made since the last frame.
        spoken += 1.0 / 60.0;
        for (auto const due_packets = std::size_t(spoken / 0.02 + 1e-9); next < due_packets; ++next) {
            auto const& p = packets[next % packets.size()];
            chat.receivePacket(p.data(), p.size(), peer.get());
        }
        chat.update();
        cpu += threadCpuSeconds() - t0;
        ++frames;
        played += chat.playing_ ? 1 : 0;
        due += VskVoiceCodec::sample_rate / 60.0;
        int const n = int(due);
        due -= n;
        env.render(out.data(), n);
    }
    state.counters["update_us"] = 1e6 * cpu / double(frames);
    state.counters["playing_percent"] = 100.0 * double(played) / double(frames);
}
BENCHMARK(BM_VoiceUpdatePlaying)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace
