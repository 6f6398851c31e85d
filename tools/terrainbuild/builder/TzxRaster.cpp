/*
 * Holds a grid of heights that can be read smoothly between its points, and wears such a grid down
 * by running water. Each erosion pass finds where every point drains, lists the points outlets
 * first, adds up the drained areas from the top down, lowers the heights from the outlets up and,
 * if asked, smooths them. The steps share arrays indexed by row * columns + column, and their
 * order matters because each works on what the earlier ones left.
 */
#include "TzxRaster.h"

#include <algorithm>
#include <cmath>

TzxRaster::TzxRaster(int rows, int cols, double spacing, double north0, double east0)
    : rows_(rows),
      cols_(cols),
      spacing_(spacing),
      north0_(north0),
      east0_(east0),
      h_(static_cast<std::size_t>(rows) * cols, 0.0f) {}

bool TzxRaster::covers(double north, double east) const {
    double const y = (north - north0_) / spacing_, x = (east - east0_) / spacing_;
    return y >= 0.0 && x >= 0.0 && y <= rows_ - 1 && x <= cols_ - 1;
}

namespace {

// Catmull-Rom weights of the four points around t in 0..1.
void weights(double t, double w[4]) {
    // The weights sum to 1. At t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625; the negative
    // outer ones let the curve rise or dip slightly beyond the samples.
    double const t2 = t * t, t3 = t2 * t;
    w[0] = 0.5 * (-t3 + 2.0 * t2 - t);
    w[1] = 0.5 * (3.0 * t3 - 5.0 * t2 + 2.0);
    w[2] = 0.5 * (-3.0 * t3 + 4.0 * t2 + t);
    w[3] = 0.5 * (t3 - t2);
}

}  // namespace

double TzxRaster::sample(double north, double east) const {
    if (h_.empty()) return 0.0;
    double const y = std::clamp((north - north0_) / spacing_, 0.0, double(rows_ - 1));
    double const x = std::clamp((east - east0_) / spacing_, 0.0, double(cols_ - 1));
    // The last row is read as the far end of the cell before it: with 10 rows, y = 9 gives r = 8
    // and t = 1, where the weights are 0, 0, 1, 0.
    int const r = std::min(static_cast<int>(y), rows_ - 2 < 0 ? 0 : rows_ - 2);
    int const c = std::min(static_cast<int>(x), cols_ - 2 < 0 ? 0 : cols_ - 2);
    double wy[4], wx[4];
    weights(y - r, wy);
    weights(x - c, wx);
    double sum = 0.0;
    for (int j = 0; j < 4; ++j) {
        int const rr = std::clamp(r - 1 + j, 0, rows_ - 1);
        double row = 0.0;
        for (int i = 0; i < 4; ++i) row += wx[i] * at(rr, std::clamp(c - 1 + i, 0, cols_ - 1));
        sum += wy[j] * row;
    }
    return sum;
}

void tzxErode(TzxRaster& raster, TzxErosionParams const& params, std::vector<float> const& weight) {
    int const R = raster.rows(), C = raster.cols();
    if (R < 3 || C < 3) return;
    std::size_t const n = static_cast<std::size_t>(R) * C;
    std::vector<float>& h = raster.values();
    double const s = raster.spacing();
    // A weight list whose size differs from the grid's, such as an empty one, counts as 1
    // everywhere.
    auto w = [&](std::size_t i) { return weight.size() == n ? double(weight[i]) : 1.0; };
    static int const dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    static int const dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    double const dist[8] = {s * std::sqrt(2.0), s, s * std::sqrt(2.0), s, s, s * std::sqrt(2.0), s, s * std::sqrt(2.0)};

    std::vector<std::uint32_t> order(n), receiver(n), first(n + 1), donors(n), stack;
    std::vector<float> rdist(n);
    std::vector<double> area(n);
    for (int pass = 0; pass < params.passes; ++pass) {
        // Each point drains to its steepest lower neighbour; the border and
        // pits keep their water.
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                std::size_t const i = static_cast<std::size_t>(r) * C + c;
                receiver[i] = static_cast<std::uint32_t>(i);
                rdist[i] = static_cast<float>(s);
                // Skipping the border also keeps the neighbour indices below inside the grid.
                if (r == 0 || c == 0 || r == R - 1 || c == C - 1) continue;
                // Starting from 0 with a strict comparison admits only lower neighbours, so
                // drainage can't run in a circle. On a tie the first neighbour in the table wins.
                double best = 0.0;
                for (int k = 0; k < 8; ++k) {
                    std::size_t const j = static_cast<std::size_t>(r + dr[k]) * C + c + dc[k];
                    double const slope = (h[i] - h[j]) / dist[k];
                    if (slope > best) {
                        best = slope;
                        receiver[i] = static_cast<std::uint32_t>(j);
                        rdist[i] = static_cast<float>(dist[k]);
                    }
                }
            }
        // Every point after the one it drains to: the drainage trees walked
        // from their outlets, in the order of the points (linear time, the
        // same order on every machine).
        std::fill(first.begin(), first.end(), 0u);
        // Donors are counted one slot up, so that the running sum turns counts into start
        // positions: counts 2, 0, 1 give 0, 2, 2, 3, and point i's donors lie from first[i] up to
        // first[i + 1].
        for (std::size_t i = 0; i < n; ++i)
            if (receiver[i] != i) ++first[receiver[i] + 1];
        for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
        {
            // A copy serves as the write positions, since first is still needed for the walk.
            std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
            for (std::size_t i = 0; i < n; ++i)
                if (receiver[i] != i) donors[fill[receiver[i]]++] = static_cast<std::uint32_t>(i);
        }
        std::size_t count = 0;
        for (std::size_t o = 0; o < n; ++o) {
            if (receiver[o] != o) continue;
            stack.assign(1, static_cast<std::uint32_t>(o));
            while (!stack.empty()) {
                std::uint32_t const i = stack.back();
                stack.pop_back();
                order[count++] = i;
                for (std::uint32_t d = first[i]; d < first[i + 1]; ++d) stack.push_back(donors[d]);
            }
        }
        // Catchments from the top down.
        std::fill(area.begin(), area.end(), s * s);
        // Going backwards, a point has received the area of all its donors before it passes its
        // own on.
        for (std::size_t k = count; k-- > 0;) {
            std::uint32_t const i = order[k];
            if (receiver[i] != i) area[receiver[i]] += area[i];
        }
        // Incision from the outlets up, each point against its outlet's new
        // height (implicit, so never below it).
        for (std::size_t k = 0; k < count; ++k) {
            std::uint32_t const i = order[k];
            std::uint32_t const j = receiver[i];
            if (j == i) continue;
            double const f = params.k * w(i) * std::sqrt(area[i]) / rdist[i];
            // With f = 1, a point at 100 above a receiver at 80 drops to 90; a larger f brings it
            // closer to 80 but not past it.
            double const hn = (h[i] + f * h[j]) / (1.0 + f);
            h[i] = static_cast<float>(std::max(double(h[j]), hn));
        }
        // Creep softens the cut edges.
        if (params.creep > 0.0) {
            // Means are taken from a copy, so the result doesn't depend on the order in which
            // points are visited.
            std::vector<float> const old = h;
            for (int r = 1; r < R - 1; ++r)
                for (int c = 1; c < C - 1; ++c) {
                    std::size_t const i = static_cast<std::size_t>(r) * C + c;
                    double const mean = (old[i - 1] + old[i + 1] + old[i - C] + old[i + C]) / 4.0;
                    h[i] = static_cast<float>(old[i] + params.creep * w(i) * (mean - old[i]));
                }
        }
    }
}
