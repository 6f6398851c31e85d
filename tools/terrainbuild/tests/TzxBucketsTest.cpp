// The cell lattice the demo field finds roads and houses with: every box
// that holds a point is listed in the point's cell, in the boxes' order,
// also for points on cell borders and on the boxes' own edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TzxBuckets.h"

namespace {

bool holds(TzxBuckets::Box const& b, double n, double e) { return n >= b[0] && n <= b[1] && e >= b[2] && e <= b[3]; }

TEST(TzxBuckets, EveryBoxHoldingAPointIsListedInOrder) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> place(-3000.0, 3000.0), extent(0.0, 700.0);
    std::vector<TzxBuckets::Box> boxes;
    for (int i = 0; i < 200; ++i) {
        double const n = place(rng), e = place(rng);
        boxes.push_back({n, n + extent(rng), e, e + extent(rng)});
    }
    // Boxes of no extent, and one whose edges lie on cell borders.
    boxes.push_back({100.0, 100.0, -50.0, -50.0});
    boxes.push_back({-200.0, 200.0, -200.0, 200.0});
    TzxBuckets const cells(boxes, 200.0);

    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 20000; ++i) points.emplace_back(place(rng) * 1.2, place(rng) * 1.2);
    // The corners and edges of every box, exactly.
    for (auto const& b : boxes)
        for (double n : {b[0], b[1]})
            for (double e : {b[2], b[3]}) points.emplace_back(n, e);
    for (auto [n, e] : points) {
        auto const near = cells.near(n, e);
        EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
        for (std::uint32_t i = 0; i < boxes.size(); ++i) {
            if (!holds(boxes[i], n, e)) continue;
            ASSERT_TRUE(std::binary_search(near.begin(), near.end(), i)) << "box " << i << " at " << n << ", " << e;
        }
    }
    // Far outside, and without boxes, nothing.
    EXPECT_TRUE(cells.near(1e6, 0.0).empty());
    EXPECT_TRUE(cells.near(-1e6, -1e6).empty());
    EXPECT_TRUE(TzxBuckets({}, 100.0).near(0.0, 0.0).empty());
}

}  // namespace
