// The sun's place in the sky against libnova's (Meeus' solar theory, without
// refraction) for a table of places and times across the year: the sky's
// short formulas stay within a degree of it.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <libnova/julian_day.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include "NyxScene.h"
#include "TzxSky.h"

namespace {

constexpr double pi = std::numbers::pi;
double rad(double deg) { return deg * pi / 180; }

struct Moment {
    char const* place;
    double latitude, longitude;  // degrees, east positive
    int year, month, day;
    double ut_hours;
};

// Day of the year, 1 on January 1st.
int dayOfYear(int year, int month, int day) {
    static int const before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool const leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return before[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

// libnova's sun as a north-east-down unit vector. Its azimuth counts from
// south through west.
AmxVector3d libnovaSun(Moment const& m) {
    ln_date date{m.year, m.month, m.day, int(m.ut_hours), int(std::fmod(m.ut_hours, 1.0) * 60 + 0.5), 0.0};
    double const jd = ln_get_julian_day(&date);
    ln_equ_posn equ{};
    ln_get_solar_equ_coords(jd, &equ);
    ln_lnlat_posn observer{m.longitude, m.latitude};
    ln_hrz_posn hrz{};
    ln_get_hrz_from_equ(&equ, &observer, jd, &hrz);
    double const az = rad(hrz.az), alt = rad(hrz.alt);
    return AmxVector3d(-std::cos(az) * std::cos(alt), -std::sin(az) * std::cos(alt), -std::sin(alt));
}

// The sky takes local mean solar time and the local date.
AmxVector3d skySun(TzxSky& sky, Moment const& m) {
    double hour = m.ut_hours + m.longitude / 15;
    int day = dayOfYear(m.year, m.month, m.day);
    if (hour >= 24) hour -= 24, ++day;
    if (hour < 0) hour += 24, --day;
    sky.setTimePos(m.latitude, m.longitude, day, hour);
    return sky.getSunVector();
}

double angleDeg(AmxVector3d const& a, AmxVector3d const& b) {
    double const c = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.length() * b.length());
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / pi;
}

TEST(TzxSkySunTest, AgreesWithLibnovaWithinADegree) {
    Moment const moments[] = {
        {"Alpine foothills, summer morning", 47.8, 11.1, 2024, 6, 21, 5.5},
        {"Alpine foothills, winter noon", 47.8, 11.1, 2024, 12, 21, 11.25},
        {"Alpine foothills, autumn evening", 47.8, 11.1, 2024, 10, 3, 15.75},
        {"Rocky Mountains, spring noon", 39.7, -105.0, 2025, 3, 20, 19.0},
        {"Rocky Mountains, summer afternoon", 39.7, -105.0, 2025, 7, 14, 23.5},
        {"Equator, equinox noon", -0.2, -78.5, 2024, 9, 22, 17.25},
        {"Equator, February morning", -0.2, -78.5, 2024, 2, 10, 13.0},
        {"New South Wales, January afternoon", -33.9, 151.2, 2025, 1, 15, 4.0},
        {"New South Wales, July morning", -33.9, 151.2, 2025, 7, 1, 22.5},
        {"Cape Town, May noon", -33.9, 18.4, 2024, 5, 5, 10.5},
        {"Arctic Norway, midnight sun", 69.6, 18.9, 2024, 6, 21, 22.75},
        {"Arctic Norway, November noon", 69.6, 18.9, 2024, 11, 12, 10.75},
        {"Patagonia, December morning", -50.3, -72.3, 2024, 12, 28, 12.0},
        {"Sahara, April dusk", 23.0, 5.5, 2025, 4, 18, 18.25},
    };
    NyxScene scene;
    TzxSky sky(&scene, 8, 4, 100.0);
    for (Moment const& m : moments) {
        AmxVector3d const want = libnovaSun(m);
        AmxVector3d const got = skySun(sky, m);
        EXPECT_NEAR(got.length(), 1.0, 1e-12) << m.place;
        EXPECT_LT(angleDeg(got, want), 1.0) << m.place;
        // The azimuth and zenith angle the colours use say the same.
        double const theta_s = sky.getSunZenithAngle(), phi_s = sky.getSunAzimuth();
        AmxVector3d const from_angles(-std::cos(phi_s) * std::sin(theta_s), -std::sin(phi_s) * std::sin(theta_s),
                                      -std::cos(theta_s));
        EXPECT_LT(angleDeg(from_angles, want), 1.0) << m.place;
    }
}

// The hour is local already: the longitude changes nothing.
TEST(TzxSkySunTest, LongitudeIsIgnored) {
    NyxScene scene;
    TzxSky sky(&scene, 8, 4, 100.0);
    sky.setTimePos(46.0, 7.0, 172, 14.5);
    AmxVector3d const here = sky.getSunVector();
    sky.setTimePos(46.0, -120.0, 172, 14.5);
    EXPECT_EQ(sky.getSunVector().x, here.x);
    EXPECT_EQ(sky.getSunVector().y, here.y);
    EXPECT_EQ(sky.getSunVector().z, here.z);
}

}  // namespace
