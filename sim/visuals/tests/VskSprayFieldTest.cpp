// The spray's coarse field, laid down on the CPU: against a cell-by-cell
// reference, its order independence, the nearest depth and its spread.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spray/VskSprayField.h"

namespace {

using Splat = VskSprayField::Splat;

constexpr float cut = 0.01f;

// Every cell of a w x h grid visited: its centre inside the square (GL's
// fill), the falloff by the texture's coordinate there, the cut applied.
struct Reference {
    int w, h;
    std::vector<float> through, depth;
    Reference(int w_, int h_) : w(w_), h(h_), through(std::size_t(w_) * h_, 1.0f), depth(through.size(), 1.0f) {}
    void add(Splat const& s, int texels) {
        float const scale = float(texels) / float(texels - 1);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                float const cx = i + 0.5f, cy = j + 0.5f;
                if (cx < s.x - s.half_x || cx >= s.x + s.half_x || cy < s.y - s.half_y || cy >= s.y + s.half_y)
                    continue;
                float const u = (cx - s.x) / s.half_x * scale, v = (cy - s.y) / s.half_y * scale;
                float const d = u * u + v * v;
                float const a = d < 1.0f ? s.alpha * VskSprayField::falloff(d) : 0.0f;
                if (!(a > cut)) continue;
                through[std::size_t(j) * w + i] *= 1.0f - a;
                depth[std::size_t(j) * w + i] = std::min(depth[std::size_t(j) * w + i], s.depth);
            }
    }
};

// Seeded splats of every kind: faint and strong, tiny and wide, across the
// grid's edges and wholly off it, halves differing in x and y.
std::vector<Splat> splats(int n, int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Splat> out;
    for (int k = 0; k < n; ++k) {
        float const life = u(random);
        out.push_back({-10.0f + (w + 20) * u(random), -10.0f + (h + 20) * u(random), 0.2f + 9.0f * u(random),
                       0.2f + 9.0f * u(random), 0.4f * life * life * life, u(random)});
    }
    return out;
}

TEST(VskSprayFieldTest, LaysWhatACellByCellFillLays) {
    struct Case {
        int w, h, texels;
        unsigned seed;
    };
    // Widths that are and are not whole groups of four; one-cell grids;
    // the AVX2 instructions (where the processor has them) and the plain
    // ones; all at once and one by one.
    bool const saved = VskSprayField::use_avx2_;
    for (bool const avx2 : {true, false})
        for (Case const c : {Case{128, 96, 32, 1}, Case{37, 23, 32, 2}, Case{1, 1, 32, 3}, Case{66, 5, 16, 4}}) {
            SCOPED_TRACE(avx2 ? "AVX2 where had" : "plain");
            VskSprayField::use_avx2_ = avx2;
            VskSprayField field;
            field.reset(c.w, c.h, c.texels);
            Reference ref(c.w, c.h);
            std::vector<Splat> const all = splats(400, c.w, c.h, c.seed);
            if (avx2) {
                field.add(all, cut);
            } else {
                for (Splat const& s : all) field.add(s, cut);
            }
            for (Splat const& s : all) ref.add(s, c.texels);
            int laid = 0;
            for (int j = 0; j < c.h; ++j)
                for (int i = 0; i < c.w; ++i) {
                    std::size_t const k = std::size_t(j) * c.w + i;
                    ASSERT_NEAR(field.through(i, j), ref.through[k], 2e-5f)
                        << c.w << " x " << c.h << " at " << i << ", " << j;
                    ASSERT_EQ(field.depth(i, j), ref.depth[k]) << c.w << " x " << c.h << " at " << i << ", " << j;
                    laid += ref.through[k] < 1.0f;
                }
            if (c.w > 1) {
                EXPECT_GT(laid, c.w * c.h / 4) << c.w << " x " << c.h;
            }
        }
    VskSprayField::use_avx2_ = saved;

    // Far off the grid, or not a number: nothing laid, nothing overrun.
    VskSprayField field;
    field.reset(16, 8, 32);
    float const nan = std::nanf("");
    for (Splat const s :
         {Splat{1e9f, 4, 3, 3, 0.5f, 0.5f}, Splat{-1e9f, -1e9f, 3, 3, 0.5f, 0.5f}, Splat{8, 4, 1e30f, 2, 0.5f, 0.5f},
          Splat{nan, 4, 3, 3, 0.5f, 0.5f}, Splat{8, nan, 3, 3, 0.5f, 0.5f}, Splat{8, 4, nan, 3, 0.5f, 0.5f},
          Splat{8, 4, 3, 3, nan, 0.5f}})
        field.add(s, cut);
    int laid = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 16; ++i) laid += field.through(i, j) < 1.0f;
    // Only the one 1e30 cells wide lays: across its four rows.
    EXPECT_EQ(laid, 16 * 4);
}

TEST(VskSprayFieldTest, WhiteParticlesCombineInAnyOrder) {
    std::vector<Splat> s = splats(200, 40, 30, 7);
    VskSprayField forward, backward;
    forward.reset(40, 30, 32);
    backward.reset(40, 30, 32);
    for (Splat const& x : s) forward.add(x, cut);
    std::reverse(s.begin(), s.end());
    for (Splat const& x : s) backward.add(x, cut);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i) {
            EXPECT_NEAR(forward.through(i, j), backward.through(i, j), 1e-5f);
            EXPECT_EQ(forward.depth(i, j), backward.depth(i, j));
        }

    // One opaque-centred particle on another: the centre lets through
    // the product of what each lets through.
    VskSprayField two;
    two.reset(9, 9, 32);
    two.add({4.5f, 4.5f, 3.0f, 3.0f, 0.5f, 0.7f}, cut);
    two.add({4.5f, 4.5f, 3.0f, 3.0f, 0.25f, 0.3f}, cut);
    EXPECT_NEAR(two.through(4, 4), 0.5f * 0.75f, 1e-6f);
    EXPECT_EQ(two.depth(4, 4), 0.3f);

    // Light and let-through, rounded once, sum to 255.
    std::vector<std::uint8_t> px;
    forward.pixels(px);
    ASSERT_EQ(px.size(), 40u * 30u * 4u);
    for (std::size_t k = 0; k < px.size(); k += 4) {
        EXPECT_EQ(px[k] + px[k + 3], 255);
        EXPECT_EQ(px[k], px[k + 1]);
        EXPECT_EQ(px[k], px[k + 2]);
    }
}

TEST(VskSprayFieldTest, EmptyCellsBesideTheCloudTakeItsNearestDepth) {
    VskSprayField field;
    field.reset(12, 10, 32);
    // A small bright square over cells 4..5 x 4..5, a farther one at 9, 2.
    field.add({5.0f, 5.0f, 1.0f, 1.0f, 0.9f, 0.4f}, cut);
    field.add({9.5f, 2.5f, 0.5f, 0.5f, 0.9f, 0.6f}, cut);
    ASSERT_LT(field.through(4, 4), 1.0f);
    ASSERT_LT(field.through(9, 2), 1.0f);
    ASSERT_EQ(field.through(3, 4), 1.0f);
    field.spreadDepth();
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 12; ++i) {
            bool const covered = field.through(i, j) < 1.0f;
            bool const near_first = i >= 3 && i <= 6 && j >= 3 && j <= 6;
            bool const near_second = i >= 8 && i <= 10 && j >= 1 && j <= 3;
            float const want = covered       ? (i == 9 && j == 2 ? 0.6f : 0.4f)
                               : near_first  ? 0.4f
                               : near_second ? 0.6f
                                             : 1.0f;
            EXPECT_EQ(field.depth(i, j), want) << i << ", " << j;
        }
}

}  // namespace

// The composite's rows: every cell within one of a covered one lies in
// exactly one of them, and each row's span ends on such a cell. Grids of a
// few clouds apart, one cell, and an empty one.
TEST(VskSprayFieldTest, CoverageHoldsEveryCellTheFilterReaches) {
    struct Case {
        int w, h, clouds;
        unsigned seed;
    } const cases[] = {{128, 96, 3, 1}, {37, 23, 2, 2}, {1, 1, 1, 3}, {64, 48, 0, 4}, {50, 40, 6, 5}};
    for (Case const& c : cases) {
        SCOPED_TRACE("grid " + std::to_string(c.w) + " x " + std::to_string(c.h));
        VskSprayField field;
        field.reset(c.w, c.h, 32);
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int k = 0; k < c.clouds; ++k) {
            // A small cloud of its own: spans that differ row by row.
            float const x = c.w * u(random), y = c.h * u(random);
            for (Splat s : splats(30, 6, 6, c.seed * 10 + unsigned(k))) {
                s.x += x - 3.0f;
                s.y += y - 3.0f;
                s.alpha = 0.05f + s.alpha;
                field.add(s, cut);
            }
        }
        auto covered = [&](int i, int j) {
            return i >= 0 && j >= 0 && i < c.w && j < c.h && field.through(i, j) < 1.0f;
        };
        auto reached = [&](int i, int j) {
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di)
                    if (covered(i + di, j + dj)) return true;
            return false;
        };
        std::vector<VskSprayField::Cells> rows;
        field.coverage(rows);
        std::vector<int> times(std::size_t(c.w) * c.h, 0);
        int last_row = -1;
        for (auto const& r : rows) {
            ASSERT_LE(0, r.i0);
            ASSERT_LE(r.i0, r.i1);
            ASSERT_LT(r.i1, c.w);
            ASSERT_LE(0, r.j0);
            ASSERT_LE(r.j0, r.j1);
            ASSERT_LT(r.j1, c.h);
            EXPECT_GT(r.j0, last_row) << "bottom row first, one span a row";
            last_row = r.j1;
            for (int j = r.j0; j <= r.j1; ++j) {
                EXPECT_TRUE(reached(r.i0, j) && reached(r.i1, j)) << "row " << j << " reaches past its cells";
                for (int i = r.i0; i <= r.i1; ++i) ++times[std::size_t(j) * c.w + i];
            }
        }
        int reach = 0;
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
                if (reached(i, j)) {
                    ++reach;
                    EXPECT_EQ(times[std::size_t(j) * c.w + i], 1) << i << ", " << j;
                } else {
                    EXPECT_LE(times[std::size_t(j) * c.w + i], 1) << i << ", " << j;
                }
        EXPECT_EQ(reach > 0, c.clouds > 0);
        EXPECT_EQ(rows.empty(), reach == 0);
    }
}
