#pragma once
// Seeded noise for the builder's landscapes: integer hashes of lattice
// points and smooth value noise between them. Pure integer hashing, so the
// same seed gives the same ground on every machine.

#include <cstdint>

namespace TzxNoise {

// A hash of the lattice point to 0 .. 2^24 - 1.
std::uint32_t hash(std::uint32_t seed, std::int32_t x, std::int32_t y);
// The same as -1..1.
double lattice(std::uint32_t seed, std::int32_t x, std::int32_t y);
// The same as 0..1.
double unit(std::uint32_t seed, std::int32_t x, std::int32_t y);
// Quintic smoothstep of 0..1.
double smooth(double t);
// Value noise of period 1 between the lattice values, -1..1.
double value(std::uint32_t seed, double x, double y);
// octaves of value noise, each of half the wavelength and amplitude of the
// one before, the first of amplitude 1 (about -2..2 in all).
double fractal(std::uint32_t seed, double x, double y, int octaves);

}  // namespace TzxNoise
