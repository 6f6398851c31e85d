#include "AmxMath.h"
#include "AmxTupleIO.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <type_traits>

namespace {

// Narrowing to float must be asked for; widening to double is free.
static_assert(std::is_convertible_v<AmxPoint3f, AmxPoint3d>);
static_assert(!std::is_convertible_v<AmxPoint3d, AmxPoint3f>);
static_assert(std::is_constructible_v<AmxPoint3f, AmxPoint3d>);
static_assert(std::is_convertible_v<AmxVector3f, AmxVector3d>);
static_assert(!std::is_convertible_v<AmxVector3d, AmxVector3f>);
// A vector is not silently a point, nor the other way round.
static_assert(!std::is_convertible_v<AmxVector3d, AmxPoint3d>);
static_assert(!std::is_convertible_v<AmxPoint3d, AmxVector3d>);
static_assert(std::is_same_v<decltype(AmxPoint3d() - AmxPoint3d()), AmxVector3d>);
static_assert(std::is_same_v<decltype(AmxPoint3d() + AmxVector3d()), AmxPoint3d>);
static_assert(std::is_same_v<decltype(AmxVector3d() + AmxPoint3d()), AmxPoint3d>);

TEST(AmxTypes, DefaultsAreAllZero)
{
    AmxPoint3d p;
    AmxPoint3f pf;
    AmxVector3d v;
    AmxPoint2d p2;
    AmxTuple3<int> t3;
    AmxTuple4<double> t4;
    AmxVector4<float> v4;
    AmxPlane3f plane;
    AmxQuaternion q;
    EXPECT_EQ(p, AmxPoint3d(0, 0, 0));
    EXPECT_EQ(pf, AmxPoint3f(0, 0, 0));
    EXPECT_EQ(v, AmxVector3d(0, 0, 0));
    EXPECT_EQ(p2, AmxPoint2d(0, 0));
    EXPECT_EQ(t3, AmxTuple3<int>(0, 0, 0));
    EXPECT_EQ(t4, AmxTuple4<double>(0, 0, 0, 0));
    EXPECT_EQ(v4, AmxVector4<float>(0, 0, 0, 0));
    EXPECT_EQ(plane, AmxPlane3f(0, 0, 0, 0));
    EXPECT_EQ(q, AmxQuaternion(0, 0, 0, 0));
}

TEST(AmxTypes, StaticValuesAndConstants)
{
    double const big = std::numeric_limits<double>::max();
    EXPECT_EQ(AmxPoint3d::origin, AmxPoint3d(0, 0, 0));
    EXPECT_EQ(AmxPoint3f::origin, AmxPoint3f(0, 0, 0));
    EXPECT_EQ(AmxPoint2f::origin, AmxPoint2f(0, 0));
    EXPECT_EQ(AmxPoint3d::undef, AmxPoint3d(big, big, big));
    EXPECT_EQ(AmxUndefReal, big);
    float const inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(AmxPoint3f::undef, AmxPoint3f(inf, inf, inf));

    // Only the marker itself is "undefined", component by component.
    AmxPoint3d p = AmxPoint3d::undef;
    EXPECT_TRUE(p == AmxPoint3d::undef);
    for (int i = 0; i < 3; ++i) {
        AmxPoint3d q = AmxPoint3d::undef;
        q[i] = 1.0e308;
        EXPECT_FALSE(q == AmxPoint3d::undef) << "component " << i;
    }
    EXPECT_FALSE(AmxPoint3d::origin == AmxPoint3d::undef);

    EXPECT_EQ(Amx::pi, std::numbers::pi);
    EXPECT_EQ(Amx::halfpi, std::numbers::pi / 2);
    EXPECT_EQ(Amx::twopi, 2 * std::numbers::pi);
    EXPECT_EQ(Amx::deg_to_rad, std::numbers::pi / 180);
    EXPECT_EQ(Amx::rad_to_deg, 180 / std::numbers::pi);
    EXPECT_EQ(Amx::tolerance, 0.0);
}

TEST(AmxTypes, PointAndVectorArithmetic)
{
    AmxPoint3d const a(1, 2, 3), b(4, 6, 3);
    AmxVector3d const ab = b - a;  // from a to b
    EXPECT_EQ(ab, AmxVector3d(3, 4, 0));
    EXPECT_EQ(a + ab, b);
    EXPECT_EQ(b - ab, a);
    EXPECT_EQ(ab.length(), 5.0);
    EXPECT_EQ((a + b) / 2.0, AmxPoint3d(2.5, 4, 3));
    EXPECT_EQ(ab * 2.0, AmxVector3d(6, 8, 0));
    EXPECT_EQ(0.5 * ab, AmxVector3d(1.5, 2, 0));
    EXPECT_EQ(-ab, AmxVector3d(-3, -4, 0));

    AmxVector3d n(3, 4, 0);
    AmxVector3d& same = n.normalize();
    EXPECT_EQ(&same, &n);
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.y, 0.8);
    EXPECT_EQ(n.z, 0.0);

    AmxVector3f nf(0, 0, -2);
    nf.normalize();
    EXPECT_EQ(nf, AmxVector3f(0, 0, -1));

    // Not guarded: zero length and zero divisors give non-finite values.
    AmxVector3d zero;
    zero.normalize();
    EXPECT_FALSE(std::isfinite(zero.x));
    AmxVector3d const d = AmxVector3d(1, -1, 0) / 0.0;
    EXPECT_EQ(d.x, std::numeric_limits<double>::infinity());
    EXPECT_EQ(d.y, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(d.z));
}

TEST(AmxTypes, CrossProductIsRightHanded)
{
    AmxVector3d const X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    struct Case {
        AmxVector3d a, b, want;
    } const cases[] = {{X, Y, Z}, {Y, Z, X}, {Z, X, Y}, {Y, X, -Z}, {X, X, AmxVector3d()}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.a.cross(c.b), c.want);
        EXPECT_EQ(c.a ^ c.b, c.want);
    }

    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int i = 0; i < 100; ++i) {
        AmxVector3d const a(u(gen), u(gen), u(gen)), b(u(gen), u(gen), u(gen));
        Eigen::Vector3d const ea(a.x, a.y, a.z), eb(b.x, b.y, b.z);
        Eigen::Vector3d const ec = ea.cross(eb);
        AmxVector3d const c = a ^ b;
        EXPECT_NEAR(c.x, ec.x(), 1e-12);
        EXPECT_NEAR(c.y, ec.y(), 1e-12);
        EXPECT_NEAR(c.z, ec.z(), 1e-12);
        EXPECT_NEAR(a * b, ea.dot(eb), 1e-12);
        EXPECT_NEAR(a.length(), ea.norm(), 1e-12);
    }
}

TEST(AmxTypes, WidthConversions)
{
    AmxPoint3d const p(0.1, 1.0e-50, -3.0);
    AmxPoint3f const pf(p);
    EXPECT_EQ(pf, AmxPoint3f(0.1f, 0.0f, -3.0f));
    AmxPoint3d const back = pf;
    EXPECT_EQ(back.x, static_cast<double>(0.1f));
    AmxVector3f const vf(AmxVector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(vf, AmxVector3f(0.1f, 0.2f, 0.3f));
    AmxVector3d const vd = vf;
    EXPECT_EQ(vd.z, static_cast<double>(0.3f));
}

TEST(AmxTypes, TupleAccessorsAndText)
{
    AmxVector4<float> v(1, 2, 3, 4);
    v.w() = 5;
    v.x() += 1;
    EXPECT_EQ(v, AmxVector4<float>(2, 2, 3, 5));
    EXPECT_EQ(v.data()[3], 5.0f);
    AmxPlane3f plane(1, 2, 3, 4);
    plane.d() = -1;
    EXPECT_EQ(plane.data()[3], -1.0f);

    std::ostringstream os;
    os << AmxVector3d(1, -2.5, 3) << AmxPoint3f(0.5f, 0, 1);
    EXPECT_EQ(os.str(), "[1 -2.5 3][0.5 0 1]");
}

TEST(AmxQuaternion, RotMatrixAboutZ)
{
    double const th = 0.7;
    AmxQuaternion const q(0, 0, std::sin(th / 2), std::cos(th / 2));
    AmxTransform3d const m = q.getRotMatrix();
    EXPECT_NEAR(m(0, 0), std::cos(th), 1e-15);
    EXPECT_NEAR(m(0, 1), -std::sin(th), 1e-15);
    EXPECT_NEAR(m(1, 0), std::sin(th), 1e-15);
    EXPECT_NEAR(m(2, 2), 1.0, 1e-15);
    EXPECT_EQ(m.flags_, 0xFF);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m(3, i), 0.0);
        EXPECT_EQ(m(i, 3), 0.0);
    }
    EXPECT_EQ(m(3, 3), 1.0);
}

TEST(AmxQuaternion, RotMatrixAgreesWithAxisAngleAndEigen)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 200; ++i) {
        AmxVector3d axis(u(gen), u(gen), u(gen));
        axis.normalize();
        double const angle = 4 * Amx::pi * u(gen);
        AmxQuaternion const q = AmxQuaternion::fromAxisAngle(angle, axis);
        AmxTransform3d const m = q.getRotMatrix();

        AmxTransform3d r;
        r.rotate(angle, axis.x, axis.y, axis.z);
        Eigen::Matrix3d const e = Eigen::Quaterniond(q.w, q.x, q.y, q.z).toRotationMatrix();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                EXPECT_NEAR(m(row, col), r(row, col), 1e-14);
                EXPECT_NEAR(m(row, col), e(row, col), 1e-14);
            }
    }
}

TEST(AmxQuaternion, ProductComposesRotations)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 50; ++i) {
        AmxQuaternion a(u(gen), u(gen), u(gen), u(gen));
        AmxQuaternion b(u(gen), u(gen), u(gen), u(gen));
        a.normalize();
        b.normalize();
        EXPECT_NEAR(a.length(), 1.0, 1e-15);
        AmxTransform3d const ab = (a * b).getRotMatrix();
        AmxTransform3d const m = a.getRotMatrix() * b.getRotMatrix();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(ab.m_[k], m.m_[k], 1e-14);
        AmxQuaternion const id = a * a.conjugate();
        EXPECT_NEAR(id.w, 1.0, 1e-15);
        EXPECT_NEAR(std::abs(id.x) + std::abs(id.y) + std::abs(id.z), 0.0, 1e-15);
    }
}

}  // namespace

TEST(AmxTypes, IsFiniteLooksAtEveryComponent)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(AmxVector3d(1, -2, 3).isFinite());
    EXPECT_TRUE(AmxPoint3f(0, 0, 0).isFinite());
    EXPECT_TRUE(AmxPoint2d(-1e308, 1e308).isFinite());
    EXPECT_TRUE(AmxQuaternion(0, 0, 0, 1).isFinite());
    EXPECT_TRUE(AmxVector4f(1, 2, 3, 4).isFinite());
    for (int i = 0; i < 4; ++i) {
        for (double bad : {nan, inf, -inf}) {
            if (i < 3) {
                AmxVector3d v(1, 2, 3);
                v[i] = bad;
                EXPECT_FALSE(v.isFinite()) << i << " " << bad;
                AmxPoint3d p(1, 2, 3);
                p[i] = bad;
                EXPECT_FALSE(p.isFinite()) << i << " " << bad;
            }
            if (i < 2) {
                AmxPoint2d p(1, 2);
                p[i] = bad;
                EXPECT_FALSE(p.isFinite()) << i << " " << bad;
            }
            AmxVector4d v4(1, 2, 3, 4);
            v4[i] = bad;
            EXPECT_FALSE(v4.isFinite()) << i << " " << bad;
            AmxQuaternion q(1, 2, 3, 4);
            (i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w) = bad;
            EXPECT_FALSE(q.isFinite()) << i << " " << bad;
        }
    }
}
