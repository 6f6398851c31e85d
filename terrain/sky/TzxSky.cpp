/*
 * Builds a sphere of vertices around the viewer and colours it from a daylight model. createDome
 * lays out points and indices; after that, a change of sun or turbidity ends in
 * calculateSkyColors, which asks calcColor for each ring vertex, applies gamma and the light
 * scale, and writes into the colour array the scene group also holds. setTimePos only works out
 * two angles for setSunPosition. Both createDome and calculateSkyColors rely on one vertex
 * numbering: zenith first, then the rings downwards, then the skirt. initialize has to run first,
 * as it supplies the dome and gamma_.
 */
#include "TzxSky.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxDepthMask.h"
#include "NyxIndexArray.h"
#include "NyxIndexRender.h"
#include "NyxState.h"

namespace {

// Perez coefficients, each slope * T + intercept: rows A to E, columns
// luminance Y, chromaticity x, chromaticity y.
struct Linear {
    float slope, intercept;
};
constexpr Linear perez[5][3] = {
    {{0.1787f, -1.4630f}, {-0.0193f, -0.2592f}, {-0.0167f, -0.2608f}},
    {{-0.3554f, 0.4275f}, {-0.0665f, 0.0008f}, {-0.0950f, 0.0092f}},
    {{-0.0227f, 5.3251f}, {-0.0004f, 0.2125f}, {-0.0079f, 0.2102f}},
    {{0.1206f, -2.5771f}, {-0.0641f, -0.8989f}, {-0.0441f, -1.6537f}},
    {{-0.0670f, 0.3703f}, {-0.0033f, 0.0452f}, {-0.0109f, 0.0529f}},
};

constexpr float x_zenith[12] = {0.00166f,  -0.00375f, 0.00209f, 0.0f,      -0.02903f, 0.06377f,
                                -0.03203f, 0.00394f,  0.11693f, -0.21196f, 0.06052f,  0.25886f};
constexpr float y_zenith[12] = {0.00275f,  -0.00610f, 0.00317f, 0.0f,      -0.04214f, 0.08970f,
                                -0.04153f, 0.00516f,  0.15346f, -0.26756f, 0.06670f,  0.26688f};

// Five degrees short of straight down, so the skirt is a small ring of its own and leaves a hole
// at the nadir.
constexpr double skirt_zenith_angle = 175.0 * Amx::deg_to_rad;
// The lowest ring sits just above the horizon, where the model's
// 1 / cos(theta) term would blow up.
constexpr double ring_span = 0.99 * Amx::pi / 2;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Gamma on red, green and blue. A negative channel (a colour outside the
// sRGB gamut) becomes 0 rather than the NaN its power would be.
NyxColor4f gammaClamped(NyxColor4f c, double gamma) {
    // Gamma 2.5 gives exponent 0.4, so a linear 0.18 becomes about 0.50. gamma must not be 0.
    float const e = static_cast<float>(1.0 / gamma);
    for (int i = 0; i < 3; ++i) c[i] = clamp01(std::pow(std::max(c[i], 0.0f), e));
    c.a = clamp01(c.a);
    return c;
}

// Unlike assert, this still runs when NDEBUG is defined.
void check(bool ok, char const* what) {
    if (!ok) {
        std::fprintf(stderr, "TzxSky: assertion failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

void Tzx::XYZtoRGB(XYZ const& c, NyxColor4f& rgb) {
    rgb.r = 3.240479f * c.X - 1.53715f * c.Y - 0.498535f * c.Z;
    rgb.g = -0.969256f * c.X + 1.875991f * c.Y + 0.041556f * c.Z;
    rgb.b = 0.055648f * c.X - 0.204043f * c.Y + 1.057311f * c.Z;
    rgb.a = 1.0f;
}

TzxSky::TzxSky(NyxScene* scene, int segments, int rings, double radius) { initialize(scene, segments, rings, radius); }

// Drops only this object's references; a group already added to a scene lives on with its arrays.
TzxSky::~TzxSky() {
    sky_color_arr_ = nullptr;
    sky_vtx_arr_ = nullptr;
    sky_group_ = nullptr;
}

// The order matters: setSunPosition colours the dome at once, so the arrays, turbidity and gamma
// must be in place before it. A gamma_ set earlier is overwritten here.
void TzxSky::initialize(NyxScene* scene, int segments, int rings, double radius) {
    scene_ = scene;
    createDome(segments, rings, radius);
    turbidity_ = 2.0;
    gamma_ = 2.5;
    setSunPosition(0, 45);
}

bool TzxSky::clampCounts(int& segments, int& rings) {
    if (segments < 1 || rings < 1) return false;
    // Computed in 64 bits, because INT_MAX segments and rings would overflow an int, and so would
    // rings + 1.
    long long const top = static_cast<long long>(segments) * (static_cast<long long>(rings) + 1);
    if (top <= max_index) return false;
    // The index count grows with the product of both counts, so each shrinks by the square root of
    // the excess. For 1000 x 500, top is 501000 and s about 0.362, giving w = 361 and n = 65535 /
    // 361 - 1 = 180; the highest index is then 361 * 181 = 65341.
    double const s = std::sqrt(static_cast<double>(max_index) / static_cast<double>(top));
    // The upper bound leaves room for one ring plus the skirt: 32767 * 2 = 65534. The lower bound
    // keeps the division below from dividing by zero.
    long long const w = std::clamp(static_cast<long long>(segments * s), 1LL, static_cast<long long>(max_index / 2));
    long long const n = std::clamp(max_index / w - 1, 1LL, static_cast<long long>(rings));
    segments = static_cast<int>(w);
    rings = static_cast<int>(n);
    return true;
}

void TzxSky::createDome(int w, int n, double radius) {
    // Returns before any field is touched, so a new sky keeps null arrays and zero counts, which
    // calculateSkyColors tests for.
    if (w < 1 || n < 1) return;
    int const asked_w = w, asked_n = n;
    if (clampCounts(w, n))
        Kbx::logWarning() << "TzxSky: " << asked_w << " segments and " << asked_n << " rings need indices beyond "
                          << max_index << "; using " << w << " and " << n << Kbx::endl;

    // One zenith vertex, n rings and the skirt ring: 64 segments and 32 rings give 64 * 33 + 1 =
    // 2113.
    num_sky_points_ = w * (n + 1) + 1;
    sky_width_ = w;
    num_rings_ = n;
    radius_ = radius;

    sky_group_ = new NyxVertexArrayGroup(scene_);
    sky_group_->name_ = "Sky Dome";
    sky_vtx_arr_ = new NyxVertexArray3f(num_sky_points_);
    sky_group_->vertex_array_ = sky_vtx_arr_.get();
    std::fprintf(stderr, "sky_vtx_arr = %p, sz = %d\n", static_cast<void*>(sky_vtx_arr_.get()),
                 sky_vtx_arr_->getSize());
    sky_color_arr_ = new NyxColorArray4ub(num_sky_points_);
    sky_group_->color_array_ = sky_color_arr_.get();

    // Unlit, untextured, without fog, behind everything drawn after it.
    KbxRef<NyxState> state = new NyxState;
    // The triangles are wound to face the centre, so culling back faces keeps them visible from
    // inside.
    state->enable(GL_CULL_FACE);
    // Draw order, not distance, puts the sky behind the scenery: anything drawn before the dome is
    // painted over.
    state->disable(GL_DEPTH_TEST);
    state->disable(GL_FOG);
    state->disable(GL_LIGHTING);
    state->disableTexture(GL_TEXTURE_2D, 0);
    state->addAttribute(new NyxDepthMask(false));
    sky_group_->state_ = state;

    auto const r = static_cast<float>(radius);
    auto point = [&](int index, double theta, double psi) {
        sky_vtx_arr_->setPoint(index, static_cast<float>(r * std::sin(theta) * std::cos(psi)),
                               static_cast<float>(r * std::sin(theta) * std::sin(psi)),
                               static_cast<float>(-r * std::cos(theta)));
    };

    sky_vtx_arr_->setPoint(0, 0, 0, -r);
    KbxRef<NyxIndexArray16> fan = new NyxIndexArray16(GL_TRIANGLE_FAN);
    // Index 0 is the hub and 1 to w the first ring; repeating 1 afterwards closes the circle.
    for (int j = 0; j <= w; ++j) fan->addIndex(j);
    fan->addIndex(1);
    KbxRef<NyxIndexRender> top = new NyxIndexRender(scene_);
    top->name_ = "Sky Dome Top";
    top->addIndexArray(fan.get());
    sky_group_->addChild(top.get());

    // Strip i joins ring i to the ring below it. Only ring i gets its positions here; the lower
    // one is placed by the next pass, or by the skirt loop after the last.
    for (int i = 1; i <= n; ++i) {
        KbxRef<NyxIndexArray16> strip = new NyxIndexArray16(GL_TRIANGLE_STRIP);
        double const theta = i * ring_span / n;
        for (int j = 0; j < w; ++j) {
            point((i - 1) * w + j + 1, theta, j * 2 * Amx::pi / w);
            strip->addIndex((i - 1) * w + j + 1);
            // The largest index, at i = n and j = w - 1, is w * (n + 1), exactly the last vertex.
            check(i * sky_width_ + j + 1 < num_sky_points_, "y*sky_width_ + x + 1 < num_sky_points_");
            strip->addIndex(i * w + j + 1);
        }
        // Repeats the strip's first pair to close the seam, which makes 2 * w + 2 indices.
        strip->addIndex((i - 1) * w + 1);
        strip->addIndex(i * w + 1);
        KbxRef<NyxIndexRender> layer = new NyxIndexRender(scene_);
        char name[32];
        std::snprintf(name, sizeof name, "Sky Dome Layer %d", i);
        layer->name_ = name;
        layer->addIndexArray(strip.get());
        sky_group_->addChild(layer.get());
    }

    // The skirt closes the dome underneath.
    for (int j = 0; j < w; ++j) point(1 + n * w + j, skirt_zenith_angle, j * 2 * Amx::pi / w);
}

// Recolours the whole dome at once, so setting turbidity and then the sun does that work twice.
void TzxSky::setTurbidity(double turbidity) {
    turbidity_ = turbidity;
    calculateSkyColors();
}

void TzxSky::setSunPosition(double azimuth, double elevation) {
    double const a = azimuth * Amx::deg_to_rad;
    double const e = elevation * Amx::deg_to_rad;
    phi_s_ = a;
    theta_s_ = Amx::pi / 2 - e;
    // Unit vector towards the sun, with z pointing down: azimuth 0 and elevation 45 give about
    // -0.707 in x (south) and -0.707 in z (up).
    sun_vec_ = AmxVector3d(-std::cos(a) * std::cos(e), -std::sin(a) * std::cos(e), -std::sin(e));
    std::fprintf(stderr, "vec sun = [%g %g %g]\n", sun_vec_.x, sun_vec_.y, sun_vec_.z);
    calculateSkyColors();
}

void TzxSky::setTimePos(double latitude, double /*longitude*/, int day_of_year, double hour) {
    double const J = day_of_year;
    double const declination = 0.4093 * std::sin(2 * Amx::pi * (J - 81) / 368);
    // Equation of time: the hour becomes apparent solar time.
    double const ts =
        hour + 0.17 * std::sin(4 * Amx::pi * (J - 80) / 373) - 0.129 * std::sin(2 * Amx::pi * (J - 8) / 355);
    double const L = latitude * Amx::deg_to_rad;
    // Hour angle counted from midnight, so noon is pi. That is why the cosine terms below are
    // subtracted: at ts = 12 they add up to the day's highest elevation, 40 degrees for latitude
    // 50 and declination 0.
    double const h = Amx::pi * ts / 12;
    double const elevation =
        std::asin(std::sin(L) * std::sin(declination) - std::cos(L) * std::cos(declination) * std::cos(h));
    // atan2 keeps the quadrant: morning gives negative azimuths (east), noon at latitude 50 gives
    // 0 (south), and ts = 18 at zero declination gives 90 (west).
    double const azimuth =
        std::atan2(std::cos(declination) * std::sin(-h),
                   -(std::sin(L) * std::cos(declination) * std::cos(h) + std::cos(L) * std::sin(declination)));
    std::fprintf(stderr, "solar az = %g\n    elev = %g\n", azimuth * Amx::rad_to_deg, elevation * Amx::rad_to_deg);
    setSunPosition(azimuth * Amx::rad_to_deg, elevation * Amx::rad_to_deg);
}

// With the sun at the zenith only the last column counts: x_zenith at turbidity 2 gives 0.00394 *
// 2 + 0.25886 = 0.26674.
float TzxSky::Chromaticity(float const m[12]) const {
    float const t = static_cast<float>(theta_s_);
    float const t2 = t * t, t3 = t2 * t;
    float const T = static_cast<float>(turbidity_);
    return (m[0] * t3 + m[1] * t2 + m[2] * t + m[3]) * T * T + (m[4] * t3 + m[5] * t2 + m[6] * t + m[7]) * T +
           (m[8] * t3 + m[9] * t2 + m[10] * t + m[11]);
}

float TzxSky::Distribution(float A, float B, float C, float D, float E, float theta, float gamma) const {
    float const ts = static_cast<float>(theta_s_);
    float const cos_g = std::cos(gamma), cos_ts = std::cos(ts);
    float const f = (1 + A * std::exp(B / std::cos(theta))) * (1 + C * std::exp(D * gamma) + E * cos_g * cos_g);
    // The same formula looking straight up, where cos(theta) is 1 and the angle to the sun is
    // theta_s_. Dividing by it makes the ratio 1 at the zenith, so the zenith values scale
    // directly.
    float const f0 = (1 + A * std::exp(B)) * (1 + C * std::exp(D * ts) + E * cos_ts * cos_ts);
    return f / f0;
}

NyxColor4f TzxSky::calcColor(float theta, float phi) const {
    float const ts = static_cast<float>(theta_s_);
    float const T = static_cast<float>(turbidity_);
    float const cos_gamma =
        std::cos(ts) * std::cos(theta) + std::sin(theta) * std::sin(ts) * std::cos(static_cast<float>(phi_s_) - phi);
    // Rounding can push the cosine just past 1 when looking at the sun, and acos would then return
    // NaN.
    float const gamma = cos_gamma > 1 ? 0.0f : cos_gamma < -1 ? 3.1415927f : std::acos(cos_gamma);

    float const chi = (4.0f / 9.0f - T / 120.0f) * (3.1415927f - 2 * ts);
    // A sun far below the horizon turns the sum negative, about -0.13 at turbidity 2 and 40
    // degrees below; the absolute value keeps the compressed luminance from going negative with
    // it.
    float const Yz = std::fabs((4.0453f * T - 4.9710f) * std::tan(chi) - 0.2155f * T + 2.4192f);

    float k[5][3];
    for (int c = 0; c < 5; ++c)
        for (int v = 0; v < 3; ++v) k[c][v] = perez[c][v].slope * T + perez[c][v].intercept;
    // v picks the column of k: 0 for luminance, 1 for x, 2 for y.
    auto dist = [&](int v) { return Distribution(k[0][v], k[1][v], k[2][v], k[3][v], k[4][v], theta, gamma); };

    float const x = Chromaticity(x_zenith) * dist(1);
    float const y = Chromaticity(y_zenith) * dist(2);
    // Exponential compression keeps the luminance below 1.
    float const Y = 1 - std::exp(-0.04f * std::fabs(Yz) * dist(0));

    NyxColor4f rgb;
    // X and Z are both proportional to Y, so compressing the luminance leaves the chromaticity
    // unchanged.
    Tzx::XYZtoRGB({x * Y / y, Y, (1 - x - y) * Y / y}, rgb);
    return rgb;
}

// A sun 10 degrees below the horizon has zenith angle 100, so the scale is 1 - 5 / 20 = 0.75.
double TzxSky::lightScale() const { return std::clamp(1 - (theta_s_ * Amx::rad_to_deg - 95) / 20, 0.1, 1.0); }

void TzxSky::calculateSkyColors() {
    double const s = lightScale();
    std::fprintf(stderr, "TzxSky: l_scale = %g\n", s);
    // A sky whose dome was never built has nothing to colour.
    if (!sky_color_arr_) return;

    auto const scale = static_cast<float>(s);
    auto store = [&](int index, NyxColor4f const& c) {
        NyxColor4f v = gammaClamped(c, gamma_);
        // Darkening comes after gamma and includes alpha. The floats are returned so that the
        // skirt can reuse them.
        for (int i = 0; i < 4; ++i) v[i] *= scale;
        sky_color_arr_->setColor4f(index, v);
        return v;
    };

    int const w = sky_width_, n = num_rings_;
    // At the zenith sin(theta) is 0, so the azimuth passed has no effect.
    store(0, calcColor(0, 0));
    // The skirt repeats the lowest ring, from the same floats (the bytes
    // read back as floats could truncate one lower).
    std::vector<NyxColor4f> lowest(static_cast<size_t>(w));
    // ci must advance in createDome's order, where ring i, segment j is vertex (i - 1) * w + j +
    // 1; theta below must match its ring angle too.
    int ci = 1;
    for (int i = 1; i <= n; ++i) {
        auto const theta = static_cast<float>(i * ring_span / n);
        for (int j = 0; j < w; ++j) {
            // Segment 0 points north while azimuth 0 is south, hence the half turn. A segment at
            // 270 degrees gives 450, wrapped to 90.
            double phi = j * 2 * Amx::pi / w + Amx::pi;
            if (phi > 2 * Amx::pi) phi -= 2 * Amx::pi;
            lowest[static_cast<size_t>(j)] = store(ci++, calcColor(theta, static_cast<float>(phi)));
        }
    }
    for (int j = 0; j < w; ++j, ++ci) {
        check(ci < num_sky_points_, "ci < num_sky_points_");
        sky_color_arr_->setColor4f(ci, lowest[static_cast<size_t>(j)]);
    }
}

// Looks straight at the sun without lightScale, so the disc does not darken after sunset. It needs
// no dome, only gamma_.
NyxColor4f TzxSky::calculateSunColor() const {
    // A sun at zenith angle 100 is viewed at 89.1 degrees, while calcColor still uses the true
    // theta_s_ for the sun itself.
    auto const theta = static_cast<float>(std::min(theta_s_, ring_span));
    NyxColor4f const c = gammaClamped(calcColor(theta, static_cast<float>(phi_s_)), gamma_);
    std::fprintf(stderr, "Sun color = [%g %g %g %g], elev = %g\n", c.r, c.g, c.b, c.a, theta * Amx::rad_to_deg);
    return c;
}
