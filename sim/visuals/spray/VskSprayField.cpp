#include "VskSprayField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

typedef float V4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));

// The square root of the greatest d where the falloff still exceeds c,
// rounded up: from a table of 256 steps of c, each entry the reach of the
// step's lower end, which the reach of any c in the step does not exceed.
float reachFor(float c) {
    static std::array<float, 257> const table = [] {
        std::array<float, 257> t{};
        for (int k = 0; k <= 256; ++k) {
            float const c = static_cast<float>(k) / 256.0f;
            float lo = 0.0f, hi = 1.0f;
            for (int n = 0; n < 24; ++n) {
                float const mid = 0.5f * (lo + hi);
                (VskSprayField::falloff(mid) > c ? lo : hi) = mid;
            }
            t[static_cast<std::size_t>(k)] = std::min(1.0f, std::sqrt(hi) * 1.001f);
        }
        return t;
    }();
    if (!(c > 0.0f)) return 1.0f;
    if (c >= 1.0f) return 0.0f;
    return table[static_cast<std::size_t>(c * 256.0f)];
}

}  // namespace

void VskSprayField::reset(int w, int h, int texels) {
    width_ = std::max(0, w);
    height_ = std::max(0, h);
    // Rows padded to whole groups of four cells, so that a square's
    // cells go in groups with no odd ones at the ends.
    stride_ = (width_ + 3) / 4 * 4;
    // GL samples texel centres: the texture's falloff reaches the square's
    // edge at N / (N - 1) of the way from the centre.
    scale_ = texels > 1 ? static_cast<float>(texels) / static_cast<float>(texels - 1) : 1.0f;
    std::size_t const n = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_);
    through_.assign(n, 1.0f);
    depth_.assign(n, 1.0f);
}

struct VskSprayFieldLay {
    using Splat = VskSprayField::Splat;
    [[gnu::always_inline]] static inline void run(VskSprayField& f, Splat const& s, float cut) {
        if (!(s.half_x > 0.0f) || !(s.half_y > 0.0f) || !(s.alpha > cut) || !std::isfinite(s.x) || !std::isfinite(s.y))
            return;
        // Cells whose centres lie in [x - h, x + h), as GL fills.
        // Clamped before the cast: a square far off the grid is no overflow.
        auto range = [](float c, float h, int n, int& first, int& last) {
            float const top = static_cast<float>(n) + 1.0f;
            first = static_cast<int>(std::clamp(std::ceil(c - h - 0.5f), 0.0f, top));
            last = std::min(n - 1, static_cast<int>(std::clamp(std::ceil(c + h - 0.5f), 0.0f, top)) - 1);
        };
        // A faint particle passes the cut only near its centre: the cells
        // beyond the distance where alpha * falloff reaches it (falloff falls
        // all the way to d = 1) would be visited for nothing.
        float const reach = reachFor(cut / s.alpha) / f.scale_;
        int i0, i1, j0, j1;
        range(s.x, s.half_x * reach, f.width_, i0, i1);
        range(s.y, s.half_y * reach, f.height_, j0, j1);
        if (i0 > i1 || j0 > j1) return;
        // Whole groups of four; the cells outside the square get a distance
        // past the edge, so that nothing is laid there.
        int const g0 = i0 / 4 * 4, g1 = i1 / 4 * 4 + 4;
        f.u2_.resize(static_cast<std::size_t>(g1 - g0));
        float const ku = f.scale_ / s.half_x, kv = f.scale_ / s.half_y;
        for (int i = g0; i < g1; ++i) {
            float const u = (static_cast<float>(i) + 0.5f - s.x) * ku;
            f.u2_[static_cast<std::size_t>(i - g0)] = i >= i0 && i <= i1 ? u * u : 2.0f;
        }
        float const alpha = s.alpha, depth = s.depth;
        for (int j = j0; j <= j1; ++j) {
            float const v = (static_cast<float>(j) + 0.5f - s.y) * kv;
            float const v2 = v * v;
            std::size_t const row = static_cast<std::size_t>(j) * static_cast<std::size_t>(f.stride_);
            float* through = f.through_.data() + row;
            float* nearest = f.depth_.data() + row;
            float const* u2 = f.u2_.data() - g0;
            // Four cells at once (GCC's vectors: SSE here, whatever the target
            // has elsewhere).
            for (int i = g0; i < g1; i += 4) {
                V4 d, t, n;
                std::memcpy(&d, u2 + i, sizeof d);
                std::memcpy(&t, through + i, sizeof t);
                std::memcpy(&n, nearest + i, sizeof n);
                d += v2;
                V4 const a = alpha * VskSprayField::falloff<V4, float>(d);
                I4 const lays = (d < 1.0f) & (a > cut);
                t *= 1.0f - (lays ? a : V4{});
                n = (lays & (depth < n)) ? depth : n;
                std::memcpy(through + i, &t, sizeof t);
                std::memcpy(nearest + i, &n, sizeof n);
            }
        }
    }

    static void plain(VskSprayField& f, Splat const* s, std::size_t n, float cut) {
        for (std::size_t k = 0; k < n; ++k) run(f, s[k], cut);
    }
    // The same on processors with AVX2 and FMA: fewer instructions for the
    // same four cells. Picked at the first call rather than by the loader
    // (target_clones), whose resolver runs before a sanitizer's runtime.
    __attribute__((target("avx2,fma"))) static void wide(VskSprayField& f, Splat const* s, std::size_t n, float cut) {
        for (std::size_t k = 0; k < n; ++k) run(f, s[k], cut);
    }
    static void lay(VskSprayField& f, Splat const* s, std::size_t n, float cut) {
        static bool const avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        (avx2 && VskSprayField::use_avx2_ ? wide : plain)(f, s, n, cut);
    }
};

void VskSprayField::add(Splat const& s, float cut) { VskSprayFieldLay::lay(*this, &s, 1, cut); }

void VskSprayField::add(std::vector<Splat> const& splats, float cut) {
    VskSprayFieldLay::lay(*this, splats.data(), splats.size(), cut);
}

void VskSprayField::spreadDepth() {
    if (width_ == 0 || height_ == 0) return;
    // The least of each 3 x 3 block, as the least of three in a row, then
    // of those in three rows.
    spread_.resize(depth_.size());
    std::size_t const stride = static_cast<std::size_t>(stride_);
    for (int j = 0; j < height_; ++j) {
        float const* d = depth_.data() + static_cast<std::size_t>(j) * stride;
        float* m = spread_.data() + static_cast<std::size_t>(j) * stride;
        for (int i = 0; i < width_; ++i) {
            float v = d[i];
            if (i > 0) v = std::min(v, d[i - 1]);
            if (i + 1 < width_) v = std::min(v, d[i + 1]);
            m[i] = v;
        }
    }
    for (int j = 0; j < height_; ++j) {
        float const* m = spread_.data() + static_cast<std::size_t>(j) * stride;
        float const* below = j > 0 ? m - stride : m;
        float const* above = j + 1 < height_ ? m + stride : m;
        float const* through = through_.data() + static_cast<std::size_t>(j) * stride;
        float* d = depth_.data() + static_cast<std::size_t>(j) * stride;
        // Covered cells keep their own.
        for (int i = 0; i < width_; ++i)
            if (!(through[i] < 1.0f)) d[i] = std::min(m[i], std::min(below[i], above[i]));
    }
}

void VskSprayField::pixels(std::vector<std::uint8_t>& out) const {
    out.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    std::uint8_t* px = out.data();
    for (int j = 0; j < height_; ++j) {
        float const* row = through_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(stride_);
        for (int i = 0; i < width_; ++i) {
            // Rounded once, so that light and let-through still sum to one.
            auto const let = static_cast<std::uint8_t>(std::clamp(row[i], 0.0f, 1.0f) * 255.0f + 0.5f);
            px[0] = px[1] = px[2] = static_cast<std::uint8_t>(255 - let);
            px[3] = let;
            px += 4;
        }
    }
}

void VskSprayField::coverage(std::vector<Cells>& out) {
    out.clear();
    if (width_ == 0 || height_ == 0) return;
    std::size_t const rows = static_cast<std::size_t>(height_);
    first_.assign(rows, width_);
    last_.assign(rows, -1);
    for (int j = 0; j < height_; ++j) {
        float const* row = through_.data() + index(0, j);
        int a = 0, b = width_ - 1;
        while (a < width_ && !(row[a] < 1.0f)) ++a;
        if (a == width_) continue;
        while (!(row[b] < 1.0f)) --b;
        first_[static_cast<std::size_t>(j)] = a;
        last_[static_cast<std::size_t>(j)] = b;
    }
    for (int j = 0; j < height_; ++j) {
        int a = width_, b = -1;
        for (int k = std::max(0, j - 1); k <= std::min(height_ - 1, j + 1); ++k) {
            a = std::min(a, first_[static_cast<std::size_t>(k)]);
            b = std::max(b, last_[static_cast<std::size_t>(k)]);
        }
        if (b < 0) continue;
        a = std::max(0, a - 1);
        b = std::min(width_ - 1, b + 1);
        if (!out.empty() && out.back().i0 == a && out.back().i1 == b && out.back().j1 == j - 1)
            out.back().j1 = j;
        else
            out.push_back({a, b, j, j});
    }
}
