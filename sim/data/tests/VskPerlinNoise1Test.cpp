/*
 * Pins the noise generator to fixed numbers, from the integer hash up through smoothing and
 * interpolation to the octave sum. The layers are checked bottom up, so a change in the hash also
 * shifts the exact values expected of the layers above it.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "control/VskPerlinNoise1.h"

namespace {

TEST(VskPerlinNoise1Test, LatticeNoise) {
    VskPerlinNoise1 noise;
    struct Case {
        int n;
        double value;
    } cases[] = {
        {0, 1.0 - 1376312589.0 / 1073741824.0},
        {1, -0.2263730512931943},
        {-1, 0.9001262886449695},
        {2, 0.29363288078457117},
        {7, 0.12306251656264067},
        {123456, -0.9669647933915257},
        // 32-bit wrap-around: the extremes hash like 0 and -1.
        {-2147483647 - 1, -0.2817909838631749},
        {2147483647, 0.9001262886449695},
    };
    // The first row works the scaling out: 1 - 1376312589 / 1073741824 is about -0.2818, which the
    // smallest int must give too.
    for (Case const& c : cases) EXPECT_DOUBLE_EQ(noise.Noise(c.n), c.value) << c.n;
    for (int n = -50; n < 50; ++n) {
        EXPECT_GT(noise.Noise(n), -1.0);
        EXPECT_LE(noise.Noise(n), 1.0);
    }
}

TEST(VskPerlinNoise1Test, SmoothingAndInterpolation) {
    VskPerlinNoise1 noise;
    EXPECT_DOUBLE_EQ(noise.SmoothedNoise(1), noise.Noise(1) / 2 + noise.Noise(0) / 4 + noise.Noise(2) / 4);
    EXPECT_DOUBLE_EQ(noise.CosineInterpolate(2.0, 4.0, 0.0), 2.0);
    EXPECT_DOUBLE_EQ(noise.CosineInterpolate(2.0, 4.0, 0.5), 3.0);
    EXPECT_DOUBLE_EQ(noise.CosineInterpolate(2.0, 4.0, 1.0), 4.0);
    // At a whole x the fraction is zero, so interpolation has to return the smoothed lattice value
    // itself.
    for (int x : {-3, 0, 5}) EXPECT_DOUBLE_EQ(noise.InterpolatedNoise(x), noise.SmoothedNoise(x));
    EXPECT_NEAR(noise.InterpolatedNoise(2.5), 0.05859134602360427, 1e-15);
    // Negative x: truncation toward zero, negative fraction.
    EXPECT_NEAR(noise.InterpolatedNoise(-1.25), 0.1780024488515065, 1e-15);
    // Continuous across lattice points.
    EXPECT_NEAR(noise.InterpolatedNoise(3.0 - 1e-9), noise.InterpolatedNoise(3.0), 1e-8);
    EXPECT_TRUE(std::isfinite(noise.InterpolatedNoise(1e12)));
}

TEST(VskPerlinNoise1Test, Octaves) {
    VskPerlinNoise1 noise;
    for (double x : {-2.7, 0.3, 11.9}) EXPECT_DOUBLE_EQ(noise.getNoise(x), noise.InterpolatedNoise(x));
    noise.octaves_ = 4;
    noise.persistence_ = 0.5;
    EXPECT_NEAR(noise.getNoise(0.3), -0.05647255212133688, 1e-15);
    // With persistence still 0.5, one octave or fewer gives exactly zero, not plain noise; zero
    // and negative counts must not fail either.
    for (int octaves : {1, 0, -3}) {
        noise.octaves_ = octaves;
        EXPECT_EQ(noise.getNoise(0.3), 0.0);
    }
    // The same x gives the same value every time, in any instance.
    VskPerlinNoise1 a, b;
    EXPECT_EQ(a.getNoise(4.2), b.getNoise(4.2));
}

}  // namespace
