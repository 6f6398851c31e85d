// vt_wavscan: a recorded WAV file, window by window, for the sound tests.
//
//   vt_wavscan FILE [-hop=S] [-lo=HZ] [-hi=HZ] [-band=HZ]
//
// Prints one line per window of 8192 frames (Hann), every hop seconds
// (default 0.25): its middle in seconds, the RMS of the samples, the RMS of
// the spectrum above -band (default 2000 Hz) and the frequency of the
// strongest component between -lo and -hi (default 150 and 2000 Hz,
// parabolic between bins). Reads 16-bit or float PCM, mono or stereo
// (mixed down); a data chunk still open (a recorder that was killed) is
// read to the end of the file.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "VtArgs.h"

namespace {

// The top byte is widened first: shifted left by 24 as a plain int, a value of 128 or more would
// overflow.
std::uint32_t le32(unsigned char const* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
unsigned le16(unsigned char const* p) { return unsigned(p[0] | p[1] << 8); }

// Walks the chunks until the first data chunk and appends one mono value per frame to out. The
// format chunk must come before the data; otherwise channels is still 0 and the file is refused. A
// file that can't be opened reads as empty and returns false too.
bool readSamples(std::string const& path, std::vector<double>& out, int& rate) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    unsigned tag = 0, channels = 0, bits = 0;
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        std::size_t len = le32(&b[pos + 4]);
        std::size_t const body = pos + 8;
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && len >= 16 && body + 16 <= b.size()) {
            tag = le16(&b[body]);
            channels = le16(&b[body + 2]);
            rate = int(le32(&b[body + 4]));
            bits = le16(&b[body + 14]);
            // 0xfffe marks the extensible format, whose real tag is in the first two bytes of the
            // sub-format, 24 bytes into the chunk.
            if (tag == 0xfffe && len >= 26 && body + 26 <= b.size()) tag = le16(&b[body + 24]);
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            // A length of 0 or one beyond the file's end means the header was never completed, so
            // everything that follows counts as samples.
            if (len == 0 || len > b.size() - body) len = b.size() - body;
            unsigned const bytes = bits / 8;
            if (channels < 1 || rate <= 0 || !((tag == 1 && bits == 16) || (tag == 3 && bits == 32))) return false;
            std::size_t const frame = std::size_t(channels) * bytes;
            // Only whole frames are read; a frame cut off at the end is dropped.
            for (std::size_t i = body; i + frame <= body + len; i += frame) {
                double s = 0.0;
                for (unsigned c = 0; c < channels; ++c) {
                    unsigned char const* p = &b[i + c * bytes];
                    if (tag == 1) {
                        s += std::int16_t(le16(p)) / 32768.0;
                    } else {
                        std::uint32_t const u = le32(p);
                        float v;
                        std::memcpy(&v, &u, 4);
                        s += v;
                    }
                }
                // The mean of the channels, so the mix can't exceed the input's range: 0.5 and
                // -0.1 give 0.2.
                out.push_back(s / channels);
            }
            return true;
        }
        // Chunks are padded to an even length: one with 5 bytes of content takes 8 + 5 + 1 = 14.
        pos = body + len + (len & 1);
    }
    return false;
}

// In-place forward transform without scaling; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
    std::size_t const n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        // Counts j upwards with its bits reversed, carrying from the top bit down: for n = 8 it
        // runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once.
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into ones of length len, until one spans the whole
    // array. It relies on the reordering above.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        double const ang = -2.0 * std::numbers::pi / double(len);
        std::complex<double> const w(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> u(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                std::complex<double> const x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    double hop = 0.25, lo = 150.0, hi = 2000.0, band = 2000.0;
    VtArgs args("vt_wavscan");
    args.number("hop", "S", hop, 0.01, 10.0);
    args.number("lo", "HZ", lo, 1.0, 20000.0);
    args.number("hi", "HZ", hi, 1.0, 20000.0);
    args.number("band", "HZ", band, 1.0, 20000.0);
    args.positional("FILE", [&](std::string const& v) {
        file = v;
        return true;
    });
    if (!args.parse(argc, argv)) return args.exitStatus();
    std::vector<double> x;
    int rate = 0;
    if (!readSamples(file, x, rate)) {
        std::fprintf(stderr, "vt_wavscan: %s is not a PCM WAV file we read\n", file.c_str());
        return 1;
    }
    // A power of two, as fft() needs. At 22050 Hz a window lasts 0.37 s and the bins are 2.69 Hz
    // apart.
    constexpr std::size_t n = 8192;
    std::vector<double> hann(n);
    for (std::size_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / n);
    double const df = double(rate) / n;
    std::printf("# time rms band_rms peak_hz (%d Hz, %zu frames)\n", rate, x.size());
    // At least one frame, or a short hop at a very low rate would never advance.
    std::size_t const step = std::max<std::size_t>(1, std::size_t(hop * rate));
    // Only full windows are measured: a recording under 8192 frames prints just the heading, and a
    // shorter rest at the end is left out.
    for (std::size_t start = 0; start + n <= x.size(); start += step) {
        std::vector<std::complex<double>> a(n);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // The RMS uses the samples before the Hann window, which would lower it.
            sum += x[start + i] * x[start + i];
            a[i] = x[start + i] * hann[i];
        }
        fft(a);
        double band_energy = 0.0, best = 0.0;
        std::size_t best_k = 0;
        // Skips the constant part at bin 0 and the mirrored upper half, which holds nothing new
        // for real input.
        for (std::size_t k = 1; k < n / 2; ++k) {
            double const p = std::norm(a[k]);
            if (k * df >= band) band_energy += p;
            if (k * df >= lo && k * df <= hi && p > best) {
                best = p;
                best_k = k;
            }
        }
        double peak = best_k * df;
        if (best_k > 0 && best_k + 1 < n / 2) {
            // The tiny offset keeps the logarithm finite when a bin is exactly 0.
            double const l = std::log(std::norm(a[best_k - 1]) + 1e-30), c = std::log(best + 1e-30),
                         r = std::log(std::norm(a[best_k + 1]) + 1e-30);
            // Curvature of the parabola through the three log powers, negative at a true peak.
            // With l = -2, c = 0 and r = -1 it is -3, and the peak moves 1/6 bin towards r.
            // Otherwise the bin's own frequency stands.
            double const d = l - 2.0 * c + r;
            if (d < 0.0) peak += 0.5 * (l - r) / d * df;
        }
        // Parseval, with the Hann window's mean square of 3/8.
        double const band_rms = std::sqrt(2.0 * band_energy / (double(n) * n * 0.375));
        std::printf("%.3f %.6f %.6f %.2f\n", (start + n / 2.0) / rate, std::sqrt(sum / n), band_rms, best > 0 ? peak : 0.0);
    }
    return 0;
}
