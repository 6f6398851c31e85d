#pragma once
// Lattice gradient noise in one, two and three dimensions and fractal sums of
// it. The tables are shared by the whole process and built lazily from a fixed
// seed, so equal lattice sizes always give equal noise.

class AmxNoise {
public:
    // Chooses the lattice size (number of distinct gradients) and makes the
    // next noise call rebuild the tables. Sizes are powers of two from 1 to
    // 256; a size outside that range is clamped to it and any other size is
    // rounded down to a power of two, so the tables are never overrun.
    static void setNoiseFrequency(int n);

    // Gradient noise at a point. 0 everywhere until setNoiseFrequency is called.
    static double noise1(double x);
    static double noise2(double const v[2]);
    static double noise3(double const v[3]);

    // Sums of n octaves: each octave's amplitude is divided by alpha and its
    // frequency multiplied by beta relative to the one before. 0 for n <= 0.
    static double perlinNoise1D(double x, double alpha, double beta, int n);
    static double perlinNoise2D(double x, double y, double alpha, double beta, int n);
    static double perlinNoise3D(double x, double y, double z, double alpha, double beta,
                                int n);
};
