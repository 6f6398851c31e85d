/*
 * Tests the gradient noise in one, two and three dimensions and the octave sums built on it. The
 * noise tables belong to the whole process, so the tests choose a lattice size with
 * setNoiseFrequency before they sample, and the state before any choice is examined in a separate
 * process. Sample points come from a generator with a fixed seed, which makes runs repeatable. The
 * checks cover zeros at lattice points, continuity, bounds, period, fixed reference values, size
 * limits and extreme input.
 */
#include "AmxNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Sample {
    double x, y, z;
};

// The generator is seeded anew on each call, so equal arguments give equal points, and its state
// is separate from the rand() sequence that some tests disturb.
std::vector<Sample> samplePoints(int count, double range)
{
    std::mt19937 gen(1234);
    std::uniform_real_distribution<double> d(-range, range);
    std::vector<Sample> out;
    for (int i = 0; i < count; ++i)
        out.push_back({d(gen), d(gen), d(gen)});
    return out;
}

double n2(double x, double y)
{
    double v[2] = {x, y};
    return AmxNoise::noise2(v);
}

double n3(double x, double y, double z)
{
    double v[3] = {x, y, z};
    return AmxNoise::noise3(v);
}

}  // namespace

// The tables are process-wide, so the untouched state is checked in a fresh
// process of this test executable.
TEST(AmxNoiseDeathTest, ZeroBeforeFrequencyIsChosen)
{
    // This style starts the executable again for the child instead of only forking, so a frequency
    // chosen by an earlier test in this process cannot leak into the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool allZero = true;
            for (Sample const& s : samplePoints(200, 50.0)) {
                // The child reports through its exit code alone, so the results are folded into
                // one flag: 0 means that every sample was zero.
                allZero = allZero && AmxNoise::noise1(s.x) == 0.0 && n2(s.x, s.y) == 0.0 &&
                          n3(s.x, s.y, s.z) == 0.0 &&
                          AmxNoise::perlinNoise2D(s.x, s.y, 2.0, 2.0, 4) == 0.0;
            }
            std::exit(allZero ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AmxNoise, ZeroAtLatticePointsAndContinuousAroundThem)
{
    for (int size : {4, 64, 256}) {
        AmxNoise::setNoiseFrequency(size);
        // The coordinates run below zero and, for size 4, over more than one period, so wrapping
        // of negative cells is covered too.
        for (int x = -7; x <= 7; x += 2) {
            for (int y = -3; y <= 5; y += 4) {
                EXPECT_EQ(AmxNoise::noise1(x), 0.0) << size << " " << x;
                EXPECT_EQ(n2(x, y), 0.0) << size << " " << x << "," << y;
                EXPECT_EQ(n3(x, y, x + y), 0.0) << size << " " << x << "," << y;
                // Approaching a lattice point from either cell gives values near 0.
                double const e = 1e-7;
                // A step of 1e-7 can move the value by only a small multiple of itself, so 1e-5
                // leaves ample room while a jump would still fail.
                EXPECT_NEAR(AmxNoise::noise1(x - e), 0.0, 1e-5);
                EXPECT_NEAR(n2(x - e, y + e), 0.0, 1e-5);
                EXPECT_NEAR(n3(x + e, y - e, x + y - e), 0.0, 1e-5);
            }
        }
    }
}

TEST(AmxNoise, SmoothBoundedAndNotFlat)
{
    AmxNoise::setNoiseFrequency(256);
    double const h = 1e-6;
    double largest[3] = {0, 0, 0};
    for (Sample const& s : samplePoints(2000, 300.0)) {
        double v[3] = {AmxNoise::noise1(s.x), n2(s.x, s.y), n3(s.x, s.y, s.z)};
        // Each corner contributes a unit gradient times an offset inside the cell, and that offset
        // is at most the cell's diagonal: 1, the root of 2 or the root of 3. Blending the corners
        // cannot exceed the largest of them.
        EXPECT_LE(std::fabs(v[0]), 1.0);
        EXPECT_LE(std::fabs(v[1]), std::sqrt(2.0));
        EXPECT_LE(std::fabs(v[2]), std::sqrt(3.0));
        // The gradients are unit vectors and the fade curve has slope <= 1.5,
        // so a tiny step changes the value by a tiny amount.
        EXPECT_NEAR(AmxNoise::noise1(s.x + h), v[0], 10 * h);
        EXPECT_NEAR(n2(s.x + h, s.y - h), v[1], 10 * h);
        EXPECT_NEAR(n3(s.x - h, s.y + h, s.z + h), v[2], 10 * h);
        for (int i = 0; i < 3; ++i)
            largest[i] = std::max(largest[i], std::fabs(v[i]));
    }
    // Noise that is constantly zero would pass all the checks above, so each dimension must also
    // reach a clear height somewhere.
    for (double l : largest)
        EXPECT_GT(l, 0.2);
}

// Neighbouring cells share their face corners, so the noise has no jumps at
// the faces; a wrong corner offset shows up here.
TEST(AmxNoise, ContinuousAcrossCellFaces)
{
    AmxNoise::setNoiseFrequency(32);
    double const e = 1e-9;
    for (Sample const& s : samplePoints(200, 40.0)) {
        // The integer below the sample is a cell face: for s.x = 3.7 the points 3 - e and 3 + e
        // lie in neighbouring cells. The other coordinates stay off the lattice, where the noise
        // is generally not zero and a mismatch can show. Each axis takes its turn as the crossing
        // one.
        double k = std::floor(s.x);
        EXPECT_NEAR(AmxNoise::noise1(k - e), AmxNoise::noise1(k + e), 1e-7);
        EXPECT_NEAR(n2(k - e, s.y), n2(k + e, s.y), 1e-7);
        EXPECT_NEAR(n2(s.y, k - e), n2(s.y, k + e), 1e-7);
        EXPECT_NEAR(n3(k - e, s.y, s.z), n3(k + e, s.y, s.z), 1e-7);
        EXPECT_NEAR(n3(s.y, k - e, s.z), n3(s.y, k + e, s.z), 1e-7);
        EXPECT_NEAR(n3(s.y, s.z, k - e), n3(s.y, s.z, k + e), 1e-7);
    }
}

TEST(AmxNoise, PeriodicInLatticeSize)
{
    // Size 1 is the extreme case, where all corners of a cell wrap to the same lattice point.
    for (int size : {1, 2, 8, 64, 256}) {
        AmxNoise::setNoiseFrequency(size);
        for (Sample const& s : samplePoints(100, 20.0)) {
            // The tolerance is needed because adding the period rounds the fraction of the
            // coordinate; the shifted point is not exactly the same place in its cell. The shifts
            // below also go backwards and by two periods.
            EXPECT_NEAR(AmxNoise::noise1(s.x + size), AmxNoise::noise1(s.x), 1e-9) << size;
            EXPECT_NEAR(n2(s.x, s.y - size), n2(s.x, s.y), 1e-9) << size;
            EXPECT_NEAR(n3(s.x + size, s.y, s.z - 2 * size), n3(s.x, s.y, s.z), 1e-9) << size;
        }
    }
}

// The lattice is fixed: srand(30757), then glibc's rand() draws the
// gradients and the permutation in the order of Perlin's reference noise.
// Expected values: a separate Python program of that reference over a Python
// copy of glibc's generator (TYPE_3 additive feedback, r[i-31] + r[i-3]).
TEST(AmxNoise, FixedValuesForTheFixedSeed)
{
    // One point serves all three functions: n1 uses x, n2 uses x and y, and n3 uses all of them.
    // Both sizes are given the same three points but different results, so a size that was ignored
    // would fail.
    struct Case {
        int size;
        double x, y, z;
        double n1, n2, n3;
    } const cases[] = {
        {256, 0.3, 1.7, -2.45, 0.2352000000001383, 0.44912747327031266, 0.068019246307101933},
        {256, 12.625, -7.2, 33.1, -0.33639907836914062, -0.28544347148053001, 0.16270244446616192},
        {256, -45.9, 100.05, 0.5, 0.057248437499956922, -0.10345562056027806, 0.45099136427116238},
        {16, 0.3, 1.7, -2.45, 0.18270000000003894, -0.26091911585426342, -0.16532249168950369},
        {16, 12.625, -7.2, 33.1, 0.007781982421875, 0.19813487769471561, -0.091494146914211955},
        {16, -45.9, 100.05, 0.5, -0.068849999999929606, -0.11235900641991983, -0.32020757237480135},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.x << "," << c.y << "," << c.z);
        AmxNoise::setNoiseFrequency(c.size);
        EXPECT_NEAR(AmxNoise::noise1(c.x), c.n1, 1e-12);
        EXPECT_NEAR(n2(c.x, c.y), c.n2, 1e-12);
        EXPECT_NEAR(n3(c.x, c.y, c.z), c.n3, 1e-12);
    }
}

TEST(AmxNoise, SameSizeGivesSameNoiseWhateverTheGeneratorDidBetween)
{
    auto const points = samplePoints(50, 40.0);
    AmxNoise::setNoiseFrequency(64);
    std::vector<double> first;
    for (Sample const& s : points)
        first.push_back(n3(s.x, s.y, s.z) + n2(s.y, s.z) + AmxNoise::noise1(s.x));

    // Another size in between means that the return to 64 has to restore the lattice, not merely
    // find it still in place.
    AmxNoise::setNoiseFrequency(16);
    double other = 0.0;
    for (Sample const& s : points)
        other += std::fabs(n3(s.x, s.y, s.z) - first[&s - points.data()]);
    EXPECT_GT(other, 0.0);

    // Leaves rand() in an unrelated state, so the lattice can only come out the same if it does
    // not depend on what was drawn before.
    std::srand(99);
    for (int i = 0; i < 1000; ++i)
        std::rand();
    // The second call checks that asking again for the same size does not draw a different
    // lattice.
    AmxNoise::setNoiseFrequency(64);
    AmxNoise::setNoiseFrequency(64);
    for (size_t i = 0; i < points.size(); ++i) {
        Sample const& s = points[i];
        // Exact equality is intended: the same tables and the same arithmetic must give the same
        // bits.
        EXPECT_EQ(n3(s.x, s.y, s.z) + n2(s.y, s.z) + AmxNoise::noise1(s.x), first[i]);
    }
}

TEST(AmxNoise, SizesOutsideTheTablesAreClampedOrRounded)
{
    struct Case {
        // Sizes below 1 become 1 and sizes above 256 become 256; between them the size drops to
        // the next lower power of two, so 100 gives 64 and 3 gives 2.
        int asked, used;
    } cases[] = {{0, 1}, {-5, 1}, {1000, 256}, {257, 256}, {100, 64}, {3, 2}};
    auto const points = samplePoints(40, 30.0);
    for (Case const& c : cases) {
        // The expected values come from the size that should result, and the asked size must then
        // reproduce them exactly.
        AmxNoise::setNoiseFrequency(c.used);
        std::vector<double> expected;
        for (Sample const& s : points)
            expected.push_back(n3(s.x, s.y, s.z));
        AmxNoise::setNoiseFrequency(c.asked);
        for (size_t i = 0; i < points.size(); ++i) {
            Sample const& s = points[i];
            EXPECT_EQ(n3(s.x, s.y, s.z), expected[i]) << c.asked;
        }
    }
}

TEST(AmxNoise, TinyLatticesAndExtremeCoordinatesStayFinite)
{
    // Small lattices have few distinct gradients (a drawn vector may be zero).
    for (int size : {1, 2, 4}) {
        AmxNoise::setNoiseFrequency(size);
        for (Sample const& s : samplePoints(300, 10.0)) {
            ASSERT_TRUE(std::isfinite(AmxNoise::noise1(s.x))) << size;
            ASSERT_TRUE(std::isfinite(n2(s.x, s.y))) << size;
            ASSERT_TRUE(std::isfinite(n3(s.x, s.y, s.z))) << size;
        }
    }
    AmxNoise::setNoiseFrequency(32);
    // 3e9 is beyond a 32-bit int yet still keeps its quarter as a double, while 1e300 is beyond
    // any integer type and has no fraction at all. Both signs are tried because rounding down
    // differs below zero.
    for (double x : {1e300, -1e300, 3e9 + 0.25, -3e9 - 0.25, -5000.5}) {
        EXPECT_TRUE(std::isfinite(AmxNoise::noise1(x))) << x;
        EXPECT_TRUE(std::isfinite(n2(x, -x))) << x;
        EXPECT_TRUE(std::isfinite(n3(x, 0.5, x))) << x;
    }
    double const inf = std::numeric_limits<double>::infinity();
    // NaN must come through as NaN. Infinity has no cell and no fraction, so it is expected to
    // give NaN as well.
    EXPECT_TRUE(std::isnan(AmxNoise::noise1(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(n2(inf, 0.5)));
}

TEST(AmxNoise, FractalSumsAddScaledOctaves)
{
    AmxNoise::setNoiseFrequency(128);
    for (Sample const& s : samplePoints(30, 25.0)) {
        // A single octave is the plain noise, bit for bit, and a count of zero or less is an empty
        // sum.
        EXPECT_EQ(AmxNoise::perlinNoise1D(s.x, 2.0, 2.0, 1), AmxNoise::noise1(s.x));
        EXPECT_EQ(AmxNoise::perlinNoise1D(s.x, 2.0, 2.0, 0), 0.0);
        EXPECT_EQ(AmxNoise::perlinNoise2D(s.x, s.y, 2.0, 2.0, -1), 0.0);
        EXPECT_EQ(AmxNoise::perlinNoise3D(s.x, s.y, s.z, 2.0, 2.0, 0), 0.0);

        // Each further octave multiplies the coordinate by the second factor and divides the noise
        // by the first. With 2 and 3 the terms are noise(x), noise(3x) / 2 and noise(9x) / 4.
        double expect1 = AmxNoise::noise1(s.x) + AmxNoise::noise1(s.x * 3) / 2 +
                         AmxNoise::noise1(s.x * 9) / 4;
        EXPECT_NEAR(AmxNoise::perlinNoise1D(s.x, 2.0, 3.0, 3), expect1, 1e-12);
        double expect2 = n2(s.x, s.y) + n2(s.x * 2, s.y * 2) / 1.5;
        EXPECT_NEAR(AmxNoise::perlinNoise2D(s.x, s.y, 1.5, 2.0, 2), expect2, 1e-12);
        // A factor of 0.5 makes the second octave coarser instead of finer, and 4 is its divisor;
        // the unequal factors would expose swapped arguments.
        double expect3 = n3(s.x, s.y, s.z) + n3(s.x / 2, s.y / 2, s.z / 2) / 4;
        EXPECT_NEAR(AmxNoise::perlinNoise3D(s.x, s.y, s.z, 4.0, 0.5, 2), expect3, 1e-12);
    }
}
