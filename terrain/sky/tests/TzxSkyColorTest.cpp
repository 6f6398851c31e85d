// Sky colours against a second evaluation of the same daylight model, written
// here in double precision from the published formulas: A. J. Preetham,
// P. Shirley, B. Smits, "A Practical Analytic Model for Daylight",
// SIGGRAPH 1999, section 3 and appendix A.2 (Perez coefficients as linear
// functions of turbidity, zenith luminance and zenith chromaticity). The
// display steps after the model are the sky's own choices and are written
// out separately: luminance compressed as 1 - exp(-Y / 25), CIE XYZ to
// linear sRGB by the matrix of IEC 61966-2-1 (D65), gamma, the darkening
// after sunset.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "NyxScene.h"
#include "TzxSky.h"

namespace {

constexpr double pi = std::numbers::pi;
double rad(double deg) { return deg * pi / 180; }

struct PaperSky {
    double T;        // turbidity
    double theta_s;  // sun zenith angle
    double phi_s;    // sun azimuth

    // Appendix A.2: each Perez coefficient of Y, x and y as a T + b.
    struct Coefficients {
        double A, B, C, D, E;
    };
    Coefficients luminance() const {
        return {0.1787 * T - 1.4630, -0.3554 * T + 0.4275, -0.0227 * T + 5.3251, 0.1206 * T - 2.5771,
                -0.0670 * T + 0.3703};
    }
    Coefficients chromaX() const {
        return {-0.0193 * T - 0.2592, -0.0665 * T + 0.0008, -0.0004 * T + 0.2125, -0.0641 * T - 0.8989,
                -0.0033 * T + 0.0452};
    }
    Coefficients chromaY() const {
        return {-0.0167 * T - 0.2608, -0.0950 * T + 0.0092, -0.0079 * T + 0.2102, -0.0441 * T - 1.6537,
                -0.0109 * T + 0.0529};
    }

    // Perez et al.'s all-weather formula.
    static double F(Coefficients const& k, double theta, double gamma) {
        return (1 + k.A * std::exp(k.B / std::cos(theta))) *
               (1 + k.C * std::exp(k.D * gamma) + k.E * std::cos(gamma) * std::cos(gamma));
    }
    // Y = Y_z F(theta, gamma) / F(0, theta_s), likewise x and y.
    double ratio(Coefficients const& k, double theta, double gamma) const {
        return F(k, theta, gamma) / F(k, 0, theta_s);
    }

    double zenithLuminance() const {
        double const chi = (4.0 / 9.0 - T / 120.0) * (pi - 2 * theta_s);
        return (4.0453 * T - 4.9710) * std::tan(chi) - 0.2155 * T + 2.4192;
    }
    // [T^2 T 1] M [theta^3 theta^2 theta 1]^T.
    double zenithChroma(double const M[3][4]) const {
        double const th[4] = {theta_s * theta_s * theta_s, theta_s * theta_s, theta_s, 1};
        double const t[3] = {T * T, T, 1};
        double v = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) v += t[r] * M[r][c] * th[c];
        return v;
    }

    // Linear RGB seen at zenith angle theta, azimuth phi.
    std::array<double, 3> rgb(double theta, double phi) const {
        static double const mx[3][4] = {{0.00166, -0.00375, 0.00209, 0},
                                        {-0.02903, 0.06377, -0.03203, 0.00394},
                                        {0.11693, -0.21196, 0.06052, 0.25886}};
        static double const my[3][4] = {{0.00275, -0.00610, 0.00317, 0},
                                        {-0.04214, 0.08970, -0.04153, 0.00516},
                                        {0.15346, -0.26756, 0.06670, 0.26688}};
        // Angle between the view and the sun, from their unit vectors.
        double const c = std::clamp(
            std::cos(theta_s) * std::cos(theta) + std::sin(theta_s) * std::sin(theta) * std::cos(phi - phi_s), -1.0,
            1.0);
        double const gamma = std::acos(c);
        double const x = zenithChroma(mx) * ratio(chromaX(), theta, gamma);
        double const y = zenithChroma(my) * ratio(chromaY(), theta, gamma);
        double const Yabs = std::fabs(zenithLuminance()) * ratio(luminance(), theta, gamma);
        double const Y = 1 - std::exp(-Yabs / 25);
        double const X = x / y * Y, Z = (1 - x - y) / y * Y;
        return {3.240479 * X - 1.537150 * Y - 0.498535 * Z, -0.969256 * X + 1.875991 * Y + 0.041556 * Z,
                0.055648 * X - 0.204043 * Y + 1.057311 * Z};
    }
};

struct Sun {
    double turbidity, azimuth, elevation;  // degrees
};

// Clear to hazy air, the sun high, low, behind and just under the horizon.
std::vector<Sun> const suns = {
    {2.0, 0, 45}, {3.0, 120, 10}, {6.0, -60, 70}, {2.5, 200, -3}, {4.0, 90, 2},
};

class TzxSkyColorTest : public ::testing::Test {
protected:
    NyxScene scene_;
};

TEST_F(TzxSkyColorTest, ModelColoursMatchThePublishedModel) {
    TzxSky sky(&scene_, 16, 8, 1000.0);
    for (Sun const& s : suns) {
        sky.setTurbidity(s.turbidity);
        sky.setSunPosition(s.azimuth, s.elevation);
        PaperSky const paper{s.turbidity, rad(90 - s.elevation), rad(s.azimuth)};
        for (double theta_deg = 0; theta_deg <= 89.1; theta_deg += 89.1 / 9)
            for (double phi_deg = 0; phi_deg < 360; phi_deg += 22.5) {
                NyxColor4f const got = sky.calcColor(float(rad(theta_deg)), float(rad(phi_deg)));
                auto const want = paper.rgb(rad(theta_deg), rad(phi_deg));
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(got[i], want[i], 2e-4 + 1e-4 * std::fabs(want[i]))
                        << "T " << s.turbidity << " sun " << s.azimuth << "/" << s.elevation << " view " << theta_deg
                        << "/" << phi_deg << " channel " << i;
                EXPECT_EQ(got.a, 1.0f);
            }
    }
}

// The stored bytes: the model at each vertex's own direction (found from its
// position), gamma 1/2.5 on non-negative channels, clamped, darkened, and
// truncated to bytes. The skirt repeats the lowest ring.
TEST_F(TzxSkyColorTest, VertexColoursFollowTheirDirections) {
    int const w = 24, n = 12;
    TzxSky sky(&scene_, w, n, 500.0);
    for (Sun const& s : suns) {
        sky.setTurbidity(s.turbidity);
        sky.setSunPosition(s.azimuth, s.elevation);
        PaperSky const paper{s.turbidity, rad(90 - s.elevation), rad(s.azimuth)};
        double const theta_s_deg = 90 - s.elevation;
        double const scale = std::clamp(1 - (theta_s_deg - 95) / 20, 0.1, 1.0);
        auto const& colors = sky.getColorArray()->colors();
        auto const& points = sky.getVertexArray()->points();
        ASSERT_EQ(colors.size(), size_t(w * (n + 1) + 1));
        for (int k = 0; k <= n * w; ++k) {
            AmxPoint3f const p = points[size_t(k)];
            double const theta = std::acos(std::clamp(-p.z / 500.0, -1.0, 1.0));
            // A vertex at segment angle psi looks towards azimuth psi + pi.
            double const phi = std::atan2(p.y, p.x) + pi;
            auto const lin = paper.rgb(theta, phi);
            std::array<double, 4> const want = {std::clamp(std::pow(std::max(lin[0], 0.0), 1 / 2.5), 0.0, 1.0) * scale,
                                                std::clamp(std::pow(std::max(lin[1], 0.0), 1 / 2.5), 0.0, 1.0) * scale,
                                                std::clamp(std::pow(std::max(lin[2], 0.0), 1 / 2.5), 0.0, 1.0) * scale,
                                                scale};
            NyxColor4ub const c = colors[size_t(k)];
            int const got[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[i], std::floor(want[i] * 255), 1.0)
                    << "vertex " << k << " channel " << i << " sun " << s.azimuth << "/" << s.elevation;
        }
        for (int j = 0; j < w; ++j)
            EXPECT_EQ(colors[size_t(1 + n * w + j)], colors[size_t(1 + (n - 1) * w + j)]) << "skirt " << j;
    }
}

// Physical sense rather than formulas: on every ring the sky is brighter
// towards the sun than at the mirrored azimuth or opposite it, and it is a
// deeper blue overhead than at the horizon away from the sun.
TEST_F(TzxSkyColorTest, BrighterTowardsTheSunBluerOverhead) {
    int const w = 64, n = 32;
    TzxSky sky(&scene_, w, n, 19000.0);
    for (Sun const& s : {Sun{2.0, 30, 20}, Sun{3.0, -140, 35}, Sun{2.0, 100, 60}, Sun{5.0, 60, 5}}) {
        sky.setTurbidity(s.turbidity);
        sky.setSunPosition(s.azimuth, s.elevation);
        auto const& colors = sky.getColorArray()->colors();
        auto const& points = sky.getVertexArray()->points();
        AmxVector3d const& sun = sky.getSunVector();
        // The ring's vertex whose horizontal direction is nearest to d.
        auto nearest = [&](int ring, double dx, double dy) {
            int best = 0;
            double best_cos = -2;
            for (int j = 0; j < w; ++j) {
                int const k = 1 + (ring - 1) * w + j;
                AmxPoint3f const q = points[size_t(k)];
                double const c = (q.x * dx + q.y * dy) / std::hypot(q.x, q.y) / std::hypot(dx, dy);
                if (c > best_cos) best_cos = c, best = k;
            }
            return best;
        };
        auto sum = [&](int k) { return colors[size_t(k)].r + colors[size_t(k)].g + colors[size_t(k)].b; };
        long towards = 0, mirrored = 0, opposite = 0;
        for (int i = 1; i <= n; ++i) {
            towards += sum(nearest(i, sun.x, sun.y));
            mirrored += sum(nearest(i, sun.x, -sun.y));
            opposite += sum(nearest(i, -sun.x, -sun.y));
        }
        EXPECT_GT(towards, mirrored) << "sun " << s.azimuth << "/" << s.elevation;
        EXPECT_GT(towards, opposite) << "sun " << s.azimuth << "/" << s.elevation;

        int const away = nearest(n, -sun.x, -sun.y);
        auto blueness = [&](int k) { return double(colors[size_t(k)].b) / std::max(1, int(colors[size_t(k)].r)); };
        EXPECT_GT(blueness(0), blueness(away)) << "sun " << s.azimuth << "/" << s.elevation;
        EXPECT_GT(colors[0].b, colors[0].r);
    }
}

TEST_F(TzxSkyColorTest, DarkensAfterSunset) {
    struct Case {
        double elevation, scale;
    };
    Case const cases[] = {{45, 1}, {0, 1}, {-5, 1}, {-10, 0.75}, {-15, 0.5}, {-23, 0.1}, {-40, 0.1}, {-90, 0.1}};
    TzxSky sky(&scene_, 8, 4, 100.0);
    for (Case const& c : cases) {
        sky.setSunPosition(70, c.elevation);
        EXPECT_NEAR(sky.lightScale(), c.scale, 1e-9) << c.elevation;
        // Alpha is 1 before darkening, so it carries the scale.
        EXPECT_EQ(sky.getColorArray()->colors()[5].a, int(std::floor(c.scale * 255 + 1e-9))) << c.elevation;
    }
}

// The disc: the model looking at the sun, gamma applied, clamped, never
// darkened. Below the lowest ring (89.1 degrees from the zenith) the view
// stays at that ring while the model's sun goes on down. Channels the
// model makes negative there (a low sun's blue) come out as 0.
TEST_F(TzxSkyColorTest, SunDiscColour) {
    TzxSky sky(&scene_, 8, 4, 100.0);
    sky.setTurbidity(3);
    for (double elevation : {60.0, 30.0, 5.0, 0.9, 0.5, 0.0, -10.0, -60.0}) {
        sky.setSunPosition(40, elevation);
        NyxColor4f const c = sky.calculateSunColor();
        double const theta_s = rad(90 - elevation);
        auto const lin = PaperSky{3, theta_s, rad(40)}.rgb(std::min(theta_s, rad(89.1)), rad(40));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(c[i])) << elevation;
            // Gamma magnifies single-precision differences in dim channels.
            EXPECT_NEAR(c[i], std::clamp(std::pow(std::max(lin[i], 0.0), 1 / 2.5), 0.0, 1.0), 2e-3)
                << elevation << " " << i;
        }
        EXPECT_EQ(c.a, 1.0f);
    }
    sky.setSunPosition(40, -10);
    ASSERT_LT((PaperSky{3, rad(100), rad(40)}.rgb(rad(89.1), rad(40))[2]), 0.0);
    EXPECT_EQ(sky.calculateSunColor().b, 0.0f);
}

}  // namespace
