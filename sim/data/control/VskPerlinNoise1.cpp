/*
 * Produces a repeatable pseudo-random curve without any stored random state. getNoise sums layers
 * of InterpolatedNoise, which splits the position into a lattice index and a fraction and blends
 * two SmoothedNoise values, each built from three Noise hashes.
 */
#include "control/VskPerlinNoise1.h"

#include <cmath>
#include <cstdint>

#include "Amx.h"

double VskPerlinNoise1::Noise(int n) {
    // 32-bit arithmetic that wraps around.
    std::uint32_t u = static_cast<std::uint32_t>(n);
    u = (u << 13) ^ u;
    std::uint32_t const m = (u * (u * u * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    return 1.0 - m / 1073741824.0;
}

double VskPerlinNoise1::SmoothedNoise(int n) {
    // Neighbours wrap around at the ends of the int range like the lattice hash.
    int const below = static_cast<int>(static_cast<std::uint32_t>(n) - 1u);
    int const above = static_cast<int>(static_cast<std::uint32_t>(n) + 1u);
    return Noise(n) / 2.0 + Noise(below) / 4.0 + Noise(above) / 4.0;
}

double VskPerlinNoise1::CosineInterpolate(double a, double b, double t) {
    // The weight has zero slope at t = 0 and t = 1, which flattens the curve at both ends; t =
    // 0.25 gives about 0.146.
    double const f = (1.0 - std::cos(t * Amx::pi)) * 0.5;
    return a * (1.0 - f) + b * f;
}

double VskPerlinNoise1::InterpolatedNoise(double x) {
    if (!std::isfinite(x)) return 0.0;
    double const whole = std::trunc(x);
    double const t = x - whole;
    // Lattice points beyond the int range wrap around modulo 2^32.
    int const i = static_cast<int>(static_cast<std::int64_t>(std::fmod(whole, 4294967296.0)));
    int const next = static_cast<int>(static_cast<std::uint32_t>(i) + 1u);
    return CosineInterpolate(SmoothedNoise(i), SmoothedNoise(next), t);
}

double VskPerlinNoise1::getNoise(double x) {
    int const n = octaves_ - 1;
    if (n <= 0) return 0.0;
    double total = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    for (int i = 0; i < n; ++i) {
        // The sum is not normalised: octaves_ 4 and persistence_ 0.7 give amplitudes 1, 0.7 and
        // 0.49, so it can approach 2.19.
        total += amplitude * InterpolatedNoise(frequency * x);
        amplitude *= persistence_;
        frequency *= 2.0;
    }
    return total;
}
