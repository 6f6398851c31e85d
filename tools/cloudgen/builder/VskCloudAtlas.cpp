/*
 * Draws a grid of puff cells into one RGBA image. For each cell in use, buildCloudAtlas makes a
 * Puff seeded from the cell's number and samples its density at the pixel centres; the result
 * becomes alpha and a light grey. A Puff sums soft round blobs and breaks them up with two layers
 * of Noise. All chance comes from Random objects with fixed seeds, so a cell's picture does not
 * depend on the order in which cells are drawn.
 */
#include "VskCloudAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// xorshift32: the atlas must not depend on the C library's generator.
struct Random {
    // Must not start at 0: xorshift maps zero to zero, so every draw would be 0.
    std::uint32_t s;
    double next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Dropping the low 8 bits leaves 24, and dividing by 2^24 keeps the result in [0, 1); the
        // largest is 16777215/16777216.
        return (s >> 8) / 16777216.0;
    }
};

// Smooth value noise on a lattice of the given period over [0, 1)^2.
class Noise {
public:
    Noise(int period, std::uint32_t seed) : n_(period), v_(static_cast<std::size_t>(period * period)) {
        Random r{seed};
        for (double& x : v_) x = r.next();
    }
    double at(double u, double v) const {
        double const x = u * n_, y = v * n_;
        int const x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        double const fx = smooth(x - x0), fy = smooth(y - y0);
        // Indices wrap, also negative ones, so the last lattice column blends into the first: with
        // period 8, u = 0.99 lies between columns 7 and 0.
        auto g = [this](int i, int j) { return v_[static_cast<std::size_t>(((j % n_ + n_) % n_) * n_ + (i % n_ + n_) % n_)]; };
        double const a = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * fx;
        double const b = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }

private:
    // The slope is 0 at both ends, so no creases show along lattice lines; 0.25 gives 0.15625.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    int n_;
    std::vector<double> v_;
};

enum class Kind { base, core, fluff };

// Density of one cell at (u, v) in [0, 1]^2, v = 0 at the cell's first row.
struct Puff {
    struct Blob {
        double x, y, r;
    };
    Kind kind;
    std::vector<Blob> blobs;
    Noise fine, coarse;

    Puff(Kind k, std::uint32_t seed) : kind(k), fine(8, seed * 7 + 1), coarse(4, seed * 13 + 5) {
        // The order of draws (angle, distance, radius) is part of the picture: swapping two
        // changes every blob after them.
        Random r{seed * 2654435761u + 1};
        int const count = k == Kind::fluff ? 7 : 5;
        for (int i = 0; i < count; ++i) {
            double const a = r.next() * 6.283185307179586;
            double const d = (k == Kind::fluff ? 0.22 : 0.14) * r.next();
            double const rad = (k == Kind::fluff ? 0.12 : 0.18) + 0.08 * r.next();
            blobs.push_back({0.5 + d * std::cos(a), 0.5 + d * std::sin(a), rad});
        }
    }

    double density(double u, double v) const {
        double d = 0;
        for (Blob const& b : blobs) {
            // Squared distance in units of the blob's radius; at one radius the blob still adds
            // exp(-1.5), about 0.22.
            double const q = ((u - b.x) * (u - b.x) + (v - b.y) * (v - b.y)) / (b.r * b.r);
            d += std::exp(-1.5 * q);
        }
        double const n = 0.65 * fine.at(u, v) + 0.35 * coarse.at(u, v);
        double out;
        switch (kind) {
            case Kind::base: {
                // A flat underside: density falls off sharply below the
                // middle of the cell (texture rows go up the sprite).
                double const below = std::clamp((0.42 - v) / 0.08, 0.0, 1.0);
                // 1 - exp(-x) levels off where blobs overlap. The cut runs from none at v = 0.42
                // to full at 0.34.
                out = (1.0 - std::exp(-1.4 * d)) * (0.6 + 0.6 * n) * (1.0 - below);
                break;
            }
            case Kind::core:
                out = (1.0 - std::exp(-1.2 * d)) * (0.45 + 0.8 * n);
                break;
            case Kind::fluff:
                // Noise under 0.28125 (0.45 / 1.6) gives zero, which tears holes in the puff.
                out = 0.55 * d * std::max(0.0, 1.6 * n - 0.45);
                break;
        }
        // Nothing reaches the cell's outer pixels, so the texture filter
        // never blends a neighbour in.
        double const edge = std::min(std::min(u, 1.0 - u), std::min(v, 1.0 - v));
        // Zero up to 0.03 from the edge, full from 0.11. The outermost pixel centre lies 0.5 /
        // cell in, so it stays empty for cells of 17 pixels or more.
        return std::clamp(out, 0.0, 1.0) * std::clamp((edge - 0.03) / 0.08, 0.0, 1.0);
    }
};

}  // namespace

NyxImage buildCloudAtlas(int cell) {
    int const side = 4 * cell;
    NyxImage image(std::vector<unsigned char>(static_cast<std::size_t>(side) * side * 4), side, side, NyxImage::RGBA_32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, NyxColor4i(255, 255, 255, 0));
    for (int k = 0; k < 16; ++k) {
        Kind kind;
        if (k == 0 || k == 1)
            kind = Kind::base;
        else if (k >= 4 && k <= 7)
            kind = Kind::core;
        else if (k >= 8 && k <= 11)
            kind = Kind::fluff;
        else
            continue;
        Puff const puff(kind, static_cast<std::uint32_t>(k + 1));
        // Cells are numbered row by row: with cell = 64, k = 9 starts at (64, 128).
        int const x0 = (k % 4) * cell, y0 = (k / 4) * cell;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                double const a = puff.density((x + 0.5) / cell, (y + 0.5) / cell);
                // Slightly darker where thin, as light passes through.
                int const shade = static_cast<int>(std::lround(225 + 30 * a));
                // Density is already clamped to [0, 1], so both values fit a byte: 0.5 gives shade
                // 240 and alpha 128.
                image.setPixel(x0 + x, y0 + y,
                               NyxColor4i(shade, shade, shade, static_cast<int>(std::lround(255 * a))));
            }
    }
    return image;
}
