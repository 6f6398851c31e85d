// Sound: the per-frame push of every registered sound (a flight registers
// a few hundred per aircraft set loaded, and keeps them), and OpenAL Soft
// mixing playing sources, as CPU time against the time of sound played.
// Both on a loopback device, so no sound card and no real-time thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "KbxRef.h"
#include "VskSoundEnv.h"
#include "VskSoundInterpolator.h"

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A one-second looping noise-like sample, loaded from a file as the sets do.
KbxRef<VskSample> loopSample() {
    std::string const path = "/tmp/vt_soundbench.wav";
    std::string b = "RIFF";
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xff);
    };
    int const rate = 22050;
    put(36 + 2 * rate, 4);
    b += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(2 * rate, 4), put(2, 2), put(16, 2);
    b += "data";
    put(2 * rate, 4);
    std::uint32_t s = 1;
    for (int i = 0; i < rate; ++i) {
        s = s * 1664525u + 1013904223u;
        put(std::uint16_t(std::int16_t(int(s >> 16) - 32768) / 4), 2);
    }
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    return new VskSample(path.c_str());
}

struct Setup {
    explicit Setup(int frequency, bool mono) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        VskSoundEnv::clearSounds();
        ok = env.initializeLoopback(frequency, mono);
    }
    ~Setup() { VskSoundEnv::clearSounds(); }
    VskSoundEnv env;
    bool ok = false;
};

// 1000 registered sounds with the flight's mixer, 40 of them looping and
// given a new gain and pitch every frame (what a viewed aircraft's set
// does); the rest stopped, as the other aircraft's sets are.
void BM_SoundEnvUpdate1000(benchmark::State& state) {
    Setup setup(44100, false);
    if (!setup.ok) {
        state.SkipWithError("no loopback device");
        return;
    }
    KbxRef<VskSample> sample = loopSample();
    KbxRef<VskMixerControl> mixer = new VskMixerControl(0.7f);
    std::vector<KbxRef<VskSoundInterpolator>> sounds;
    for (int i = 0; i < 1000; ++i) {
        sounds.emplace_back(new VskSoundInterpolator(sample, mixer));
        sounds.back()->setLooping(true);
    }
    int const playing = int(state.range(0));
    for (int i = 0; i < playing; ++i) sounds[std::size_t(i)]->play();
    VskSoundEnv::update();
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.01f;
        for (int i = 0; i < playing; ++i) {
            sounds[std::size_t(i)]->setGain(0.5f + 0.4f * float((i + int(x * 100)) % 10) / 10.0f);
            sounds[std::size_t(i)]->setPitch(0.8f + x - int(x));
        }
        VskSoundEnv::update();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SoundEnvUpdate1000)->Arg(0)->Arg(40)->Unit(benchmark::kMicrosecond);

// N looping sources at different pitches mixed by OpenAL Soft to 48 kHz
// stereo: the share of one core it takes to keep up with real time.
void BM_SoundMix(benchmark::State& state) {
    Setup setup(48000, false);
    if (!setup.ok) {
        state.SkipWithError("no loopback device");
        return;
    }
    KbxRef<VskSample> sample = loopSample();
    std::vector<KbxRef<VskSound>> sounds;
    for (int i = 0; i < int(state.range(0)); ++i) {
        sounds.emplace_back(new VskSound(sample));
        sounds.back()->setLooping(true);
        sounds.back()->setGain(0.02f);
        sounds.back()->setPitch(0.5f + 0.03f * float(i));
        sounds.back()->play();
    }
    VskSoundEnv::update();
    int const frames = 4800;  // 0.1 s
    std::vector<float> out(std::size_t(frames) * 2);
    double cpu = 0.0;
    for (auto _ : state) {
        double const t0 = threadCpuSeconds();
        setup.env.render(out.data(), frames);
        cpu += threadCpuSeconds() - t0;
        benchmark::DoNotOptimize(out[0]);
    }
    double const played = 0.1 * double(state.iterations());
    state.counters["core_percent"] = 100.0 * cpu / played;
}
BENCHMARK(BM_SoundMix)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
