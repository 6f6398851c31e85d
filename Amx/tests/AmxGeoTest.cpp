#include "AmxGeo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Amx.h"

namespace {

// Angle between two courses the short way round.
double courseGap(double a, double b) { return std::fabs(std::remainder(a - b, Amx::twopi)); }

TEST(AmxGeoTest, CourseAndDistanceMatchAnIndependentReference) {
    // Reference: 50-digit mpmath of the atan2 form of the great circle for
    // the exact double inputs,
    //   y = cos(l2) sin(dl),  x = cos(l1) sin(l2) - sin(l1) cos(l2) cos(dl),
    //   z = sin(l1) sin(l2) + cos(l1) cos(l2) cos(dl),
    //   arc = atan2(hypot(x, y), z),  course = 2 pi - atan2(y, x) (mod 2 pi),
    // with 10800 / pi nautical miles of 1852 m per radian. NaN course: any.
    constexpr double any = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        double lat1, lon1, lat2, lon2;
        double course, dist;
    } const cases[] = {
        {"zero leg", 0.9, -2.0, 0.9, -2.0, 0.0, 0.0},
        {"1 cm", 0.8, 0.15, 0.8000000012, 0.1500000015, 5.5666915944574393, 0.010131170512280615},
        {"1 m", 0.8, 0.15, 0.8000001200000001, 0.14999985, 0.71649361982068089, 1.01311702656592},
        {"1 km", 0.8, 0.15, 0.80012, 0.14985, 0.71640930277080046, 1013.0900563687087},
        {"short north", 0.3, 0.1, 0.300000001, 0.1, 6.2831853071795865, 0.0063667071928541719},
        {"short south", 0.3, 0.1, 0.29999999899999996, 0.1, 3.1415926535897932, 0.0063667071928541719},
        {"date line east", 0.1, 3.1, -0.05, -3.1, 3.6494899634413359, 1091708.7341738876},
        {"date line west", -0.2, -3.13, -0.2, 3.13, 1.5730995306297401, 144671.4767320261},
        {"to the pole", 0.5, 1.0, 1.5707963267948966, 0.0, 5.8712695128113302e-17, 6817446.4902531458},
        {"from the south pole", -1.5707963267948966, 1.0, 0.2, 0.3, 0.7, 11274141.403898741},
        {"long", 0.9, -0.1, -0.6, 2.5, 5.1575683818701816, 16876267.374577937},
        {"antipodal", 0.5, 0.2, -0.5, 3.3415926535897933, any, 20001599.999999999},
        {"half the equator", 0.0, 0.0, 0.0, 3.141592653589793, 4.7123889803846899, 20001599.999999999},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        double course = -1.0, dist = -1.0;
        Amx::courseAndDistance(c.lat1, c.lon1, c.lat2, c.lon2, course, dist);
        EXPECT_NEAR(dist, c.dist, 1e-12 * c.dist);
        EXPECT_DOUBLE_EQ(Amx::greatCircleDistance(c.lat1, c.lon1, c.lat2, c.lon2), dist);
        if (c.dist == 0.0) {
            EXPECT_EQ(course, 0.0);
            continue;
        }
        EXPECT_GT(course, 0.0);
        EXPECT_LE(course, Amx::twopi);
        if (!std::isnan(c.course)) {
            EXPECT_LT(courseGap(course, c.course), 1e-12);
        }
    }
}

TEST(AmxGeoTest, CoursesBecomeCompassHeadingsClockwiseFromNorth) {
    // From 0N 0E to a point a little way off in each direction.
    struct Case {
        char const* name;
        double dlat, dlon;
        double heading;
    } const cases[] = {
        {"north", 1e-4, 0.0, 0.0},   {"east", 0.0, 1e-4, 90.0},   {"south", -1e-4, 0.0, 180.0},
        {"west", 0.0, -1e-4, 270.0}, {"north-east", 1e-4, 1e-4, 45.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        double course = 0.0, dist = 0.0;
        Amx::courseAndDistance(0.0, 0.0, c.dlat, c.dlon, course, dist);
        EXPECT_NEAR(std::remainder(Amx::courseToHeading(course) - c.heading, 360.0), 0.0, 1e-6);
        EXPECT_GE(Amx::courseToHeading(course), 0.0);
        EXPECT_LT(Amx::courseToHeading(course), 360.0);
    }
    EXPECT_EQ(Amx::courseToHeading(0.0), 360.0);  // coincident points
}

TEST(AmxGeoTest, CourseStaysInRangeWhereTheCosineFormulaBreaks) {
    // Near-coincident points, the poles, exact meridian legs and antipodes
    // push the arc cosine of the law of cosines outside [-1, 1].
    struct Case {
        double lat1, lon1, lat2, lon2;
    } const cases[] = {
        {0.3, 0.1, 0.3, 0.1 + 1e-12},      {0.0, 0.0, 0.0, Amx::pi},
        {0.5, 0.2, -0.5, 0.2 + Amx::pi},   {Amx::halfpi, 0.0, 0.0, 0.0},
        {-Amx::halfpi, 1.0, 0.2, 0.3},     {1.2, 0.7, 1.2 + 1e-14, 0.7},
        {Amx::halfpi, 0.0, -Amx::halfpi, 0.0}, {0.123456789, 0.2, 0.123456789 + 3e-8, 0.2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
        double course = -1, dist = -1;
        Amx::courseAndDistance(c.lat1, c.lon1, c.lat2, c.lon2, course, dist);
        EXPECT_GE(course, 0.0);
        EXPECT_LE(course, Amx::twopi);
        EXPECT_GE(dist, 0.0);
        EXPECT_LE(dist, Amx::pi * Amx::meters_per_radian * (1 + 1e-12));
    }
}

TEST(AmxGeoTest, NotANumberStaysNotANumber) {
    double course = 0.0, dist = 0.0;
    Amx::courseAndDistance(std::nan(""), 0.1, 0.2, 0.3, course, dist);
    EXPECT_TRUE(std::isnan(dist));
    EXPECT_TRUE(std::isnan(Amx::greatCircleDistance(0.1, 0.2, 0.3, std::nan(""))));
}

}  // namespace
