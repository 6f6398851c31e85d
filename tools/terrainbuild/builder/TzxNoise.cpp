/*
 * Hashes integer lattice points to repeatable numbers, blends the four around a point into smooth
 * noise and sums octaves of it. Nothing is kept between calls, so a result depends only on the
 * arguments.
 */
#include "TzxNoise.h"

#include <cmath>

namespace TzxNoise {

std::uint32_t hash(std::uint32_t seed, std::int32_t x, std::int32_t y) {
    std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h & 0xFFFFFF;
}

double lattice(std::uint32_t seed, std::int32_t x, std::int32_t y) { return hash(seed, x, y) / double(0x7FFFFF) - 1.0; }

double unit(std::uint32_t seed, std::int32_t x, std::int32_t y) { return hash(seed, x, y) / double(0xFFFFFF); }

// Slope and curvature are both zero at 0 and 1, so neighbouring cells join without a visible
// crease.
double smooth(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double value(std::uint32_t seed, double x, double y) {
    // floor, not a plain cast, keeps cells right below zero: x = -0.25 gives cell -1 and fraction
    // 0.75.
    double const fx = std::floor(x), fy = std::floor(y);
    auto const ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    double const u = smooth(x - fx), v = smooth(y - fy);
    double const a = lattice(seed, ix, iy), b = lattice(seed, ix + 1, iy);
    double const c = lattice(seed, ix, iy + 1), d = lattice(seed, ix + 1, iy + 1);
    return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

double fractal(std::uint32_t seed, double x, double y, int octaves) {
    double sum = 0.0, amp = 1.0, scale = 1.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * value(seed + 7919u * static_cast<std::uint32_t>(o), x * scale, y * scale);
        amp *= 0.5;
        scale *= 2.0;
    }
    return sum;
}

}  // namespace TzxNoise
