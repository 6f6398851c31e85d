/*
 * Synthesises the sounds in memory and writes the configuration text that refers to them. Small
 * generators return float buffers at the common rate, and samples() shapes, mixes and loops these
 * before make() scales each to its final peak. wavBytes() turns one finished sample into the bytes
 * of a file. configs() assembles its texts from blocks of key lines and names the samples by plain
 * strings, so renaming one in samples() means changing it there too. Each noise source has its own
 * fixed seed, so adding or reordering samples leaves the others' data unchanged.
 */
#include "VtSoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace VtSoundSynth {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// xorshift32: the same noise everywhere.
class Noise {
public:
    // A state of 0 would stay 0 for ever under the shifts and xors, so seed 0 becomes 1.
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 1u) {}
    // The state is never 0, so the result lies strictly between -1 and 1; a state of 2147483648
    // gives exactly 0.
    double next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_ / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t s_;
};

// Rounds to the nearest frame, halves away from zero: 0.05 s is 1102.5 frames and gives 1103.
int frames(double seconds) { return int(std::lround(seconds * rate)); }

// A loop whose end runs into its start: the last `fade` frames of a longer
// render are blended over the first ones.
std::vector<float> seamless(std::vector<float> v, int fade) {
    // The loop kept is `fade` frames shorter than the input, so callers render that much extra;
    // fade must not exceed the input's length.
    int const n = int(v.size()) - fade;
    for (int i = 0; i < fade; ++i) {
        double const a = double(i) / fade;
        // At i = 0 the weight a is 0 and the frame becomes v[n], the one that followed the last
        // frame kept, so the jump back to the start continues the waveform. By the end of the fade
        // the original frames have taken over.
        v[std::size_t(i)] = float(v[std::size_t(i)] * a + v[std::size_t(n + i)] * (1.0 - a));
    }
    v.resize(std::size_t(n));
    return v;
}

void normalise(std::vector<float>& v, double peak) {
    float m = 0.0f;
    for (float x : v) m = std::max(m, std::fabs(x));
    if (m > 0.0f)
        for (float& x : v) x = float(x * peak / m);
}

// Low-passed noise (one pole at cutoff Hz, applied twice).
std::vector<float> noise(double seconds, double cutoff, std::uint32_t seed) {
    Noise r(seed);
    // Share of the remaining difference the filter closes in each frame: about 0.18 at 700 Hz and
    // 0.68 at 4000 Hz. Filtering lowers the level, so the result needs normalising before it is
    // mixed by ratio.
    double const a = 1.0 - std::exp(-two_pi * cutoff / rate);
    double y1 = 0.0, y2 = 0.0;
    std::vector<float> v(std::size_t(frames(seconds)));
    for (float& x : v) {
        y1 += a * (r.next() - y1);
        y2 += a * (y1 - y2);
        x = float(y2);
    }
    return v;
}

// Harmonics of f0 with the given amplitudes, times an envelope.
template <class Env>
std::vector<float> harmonics(double seconds, double f0, std::vector<double> const& amps, Env env) {
    // The result loops without a click only if f0 * seconds is a whole number and the envelope
    // ends where it began. The sum may pass 1; make() scales it afterwards.
    std::vector<float> v(std::size_t(frames(seconds)));
    for (std::size_t i = 0; i < v.size(); ++i) {
        double const t = double(i) / rate;
        double s = 0.0;
        for (std::size_t k = 0; k < amps.size(); ++k) s += amps[k] * std::sin(two_pi * f0 * double(k + 1) * t);
        v[i] = float(s * env(t));
    }
    return v;
}

// A tone whose frequency glides from f0 to f1 (Hz) with a fade in and out.
std::vector<float> glide(double seconds, double f0, double f1, std::vector<double> const& amps) {
    std::vector<float> v(std::size_t(frames(seconds)));
    double phase = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        double const u = double(i) / double(v.size());
        // The phase is summed frame by frame because the frequency changes: sin(two_pi * f * t)
        // with a moving f would glide too far, ending near 2 * f1 - f0.
        phase += two_pi * (f0 + (f1 - f0) * u) / rate;
        double s = 0.0;
        for (std::size_t k = 0; k < amps.size(); ++k) s += amps[k] * std::sin(phase * double(k + 1));
        // Full level from 5% to 87.5% of the length, with linear ramps outside it: a 2.5 s glide
        // fades in over 0.125 s and out over about 0.31 s.
        v[i] = float(s * std::min({1.0, u * 20.0, (1.0 - u) * 8.0}));
    }
    return v;
}

// A struck sound: decaying tone at f plus a decaying noise burst.
std::vector<float> strike(double seconds, double f, double decay, double noise_part, std::uint32_t seed) {
    std::vector<float> v = noise(seconds, 4000.0, seed);
    // Brings the noise to the same peak as the sine, so that noise_part is a true mixing ratio.
    normalise(v, 1.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        double const t = double(i) / rate;
        // decay is the time to fall to 1/e (37%). The length should be several times that, or the
        // cut at the end is heard: 0.08 s at a decay of 0.015 s ends near 0.5%.
        double const e = std::exp(-t / decay);
        v[i] = float(e * ((1.0 - noise_part) * std::sin(two_pi * f * t) + noise_part * v[i]));
    }
    return v;
}

// Mixes w into v from `at` seconds on. v never grows: whatever reaches past its end is dropped.
// `at` must not be negative.
void add(std::vector<float>& v, std::vector<float> const& w, double at, double gain) {
    std::size_t const o = std::size_t(frames(at));
    for (std::size_t i = 0; i < w.size() && o + i < v.size(); ++i) v[o + i] += float(w[i] * gain);
}

// Normalising comes last, so peak is the level in the file whatever gains were used before. data
// is taken by value, so a caller's buffer stays untouched.
Sample make(std::string name, std::vector<float> data, double peak) {
    normalise(data, peak);
    return {std::move(name), std::move(data)};
}

}  // namespace

// Renders everything anew on each call, with the same result each time.
std::vector<Sample> samples() {
    auto flat = [](double) { return 1.0; };
    std::vector<Sample> out;
    // Airflow: broadband rush, loops of 2 s.
    out.push_back(make("wind.wav", seamless(noise(2.1, 700.0, 11), frames(0.1)), 0.8));
    // Variometer tones: whole periods in one second, so the loops join.
    out.push_back(make("lift.wav", harmonics(1.0, lift_hz, {1.0}, flat), 0.5));
    out.push_back(make("sink.wav", harmonics(1.0, sink_hz, {1.0, 0.15}, flat), 0.5));
    // Rolling: low rumble beating at 12 Hz (twelve beats a loop).
    {
        // 23153 frames less a fade of 1103 leave exactly 22050, one second.
        std::vector<float> r = seamless(noise(1.05, 180.0, 23), frames(0.05));
        normalise(r, 1.0);
        // The beat is applied after the loop is closed, so its twelve periods fit the final length
        // and aren't smeared by the blend. The factor swings between 0.4 and 1.
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = float(r[i] * (0.7 + 0.3 * std::sin(two_pi * 12.0 * double(i) / rate)));
        out.push_back(make("roll.wav", r, 0.7));
    }
    out.push_back(make("touchdown.wav", strike(0.35, 70.0, 0.08, 0.5, 31), 0.9));
    out.push_back(make("click.wav", strike(0.08, 2200.0, 0.015, 0.4, 37), 0.6));
    {
        // Two strikes 0.3 s apart; the second starts at frame 6615 and its 4410 frames end exactly
        // with the buffer.
        std::vector<float> g(std::size_t(frames(0.5)), 0.0f);
        add(g, strike(0.15, 900.0, 0.03, 0.5, 41), 0.0, 1.0);
        add(g, strike(0.2, 400.0, 0.05, 0.5, 43), 0.3, 1.0);
        out.push_back(make("gear.wav", g, 0.7));
    }
    {
        std::vector<float> a = noise(0.4, 1500.0, 47);
        // Half a sine as envelope: silent at the start, loudest in the middle and almost silent at
        // the end.
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = float(a[i] * std::sin(std::numbers::pi * double(i) / a.size()));
        out.push_back(make("airbrakes.wav", a, 0.6));
    }
    out.push_back(make("release.wav", strike(0.3, 180.0, 0.05, 0.6, 53), 0.9));
    out.push_back(make("crash.wav", strike(1.5, 50.0, 0.4, 0.8, 59), 1.0));
    out.push_back(make("impact.wav", strike(0.6, 60.0, 0.12, 0.6, 61), 1.0));
    out.push_back(make("creak.wav", glide(0.7, 85.0, 70.0, {1.0, 0.6, 0.4, 0.3}), 0.5));
    // Piston engine: the firing frequency of a six-cylinder engine (three
    // firings a turn) at 700 and 2700 rpm, with its harmonics; whole
    // periods in one second.
    std::vector<double> const piston = {1.0, 0.7, 0.5, 0.35, 0.25, 0.15};
    // 700 rpm is 11.67 turns a second, times three firings gives 35 Hz; 2700 rpm gives 135 Hz in
    // the same way.
    out.push_back(make("engine_idle.wav", harmonics(1.0, 35.0, piston, flat), 0.7));
    out.push_back(make("engine_full.wav", harmonics(1.0, 135.0, piston, flat), 0.8));
    // Glides up to the 35 Hz of the idle loop, and the stop sound glides down from there, so the
    // pitches meet.
    out.push_back(make("engine_start.wav", glide(1.2, 8.0, 35.0, piston), 0.7));
    out.push_back(make("engine_stop.wav", glide(0.8, 35.0, 5.0, piston), 0.6));
    // Electric motor: a whine at 14 poles' switching frequency at 2000 rpm
    // (467 Hz) over a propeller hum.
    out.push_back(make("motor.wav", harmonics(1.0, 467.0, {0.4, 0.2, 0.1}, flat), 0.6));
    out.push_back(make("pylon_motor.wav", glide(2.5, 180.0, 220.0, {1.0, 0.3}), 0.4));
    // Half a second holds 30 periods of the 60 Hz tone and two of the 4 Hz swell, so this loop
    // joins as well.
    out.push_back(make("seek.wav", harmonics(0.5, 60.0, {1.0, 0.4}, [](double t) {
                           return 0.5 + 0.5 * std::sin(two_pi * 4.0 * t);
                       }),
                       0.4));
    return out;
}

std::string wavBytes(Sample const& s) {
    // Appends the low `bytes` bytes of v, lowest first, whatever the byte order of the machine.
    auto put = [](std::string& b, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += char((v >> (8 * i)) & 0xff);
    };
    std::string b = "RIFF";
    // The RIFF size leaves out its own first eight bytes: 44 bytes of header less 8 is 36. One
    // second of sound has 44100 data bytes, so 44136 stands here.
    put(b, std::uint32_t(36 + 2 * s.data.size()), 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    put(b, 1, 2);  // PCM
    put(b, 1, 2);  // mono
    put(b, rate, 4);
    // Bytes per second, then bytes per frame; both follow from 16-bit mono and must change with
    // the format.
    put(b, rate * 2, 4);
    put(b, 2, 2);
    put(b, 16, 2);
    b += "data";
    put(b, std::uint32_t(2 * s.data.size()), 4);
    // Clamping keeps overshoot from wrapping to the opposite sign. Both ends map to 32767 in size,
    // and negative values go out as two's complement: -0.5 becomes -16384, bytes 00 c0.
    for (float x : s.data) put(b, std::uint16_t(std::int16_t(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))), 2);
    return b;
}

namespace {

// Keys are written as given, without escaping. The test compares the text with the committed files
// byte for byte, so even a change of spacing means writing those again.
std::string block(char const* name, std::vector<std::string> const& keys) {
    std::string s = std::string(name) + " {\n";
    for (auto const& k : keys) s += "   " + k + "\n";
    return s + "}\n";
}

// main_wheel goes into the gear_part block as the name of the part that block is for.
std::string gliderBlocks(std::string const& main_wheel) {
    std::string s;
    s += block("wind", {"sample = wind.wav", "speed_min = 40", "speed_max = 250", "gain = 0.7", "quad_gain = true"});
    s += block("airbrake_wind", {"sample = wind.wav", "speed_min = 50", "speed_max = 200", "airbrake_min = 0",
                                 "airbrake_max = 1", "gain = 0.4"});
    s += block("slip_wind", {"sample = wind.wav", "speed_min = 50", "speed_max = 200", "beta_min = 5",
                             "beta_max = 15", "gain = 0.3"});
    s += block("stall_wind", {"sample = wind.wav", "speed_min = 40", "speed_max = 150", "alpha_min = 10",
                              "alpha_max = 16", "gain = 0.3"});
    s += block("gear_wind", {"sample = wind.wav", "speed_min = 60", "speed_max = 200", "gain = 0.2"});
    s += block("vario", {"lift_sample = lift.wav", "sink_sample = sink.wav", "sink_limit = -1.0", "lift_gain = 0.5",
                         "sink_gain = 0.35", "vario_speed = 0.2", "vario_base = 1.0"});
    s += block("gear_ext", {"sample = gear.wav", "gain = 0.6"});
    s += block("gear_ret", {"sample = gear.wav", "gain = 0.6", "pitch = 0.9"});
    s += block("flaps_ext", {"sample = click.wav", "gain = 0.5"});
    s += block("airbrakes_ext", {"sample = airbrakes.wav", "gain = 0.5"});
    s += block("release", {"sample = release.wav", "gain = 0.8"});
    s += block("crash", {"sample = crash.wav", "gain = 1.0"});
    s += block("creak", {"sample = creak.wav", "gain = 0.5"});
    s += block("impact", {"sample = impact.wav", "gain = 1.0"});
    s += block("gear_part", {"name = " + main_wheel, "sample = roll.wav", "contact = touchdown.wav", "pitch_min = 0",
                             "pitch_max = 20", "speed_min = 0", "speed_max = 8", "gain = 0.6", "contact_gain = 0.8"});
    return s;
}

// Initialised at run time, so configs() must not be called from another file's static initialiser.
std::string const header =
    "# Sounds of this aircraft, written by vt_soundgen (tools/soundgen); the\n"
    "# samples in sound/ are synthesised by the same tool (make demo).\n";

}  // namespace

std::vector<Config> configs() {
    std::vector<Config> out;
    for (char const* glider : {"stdcirrus", "ls8", "ventus2", "twin2", "antares18s"})
        out.push_back({glider, header + gliderBlocks("MainWheel")});
    // Idle and full power share one sample and one speed and differ only in gain, 0.3 against 0.7.
    std::string const electric = block(
        "engine_part",
        {"pylon_sample = wind.wav", "idle_sample = motor.wav", "full_sample = motor.wav",
         "extend_sample = pylon_motor.wav", "retract_sample = pylon_motor.wav", "seek_sample = seek.wav",
         "idle_rpm = 2000", "full_rpm = 2000", "pylon_speed_min = 50", "pylon_speed_max = 150", "pylon_gain = 0.4",
         "idle_gain = 0.3", "full_gain = 0.7", "extend_gain = 0.5", "retract_gain = 0.5", "seek_gain = 0.4"});
    out.push_back({"antares20e", header + gliderBlocks("MainWheel") + electric});
    std::string tug = header;
    tug += block("wind", {"sample = wind.wav", "speed_min = 40", "speed_max = 250", "gain = 0.5", "quad_gain = true"});
    tug += block("release", {"sample = release.wav", "gain = 0.8"});
    tug += block("crash", {"sample = crash.wav"});
    tug += block("impact", {"sample = impact.wav"});
    for (char const* wheel : {"LeftMain", "RightMain"})
        tug += block("gear_part", {std::string("name = ") + wheel, "sample = roll.wav", "contact = touchdown.wav",
                                   "pitch_min = 0", "pitch_max = 25", "speed_min = 0", "speed_max = 10",
                                   "gain = 0.4", "contact_gain = 0.6"});
    // idle_rpm and full_rpm are the speeds for which the two loops were rendered; change them
    // together with the 35 and 135 Hz in samples().
    tug += block("engine_part", {"idle_sample = engine_idle.wav", "full_sample = engine_full.wav",
                                 "start_sample = engine_start.wav", "stop_sample = engine_stop.wav", "idle_rpm = 700",
                                 "full_rpm = 2700", "idle_gain = 0.5", "full_gain = 0.9", "start_gain = 0.7",
                                 "stop_gain = 0.6"});
    out.push_back({"pawnee", tug});
    return out;
}

}  // namespace VtSoundSynth
