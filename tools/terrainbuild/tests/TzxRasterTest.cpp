// The height raster's sampling and the erosion the demo ridges are worn
// with: gullies cut into smooth slopes, no pits dug, no work where the
// weight is nought.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "TzxNoise.h"
#include "TzxRaster.h"

namespace {

TEST(TzxRaster, SamplesExactlyAtPointsAndLinearRampsBetween) {
    TzxRaster r(8, 10, 20.0, -70.0, 100.0);
    for (int i = 0; i < r.rows(); ++i)
        for (int j = 0; j < r.cols(); ++j) r.at(i, j) = static_cast<float>(3.0 * i - 2.0 * j);
    EXPECT_DOUBLE_EQ(r.sample(r.north(3), r.east(4)), 1.0);
    // Inside the outer ring the cubic reproduces a plane.
    for (double n : {-41.0, -12.5, 33.3})
        for (double e : {131.0, 177.7, 219.0})
            EXPECT_NEAR(r.sample(n, e), 3.0 * (n + 70.0) / 20.0 - 2.0 * (e - 100.0) / 20.0, 1e-4) << n << " " << e;
    // Beyond the border the border's values.
    EXPECT_DOUBLE_EQ(r.sample(-500.0, 100.0), 0.0);
    EXPECT_TRUE(r.covers(r.north(7), r.east(9)));
    EXPECT_FALSE(r.covers(r.north(7) + 0.1, r.east(0)));
    EXPECT_FALSE(r.covers(r.north(0), r.east(0) - 0.1));
}

// A cone with a little seeded roughness, as a mountain before it is worn.
TzxRaster cone(int n, double spacing) {
    TzxRaster r(n, n, spacing, 0.0, 0.0);
    double const c = (n - 1) * spacing / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double const d = std::hypot(r.north(i) - c, r.east(j) - c);
            r.at(i, j) = static_cast<float>(1500.0 - 0.35 * d + 4.0 * TzxNoise::fractal(5, j / 7.0, i / 7.0, 3));
        }
    return r;
}

// How much the heights vary around a ring at distance d from the middle,
// after the mean slope is taken out: spurs and gullies.
double roughness(TzxRaster const& r, double d) {
    double const c = (r.rows() - 1) * r.spacing() / 2;
    int const n = 720;
    std::vector<double> h(n);
    double mean = 0.0;
    for (int k = 0; k < n; ++k) {
        double const a = k * 2.0 * M_PI / n;
        h[k] = r.sample(c + d * std::sin(a), c + d * std::cos(a));
        mean += h[k] / n;
    }
    double var = 0.0;
    for (double v : h) var += (v - mean) * (v - mean) / n;
    return std::sqrt(var);
}

TEST(TzxErosion, CutsGulliesIntoTheSlopesWithoutDiggingPits) {
    TzxRaster const before = cone(129, 40.0);
    TzxRaster worn = before;
    // Strong enough to show in a few passes on this small a catchment.
    TzxErosionParams p;
    p.k = 0.03;
    p.creep = 0.0;
    tzxErode(worn, p);
    // Down the slope the surface is furrowed, more so the larger the
    // catchments, well beyond the roughness it started with.
    EXPECT_GT(roughness(worn, 1300.0), 1.8 * roughness(before, 1300.0));
    EXPECT_GT(roughness(worn, 2000.0), roughness(worn, 1300.0));
    // Nothing rises, and every point still drains: no point is lower than
    // all of its neighbours (the implicit step stops at the outlet).
    int pits = 0, raised = 0;
    for (int i = 1; i + 1 < worn.rows(); ++i)
        for (int j = 1; j + 1 < worn.cols(); ++j) {
            raised += worn.at(i, j) > before.at(i, j);
            bool lowest = true;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    if ((di || dj) && worn.at(i + di, j + dj) <= worn.at(i, j)) lowest = false;
            pits += lowest;
        }
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(pits, 0);
}

TEST(TzxErosion, WeightNoughtLeavesTheGroundAlone) {
    TzxRaster const before = cone(65, 40.0);
    TzxRaster worn = before;
    // No wear in the western half, creep included.
    std::vector<float> weight(before.values().size(), 1.0f);
    for (int i = 0; i < before.rows(); ++i)
        for (int j = 0; j < before.cols() / 2; ++j) weight[static_cast<std::size_t>(i) * before.cols() + j] = 0.0f;
    tzxErode(worn, TzxErosionParams(), weight);
    int changed_w = 0, changed_e = 0;
    for (int i = 0; i < before.rows(); ++i)
        for (int j = 0; j < before.cols(); ++j)
            (j < before.cols() / 2 ? changed_w : changed_e) += worn.at(i, j) != before.at(i, j);
    EXPECT_EQ(changed_w, 0);
    EXPECT_GT(changed_e, before.rows() * before.cols() / 4);
}

}  // namespace
