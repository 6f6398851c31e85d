#pragma once
// What the demo scenery's models and its tile textures must agree on: the
// runway's markings, the sizes of the hangar and of the village's houses.
// The model generator builds the shapes from it, the terrain builder paints
// their footprints and places them. Lengths in metres.

#include <algorithm>
#include <vector>

namespace TzxDemoLayout {

// A rectangle in the runway's axes: x along the runway towards 100°, from
// its middle; y to the right of that heading.
struct Rect {
    double x0, x1, y0, y1;
};

inline constexpr double runway_length = 1000.0, runway_width = 30.0;

// The white markings: edge lines, threshold stripes, the designators 10
// (west end, read landing towards 100°) and 28 (east end), and the dashed
// centre line.
inline std::vector<Rect> runwayMarkings() {
    std::vector<Rect> out;
    double const L = runway_length / 2, W = runway_width / 2;
    for (double s : {-1.0, 1.0}) out.push_back({-L, L, s > 0 ? W - 0.9 : -W, s > 0 ? W : -W + 0.9});
    for (double end : {-1.0, 1.0})
        for (double y : {2.4, 5.4, 8.4, 11.4})
            for (double s : {-1.0, 1.0}) {
                double const x0 = end * (L - 33.0), x1 = end * (L - 3.0);
                out.push_back({std::min(x0, x1), std::max(x0, x1), s * y - 0.9, s * y + 0.9});
            }
    // Seven-segment digits 9 m long and 4.5 m wide, strokes of 1 m:
    // segments a (top) b c d e f g (middle) in the digit's own axes, u to
    // the reader's right, v away from the threshold.
    double const H = 9.0, Wd = 4.5, t = 1.0;
    double const seg[7][4] = {{0, Wd, H - t, H},     {Wd - t, Wd, H / 2, H}, {Wd - t, Wd, 0, H / 2},
                              {0, Wd, 0, t},         {0, t, 0, H / 2},       {0, t, H / 2, H},
                              {0, Wd, H / 2 - t / 2, H / 2 + t / 2}};
    auto digit = [&](int d, double end, double left) {
        static char const* const lit[10] = {"abcdef", "bc",     "abged", "abgcd", "fgbc",
                                            "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
        for (char const* c = lit[d]; *c; ++c) {
            double const* s = seg[*c - 'a'];
            // From the threshold inwards: x grows away from the end.
            double const base = end * (L - 45.0);
            double const xa = base - end * s[2], xb = base - end * s[3];
            double const ya = left - end * s[0], yb = left - end * s[1];
            out.push_back({std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb)});
        }
    };
    // Landing towards 100° the reader's right is +y; towards 280°, -y.
    digit(1, -1.0, -5.25);
    digit(0, -1.0, 0.75);
    digit(2, 1.0, 5.25);
    digit(8, 1.0, -0.75);
    for (double x = -L + 63.0; x + 30.0 <= L - 63.0; x += 50.0) out.push_back({x, x + 30.0, -0.45, 0.45});
    return out;
}

// The hangar: its length along the runway, depth, eaves and ridge heights;
// the doors on its +y face.
inline constexpr double hangar_length = 40.0, hangar_depth = 25.0, hangar_eaves = 7.0, hangar_ridge = 9.5;

// A house: walls of length x width with a gable roof along its length.
struct HouseType {
    char const* file;
    double length, width, eaves, ridge;
    float wall[3], roof[3];
};
inline constexpr HouseType house_types[] = {
    {"house.nyx", 11.0, 9.0, 5.5, 8.5, {0.92f, 0.87f, 0.76f}, {0.62f, 0.27f, 0.18f}},
    {"house_large.nyx", 14.0, 10.0, 6.5, 10.5, {0.95f, 0.94f, 0.9f}, {0.48f, 0.23f, 0.18f}},
    {"farmhouse.nyx", 18.0, 10.0, 6.0, 10.0, {0.85f, 0.72f, 0.52f}, {0.6f, 0.3f, 0.2f}},
    {"barn.nyx", 22.0, 13.0, 6.0, 11.0, {0.45f, 0.32f, 0.22f}, {0.4f, 0.4f, 0.42f}},
    // The church: its nave; the tower stands at its -x end, outside the length.
    {"church.nyx", 20.0, 10.0, 9.0, 14.0, {0.9f, 0.88f, 0.82f}, {0.35f, 0.35f, 0.4f}},
};
inline constexpr int house_type_count = sizeof house_types / sizeof house_types[0];
inline constexpr int church = 4;
inline constexpr double church_tower = 6.0, church_tower_height = 24.0, church_spire = 9.0;

}  // namespace TzxDemoLayout
