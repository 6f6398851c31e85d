/*
 * Computes the sky images pixel by pixel from formulas of position alone. The sprites turn a
 * texel's distance from the centre into brightness and multiply it by border(); the cube faces
 * turn a texel into a direction, normalise it and colour it by its height. Both end in byte(), and
 * files() fixes the names and sizes. A test compares the output byte for byte with the committed
 * files, so a change that alters a pixel means regenerating them.
 */
#include "NyxSkyTextures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Clamping comes first because the cast would wrap: 1.2 would become 306 and then 50 instead of
// 255.
unsigned char byte(double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

double smoothstep(double e0, double e1, double x) {
    // e0 and e1 must differ. In border(), r = 0.925 gives t = 0.5 and so half brightness.
    double const t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Distance of texel (i, j) from the image centre, in half sides.
double radius(int i, int j, int side, double& x, double& y) {
    // The half samples texel centres, which keeps the image symmetric: with side 64, columns 0 and
    // 63 give -0.984 and +0.984. Corner texels reach r of about 1.39, where border() is 0.
    x = (i + 0.5) / side * 2 - 1;
    y = (j + 0.5) / side * 2 - 1;
    return std::sqrt(x * x + y * y);
}

// Fades every sprite to nothing at its border, so no square edge shows.
double border(double r) { return 1.0 - smoothstep(0.85, 1.0, r); }

}  // namespace

namespace NyxSkyTextures {

NyxImage sun(int side) {
    std::vector<unsigned char> px(static_cast<size_t>(side) * side * 4);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            double x, y;
            double const r = radius(i, j, side, x, y);
            // The disc (a tenth of the sprite across, the sprite being far
            // wider than the real sun) and a glow falling off around it.
            double const disc = 1.0 - smoothstep(0.08, 0.11, r);
            double const glow = 0.55 * std::exp(-r / 0.12) + 0.2 * std::exp(-r / 0.4);
            // The larger of the two, not the sum, keeps the disc at full white and leaves no dark
            // gap at its rim: at r = 0.11 the disc is gone but the glow is still about 0.37.
            double const a = std::max(disc, glow) * border(r);
            unsigned char* p = &px[(static_cast<size_t>(j) * side + i) * 4];
            p[0] = p[1] = p[2] = p[3] = byte(a);  // premultiplied white
        }
    return NyxImage(std::move(px), side, side, NyxImage::RGBA_32);
}

NyxImage flare(int kind, int side) {
    std::vector<unsigned char> px(static_cast<size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            double x, y;
            double const r = radius(i, j, side, x, y);
            double v = 0;
            if (kind == 1) {
                v = std::exp(-r * r / 0.18);
            } else if (kind == 2) {
                // The rim peaks at r = 0.7 and falls to about 0.33 at 0.78; the second term adds a
                // faint fill, 0.12 at the centre and none at the rim.
                double const d = (r - 0.7) / 0.08;
                v = 0.9 * std::exp(-d * d) + 0.12 * (1.0 - smoothstep(0.0, 0.7, r));
            } else {
                // A hexagon of flat edges 0.75 from the centre, soft rimmed.
                double const a = std::atan2(y, x);
                // Angle from the middle of the nearest flat edge, within pi/6 either way. Adding a
                // full turn keeps fmod's argument positive, since atan2 can be negative. Angle 0
                // falls on a corner, so corners point along x and flat edges lie at top and
                // bottom.
                double const sector = std::fmod(a + pi * 2, pi / 3) - pi / 6;
                // The edge is 0.75 away at its middle and 0.75 / cos(pi/6), about 0.87, at a
                // corner.
                double const edge = 0.75 / std::cos(sector);
                v = 0.7 * (1.0 - smoothstep(edge - 0.08, edge, r)) * (0.6 + 0.4 * r / edge);
            }
            px[static_cast<size_t>(j) * side + i] = byte(v * border(r));
        }
    return NyxImage(std::move(px), side, side, NyxImage::MONO_8);
}

// The face's own axis gets 1 or -1 and the other two run from -1 to 1: posx at (0, 0) gives (1, 1,
// 1). An unknown name gives the zero vector.
void faceDirection(std::string const& face, double s, double t, double dir[3]) {
    double const sc = 2 * s - 1, tc = 2 * t - 1;
    double d[3] = {0, 0, 0};
    if (face == "posx") {
        d[0] = 1, d[1] = -tc, d[2] = -sc;
    } else if (face == "negx") {
        d[0] = -1, d[1] = -tc, d[2] = sc;
    } else if (face == "posy") {
        d[0] = sc, d[1] = 1, d[2] = tc;
    } else if (face == "negy") {
        d[0] = sc, d[1] = -1, d[2] = -tc;
    } else if (face == "posz") {
        d[0] = sc, d[1] = -tc, d[2] = 1;
    } else if (face == "negz") {
        d[0] = -sc, d[1] = -tc, d[2] = -1;
    }
    for (int k = 0; k < 3; ++k) dir[k] = d[k];
}

void envColour(double const dir[3], double rgb[3]) {
    double const e = std::clamp(dir[1], -1.0, 1.0);  // sine of the elevation
    static double const zenith[3] = {0.22, 0.42, 0.78}, horizon[3] = {0.78, 0.84, 0.9};
    static double const ground[3] = {0.42, 0.4, 0.33}, nadir[3] = {0.2, 0.24, 0.16};
    if (e >= 0) {
        // An exponent below 1 makes the colour leave the horizon quickly: e = 0.1 is already about
        // 35% of the way to the zenith.
        double const k = std::pow(e, 0.45);
        for (int c = 0; c < 3; ++c) rgb[c] = horizon[c] + (zenith[c] - horizon[c]) * k;
    } else {
        // Negated because pow of a negative base with a fractional exponent is NaN. Ground starts
        // from its own colour, so the horizon is a sharp line.
        double const k = std::pow(-e, 0.6);
        for (int c = 0; c < 3; ++c) rgb[c] = ground[c] + (nadir[c] - ground[c]) * k;
    }
}

NyxImage envFace(std::string const& face, int side) {
    static char const* const names[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    // Must precede the loop: an unknown face's zero direction would be divided by a zero length.
    if (std::find(std::begin(names), std::end(names), face) == std::end(names)) return NyxImage();
    std::vector<unsigned char> px(static_cast<size_t>(side) * side * 3);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            double d[3], rgb[3];
            // Row j is uploaded as the j-th row of t: the image's first row
            // is t = 0.
            faceDirection(face, (i + 0.5) / side, (j + 0.5) / side, d);
            double const n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // envColour() reads y as a sine, which holds only at unit length: the corner (1, 1, 1)
            // becomes 0.577, not straight up.
            for (double& v : d) v /= n;
            envColour(d, rgb);
            unsigned char* p = &px[(static_cast<size_t>(j) * side + i) * 3];
            for (int c = 0; c < 3; ++c) p[c] = byte(rgb[c]);
        }
    return NyxImage(std::move(px), side, side, NyxImage::RGB_24);
}

std::vector<File> files() {
    std::vector<File> out;
    out.push_back({"sun.tif", sun(128)});
    // k is both the kind and the digit in the name, so flare2.tif is the ring.
    for (int k = 1; k <= 3; ++k) out.push_back({"flare" + std::to_string(k) + ".tif", flare(k, 64)});
    for (char const* face : {"posx", "negx", "posy", "negy", "posz", "negz"})
        out.push_back({std::string("env_") + face + ".tif", envFace(face, 64)});
    return out;
}

}  // namespace NyxSkyTextures
