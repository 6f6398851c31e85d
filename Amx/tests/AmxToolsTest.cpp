/*
 * Checks the static number and geometry helpers of AmxTools with GoogleTest: rounding and integer
 * roots, primality, normal random numbers, circle centres, line simplification, Newton iteration
 * and the convex hull. Small tables pin exact results at the edges of the input range, and larger
 * generated inputs are then compared with a slower independent calculation or with a property the
 * result must have. The helpers in the unnamed namespace supply those generated inputs, reference
 * results and property checks. Random inputs come from fixed seeds, so a failing round can be
 * repeated. The gauss() tests also depend on process-wide state, which is why one of them runs in
 * its own process.
 */
#include "AmxTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Amx.h"
#include "TestSupport.h"

using ::testing::HasSubstr;

namespace {

using Points = std::vector<AmxPoint3d>;

// Distance of p from the line through a and b in x-y.
double lineDistance2D(AmxPoint3d const& p, AmxPoint3d const& a, AmxPoint3d const& b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    // A line needs two distinct points. When a and b coincide in x-y, the distance to that single
    // place is used instead, which also avoids dividing by zero.
    if (len == 0.0)
        return std::hypot(p.x - a.x, p.y - a.y);
    // The cross product is the area of the parallelogram on ab and ap, so dividing by the base
    // length gives the height. For a=(0,0), b=(2,0), p=(1,1) this is |2*1 - 0*1| / 2 = 1.
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / len;
}

double lineDistance3D(AmxPoint3d const& p, AmxPoint3d const& a, AmxPoint3d const& b)
{
    AmxVector3d d = b - a;
    if (d.length() == 0.0)
        return (p - a).length();
    // Same area-over-base idea as in x-y, with ^ as the vector cross product. The infinite line is
    // meant, so a point beyond b but in line with ab has distance 0.
    return ((p - a) ^ d).length() / d.length();
}

// Checks that `out` is a subsequence of `in` holding both end points, and
// returns the input index of every output point.
std::vector<size_t> matchSubsequence(Points const& in, Points const& out)
{
    std::vector<size_t> at;
    // k only moves forward, so an input point can be matched once at most and a swapped order in
    // the output is noticed. Matching takes the earliest equal point: with repeated input points
    // the index found may be lower than that of the point really kept.
    size_t k = 0;
    for (AmxPoint3d const& p : out) {
        while (k < in.size() && !(in[k] == p))
            ++k;
        EXPECT_LT(k, in.size()) << "output point not in input order";
        // EXPECT_LT records the failure but does not stop, so leave here before k is used further.
        // The list is then shorter than the output, which is how checkSimplified notices.
        if (k == in.size())
            return at;
        at.push_back(k++);
    }
    return at;
}

// Every dropped point lies within tol of the line through the kept points
// around it; the ends are kept.
template <class Distance>
void checkSimplified(Points const& in, Points const& out, double tol, Distance distance)
{
    // ASSERT macros return from this helper only, not from the calling test, and they require a
    // void function. These two checks must come before front() and back(), which need a non-empty
    // list.
    ASSERT_GE(out.size(), 2u);
    std::vector<size_t> at = matchSubsequence(in, out);
    ASSERT_EQ(at.size(), out.size());
    EXPECT_EQ(at.front(), 0u);
    EXPECT_EQ(at.back(), in.size() - 1);
    // Walk the gaps between neighbouring kept indices. For at = {0, 3, 4} the points 1 and 2 are
    // measured against the line through 0 and 3, and the second gap is empty. The extra 1e-9
    // absorbs rounding, which matters most for a tolerance of 0.
    for (size_t s = 0; s + 1 < at.size(); ++s)
        for (size_t i = at[s] + 1; i < at[s + 1]; ++i)
            EXPECT_LE(distance(in[i], in[at[s]], in[at[s + 1]]), tol + 1e-9)
                << "dropped point " << i;
}

// Builds n points whose x grows by 1 on average while the other coordinates wander, giving a
// jagged line with a general direction. A flat walk has z = 0 and draws two numbers per point
// instead of three. The order in which the constructor arguments draw is not fixed by the
// language, so expected coordinates should not be written down for a seed.
Points randomWalk(std::mt19937& gen, int n, bool flat)
{
    std::normal_distribution<double> step(0.0, 1.0);
    Points pts;
    AmxPoint3d p(0, 0, 0);
    for (int i = 0; i < n; ++i) {
        p = AmxPoint3d(p.x + 1.0 + step(gen), p.y + step(gen), flat ? 0.0 : p.z + step(gen));
        pts.push_back(p);
    }
    return pts;
}

// Has its positive root at the square root of 2. At x = 0 the slope is 0 while the value is -2,
// which the failure table uses.
void fminus2(double x, double& value, double& derivative)
{
    value = x * x - 2.0;
    derivative = 2.0 * x;
}

// Value and slope are both 0 at the root x = 0, so a Newton step there would be 0/0.
void fsquare(double x, double& value, double& derivative)
{
    value = x * x;
    derivative = 2.0 * x;
}

// Never reaches 0 and has no slope, so no Newton step can be formed from any start.
void fflat(double, double& value, double& derivative)
{
    value = 1.0;
    derivative = 0.0;
}

// The derivative is a plain 1, so a zero-derivative test passes and the NaN only shows up in the
// step.
void fnan(double, double& value, double& derivative)
{
    value = std::numeric_limits<double>::quiet_NaN();
    derivative = 1.0;
}

// Twice the signed area of the triangle o, a, b in x-y: positive when b lies left of o->a, 0 when
// the three are in line. For (0,0), (1,0), (0,1) it is 1.
double cross(AmxPoint3d const& o, AmxPoint3d const& a, AmxPoint3d const& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Corners of the hull by brute force: a and b are ends of a hull edge when
// every point lies strictly left of a->b or on the closed segment ab.
std::set<std::pair<double, double>> bruteForceCorners(Points const& pts)
{
    // Tries every ordered pair against every point, so the cost grows with the cube of the input
    // size. Input whose points all share one x-y place gives an empty set, whereas convHull2D
    // returns one point for it, so the two cannot be compared on such input.
    std::set<std::pair<double, double>> corners;
    for (AmxPoint3d const& a : pts) {
        for (AmxPoint3d const& b : pts) {
            if (a.x == b.x && a.y == b.y)
                continue;
            bool edge = true;
            for (AmxPoint3d const& p : pts) {
                double c = cross(a, b, p);
                if (c > 0)
                    continue;
                // A point in line with ab but outside the segment rejects the pair, so only the
                // outermost points of an edge count as corners. With (0,0), (1,0), (2,0) the pair
                // (0,0), (1,0) fails on (2,0). The test c == 0 needs coordinates whose cross
                // products are exact.
                bool onSegment = c == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
                                 std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
                if (!onSegment) {
                    edge = false;
                    break;
                }
            }
            if (edge) {
                corners.insert({a.x, a.y});
                corners.insert({b.x, b.y});
            }
        }
    }
    return corners;
}

}  // namespace

TEST(AmxTools, NearestPow2)
{
    // Halfway values go up: 3 becomes 4, 6 becomes 8 and 768 becomes 1024, while 767 still becomes
    // 512. Zero and negative input gives 1. From 1.5 * 2^30 upwards the nearest power would be
    // 2^31, which an int cannot hold, so the result stays at 2^30.
    struct Case {
        int n, expected;
    } cases[] = {{3, 4},         {5, 4},          {6, 8},          {0, 1},
                 {1, 1},         {1000, 1024},    {2, 2},          {-7, 1},
                 {INT_MIN, 1},   {768, 1024},     {767, 512},      {1 << 30, 1 << 30},
                 {1610612735, 1 << 30},           {INT_MAX, 1 << 30}};
    for (Case const& c : cases)
        EXPECT_EQ(AmxTools::nearestPow2(c.n), c.expected) << c.n;
}

TEST(AmxTools, IntegerSqrtFollowsHeronsIteration)
{
    // Covers zero and negative input, which give 0, and roots that reach the top of int. For 2^62
    // - 1 the round-up rule would give 2^31, so INT_MAX is expected instead. The literal 1L << 62
    // needs a 64-bit long.
    struct Case {
        long n;
        int expected;
    } cases[] = {{1, 1},  {2, 1},  {3, 1}, {8, 3},  {9, 3},   {15, 4},  {16, 4},
                 {24, 5}, {25, 5}, {0, 0}, {-9, 0}, {LONG_MIN, 0}, {LONG_MAX, INT_MAX},
                 {(1L << 62) - 1, INT_MAX}, {2147395600L, 46340}};
    for (Case const& c : cases)
        EXPECT_EQ(AmxTools::sqrt(c.n), c.expected) << c.n;

    // Everywhere else the result is the floor of the root; one below a square
    // (from 8 on) it is the root of that square.
    for (long n = 1; n <= 200000; ++n) {
        long f = static_cast<long>(std::floor(std::sqrt(static_cast<double>(n))));
        long k = f + 1;
        // For n = 24, f is 4 and k is 5; 24 is 5*5 - 1, so 5 is expected. For n = 3, k is only 2,
        // so the floor 1 stands.
        long expected = (n == k * k - 1 && k >= 3) ? k : f;
        ASSERT_EQ(AmxTools::sqrt(n), expected) << n;
    }
}

TEST(AmxTools, IsPrimeMatchesSieve)
{
    // 1 counts as prime here, contrary to the usual definition; the sieve comparison below
    // therefore starts at 2.
    for (long n : {1L, 2L, 3L, 5L, 7L, 2147483647L})
        EXPECT_TRUE(AmxTools::isprime(n)) << n;
    for (long n : {0L, -7L, 4L, 9L, 15L, 35L, 25L, 49L, 2147395599L})
        EXPECT_FALSE(AmxTools::isprime(n)) << n;

    int const limit = 20000;
    std::vector<bool> composite(limit + 1, false);
    // Crossing out can start at i*i because smaller multiples of i have a smaller prime factor and
    // are already marked. For the same reason i need not go past the root of the limit.
    for (int i = 2; i * i <= limit; ++i)
        if (!composite[i])
            for (int j = i * i; j <= limit; j += i)
                composite[j] = true;
    for (int n = 2; n <= limit; ++n)
        ASSERT_EQ(AmxTools::isprime(n), !composite[n]) << n;
}

TEST(AmxTools, GaussIsStandardNormal)
{
    srandom(4711);
    int const n = 40000;
    double sum = 0, sum2 = 0;
    int within1 = 0;
    for (int i = 0; i < n; ++i) {
        double g = AmxTools::gauss();
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sum2 += g * g;
        if (std::fabs(g) < 1.0)
            ++within1;
    }
    double mean = sum / n;
    // With 40000 draws the standard error of the mean is 1/200 = 0.005, so 0.03 leaves six of
    // them. The variance bound is about seven standard errors wide. 0.6827 is the share of a
    // normal distribution within one standard deviation.
    EXPECT_NEAR(mean, 0.0, 0.03);
    EXPECT_NEAR(sum2 / n - mean * mean, 1.0, 0.05);
    EXPECT_NEAR(static_cast<double>(within1) / n, 0.6827, 0.02);
}

// The partner value is cached process-wide, so the sequence is checked in a
// fresh process. Polar method as in Numerical Recipes' gasdev: an accepted
// pair (v1, v2) gives v2 f first, then the cached v1 f. Expected values: a
// Python copy of glibc's random() and of that method, the uniform draws made
// as 2 (random() & 0x7FFF) / 32767 - 1 with the quotient in single precision.
TEST(AmxToolsDeathTest, GaussGivesAFixedSequenceForASeed)
{
    // In this style the child process starts the test program anew and runs just this test, so it
    // inherits no cached partner value from earlier gauss() calls. A plain fork would copy that
    // value and shift the sequence by one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto wrongValues = [] {
        double const expected[] = {-0.15710296706100182, 0.23554426314737023, 0.96431462731497153,
                                   0.96537581181722854, -0.13236448620019073, 1.3009413091042847};
        srandom(4711);
        int wrong = 0;
        for (double e : expected) {
            double g = AmxTools::gauss();
            // Written as a negated "less than" so that NaN, which fails every comparison, also
            // counts as wrong.
            if (!(std::fabs(g - e) < 1e-12)) {
                std::fprintf(stderr, "gauss() gave %.17g, expected %.17g\n", g, e);
                ++wrong;
            }
        }
        return wrong;
    };
    // The lambda runs in the child, whose assertion results would not reach the parent, so the
    // outcome travels as the exit code. The values printed to stderr appear in the failure
    // message, and the empty pattern accepts whatever was printed.
    EXPECT_EXIT(std::exit(wrongValues() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(AmxTools, CircleCenter)
{
    AmxPoint3d c(9, 9, 9);
    ASSERT_TRUE(AmxTools::calcCircleCenter({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, c));
    EXPECT_NEAR(c.x, 0.0, 1e-12);
    EXPECT_NEAR(c.y, 0.0, 1e-12);
    EXPECT_NEAR(c.z, 0.0, 1e-12);

    // Random triangles in space: the centre is equally far from the corners
    // and lies in their plane.
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> d(-100, 100);
    for (int i = 0; i < 200; ++i) {
        AmxPoint3d p1(d(gen), d(gen), d(gen)), p2(d(gen), d(gen), d(gen)),
            p3(d(gen), d(gen), d(gen));
        AmxVector3d u = p2 - p1, v = p3 - p2;
        // Sine of the angle between the sides meeting at p2. Nearly straight triangles are
        // skipped: their radius becomes huge, and calcCircleCenter refuses them once the sine is
        // small enough.
        double sine = (u ^ v).length() / (u.length() * v.length());
        if (sine < 0.01)
            continue;
        AmxPoint3d m;
        ASSERT_TRUE(AmxTools::calcCircleCenter(p1, p2, p3, m));
        double r1 = (m - p1).length(), r2 = (m - p2).length(), r3 = (m - p3).length();
        // The bounds scale with the radius, since rounding errors in the centre grow with it.
        EXPECT_NEAR(r1, r2, 1e-6 * r1);
        EXPECT_NEAR(r1, r3, 1e-6 * r1);
        AmxVector3d normal = u ^ v;
        normal /= normal.length();
        // The dot product with the unit normal is the distance of the centre from the triangle's
        // plane.
        EXPECT_NEAR((m - p1) * normal, 0.0, 1e-6 * r1);
    }
}

TEST(AmxTools, CircleCenterRefusesDegenerateTriangles)
{
    struct Case {
        char const* what;
        AmxPoint3d p1, p2, p3;
    } cases[] = {
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        {"collinear, turning back", {0, 0, 0}, {5, 0, 0}, {1, 0, 0}},
        {"first two coincide", {1, 2, 3}, {1, 2, 3}, {4, 0, 0}},
        {"last two coincide", {1, 2, 3}, {4, 0, 0}, {4, 0, 0}},
        {"all coincide", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {"sine 1e-4", {0, 0, 0}, {1, 0, 0}, {2, 1e-4, 0}},
        {"sine 5e-4", {0, 0, 0}, {1, 0, 0}, {2, 5e-4, 0}},
    };
    for (Case const& c : cases) {
        // A recognisable start value shows that a refused triangle leaves the caller's point
        // untouched.
        AmxPoint3d centre(7, 8, 9);
        EXPECT_FALSE(AmxTools::calcCircleCenter(c.p1, c.p2, c.p3, centre)) << c.what;
        EXPECT_EQ(centre, AmxPoint3d(7, 8, 9)) << c.what;
    }
    AmxPoint3d centre;
    // Here the sine is about 2e-3 and the triangle is accepted. Together with the refused 5e-4
    // above, this places the limit between the two values without fixing it exactly.
    EXPECT_TRUE(AmxTools::calcCircleCenter({0, 0, 0}, {1, 0, 0}, {2, 2e-3, 0}, centre));
}

TEST(AmxTools, DPSimplifyExamples)
{
    Points line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    for (double tol : {0.0, 0.5, 100.0}) {
        Points out;
        AmxTools::DPSimplify(line, out, tol);
        EXPECT_EQ(out, (Points{{0, 0, 0}, {2, 0, 0}})) << tol;
    }
    // The middle point is exactly 1 away from the line through the ends. Tolerance 0.5 keeps it
    // and 1.0 drops it, so a distance equal to the tolerance counts as within it.
    Points bent = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    Points out;
    AmxTools::DPSimplify(bent, out, 0.5);
    EXPECT_EQ(out, bent);
    out.clear();
    AmxTools::DPSimplify(bent, out, 1.0);
    EXPECT_EQ(out, (Points{{0, 0, 0}, {2, 0, 0}}));

    // The result is appended to what out holds.
    out.assign(1, AmxPoint3d(9, 9, 9));
    AmxTools::DPSimplify(line, out, 0.1);
    EXPECT_EQ(out, (Points{{9, 9, 9}, {0, 0, 0}, {2, 0, 0}}));
}

TEST(AmxTools, SimplifyDegenerateInputs)
{
    using Fn = void (*)(Points const&, Points&, double);
    // Both simplifiers share one signature and must agree on these inputs. With two points or
    // fewer there is nothing between the ends to drop, so even equal points and a negative
    // tolerance come back unchanged.
    for (Fn fn : {Fn(&AmxTools::DPSimplify), Fn(&AmxTools::simplify3D)}) {
        Points out;
        fn({}, out, 1.0);
        EXPECT_TRUE(out.empty());
        fn({{1, 2, 3}}, out, 1.0);
        EXPECT_EQ(out, (Points{{1, 2, 3}}));
        out.clear();
        fn({{1, 2, 3}, {1, 2, 3}}, out, 1.0);
        EXPECT_EQ(out, (Points{{1, 2, 3}, {1, 2, 3}}));
        out.clear();
        fn({{1, 2, 3}, {4, 5, 6}}, out, -1.0);
        EXPECT_EQ(out, (Points{{1, 2, 3}, {4, 5, 6}}));

        // A closed ring (equal ends) is split in the middle, not collapsed.
        Points square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
        out.clear();
        fn(square, out, 1.0);
        EXPECT_EQ(out, square);

        // All points in one place.
        Points same(6, AmxPoint3d(2, 2, 2));
        out.clear();
        fn(same, out, 0.5);
        // The ends must survive, but how many of the equal points in between are kept is left
        // open.
        ASSERT_GE(out.size(), 2u);
        for (AmxPoint3d const& p : out)
            EXPECT_EQ(p, AmxPoint3d(2, 2, 2));
    }

    // Ends above one another differ only in z: in x-y they coincide, so the
    // far point in between must survive rather than vanish into 0/0.
    Points column = {{0, 0, 0}, {50, 0, 0}, {0, 0, 10}};
    Points out;
    AmxTools::DPSimplify(column, out, 1.0);
    EXPECT_EQ(out, column);
}

TEST(AmxTools, SimplifiedLinesStayWithinTolerance)
{
    std::mt19937 gen(2024);
    for (int round = 0; round < 40; ++round) {
        // Sizes run from 3 points, the smallest with something to drop, to 276. One generator
        // serves all rounds, so adding or removing a draw changes every later walk.
        int n = 3 + round * 7;
        for (double tol : {0.0, 0.3, 1.5, 6.0}) {
            Points flat = randomWalk(gen, n, true);
            Points out2;
            AmxTools::DPSimplify(flat, out2, tol);
            checkSimplified(flat, out2, tol, lineDistance2D);

            Points space = randomWalk(gen, n, false);
            Points out3;
            AmxTools::simplify3D(space, out3, tol);
            checkSimplified(space, out3, tol, lineDistance3D);

            // The x-y simplification ignores height altogether.
            Points lifted = flat;
            for (AmxPoint3d& p : lifted)
                p.z = std::uniform_real_distribution<double>(-50, 50)(gen);
            Points outLifted;
            AmxTools::DPSimplify(lifted, outLifted, tol);
            // The sizes must match before the points are compared by index. Only x and y are
            // compared, as z was replaced on purpose.
            ASSERT_EQ(outLifted.size(), out2.size());
            for (size_t i = 0; i < out2.size(); ++i)
                EXPECT_TRUE(outLifted[i].x == out2[i].x && outLifted[i].y == out2[i].y);

            if (tol == 0.0) {
                // Random points are never exactly collinear: nothing may go.
                EXPECT_EQ(out2.size(), flat.size());
                EXPECT_EQ(out3.size(), space.size());
            }
        }
    }
}

TEST(AmxTools, SimplifyLongCurveKeepsShape)
{
    // A long spiral: many levels of splitting, and nothing may be lost.
    Points spiral;
    for (int i = 0; i < 200000; ++i) {
        double a = i * 0.001;
        spiral.push_back(AmxPoint3d(a * std::cos(a), a * std::sin(a), a));
    }
    Points out;
    AmxTools::DPSimplify(spiral, out, 0.01);
    checkSimplified(spiral, out, 0.01, lineDistance2D);
    // Guards against a result that is within tolerance merely because little was dropped. At
    // radius 200 a chord may span about 0.02 radians before it sags by 0.01, which is some 20
    // samples, and more nearer the centre.
    EXPECT_LT(out.size(), spiral.size() / 4);
    out.clear();
    AmxTools::simplify3D(spiral, out, 0.01);
    checkSimplified(spiral, out, 0.01, lineDistance3D);
}

TEST(AmxTools, NewtonConverges)
{
    double x = 1.0;
    EXPECT_TRUE(AmxTools::rtNewton(fminus2, x, 0.0, 10.0, 1e-12, 50));
    EXPECT_NEAR(x, 1.4142135623730951, 1e-12);

    // Started on a root of zero slope it is already there.
    x = 0.0;
    // A value of 0 must be accepted before the zero derivative is treated as an error. Compare
    // fflat in the next test, where the slope is also 0 but the value is not.
    EXPECT_TRUE(AmxTools::rtNewton(fsquare, x, -1.0, 1.0, 1e-9, 10));
    EXPECT_EQ(x, 0.0);
}

TEST(AmxTools, NewtonFailuresAreLoggedAndLeaveXFinite)
{
    // In the interval case the first step from 1.0 is 1 - (-1)/2 = 1.5, beyond the upper bound
    // 1.45, and x keeps that value. The zero-derivative and NaN cases expect x unchanged because
    // no usable step exists.
    struct Case {
        char const* what;
        AmxTools::NewtonFunction f;
        double start, lo, hi;
        int iterations;
        char const* message;
        double xAfter;  // NaN: only finiteness is checked
    } cases[] = {
        {"no iterations", fminus2, 1.0, 0.0, 10.0, 0,
         "Amx::rtNewton() failed, max iterations reached!", 1.0},
        {"too few iterations", fminus2, 1.0, 0.0, 10.0, 2,
         "Amx::rtNewton() failed, max iterations reached!", std::nan("")},
        {"leaves the interval", fminus2, 1.0, 0.0, 1.45, 5,
         "Amx::rtNewton() failed, x out of bounds!", 1.5},
        {"zero derivative at the start", fminus2, 0.0, -5.0, 5.0, 10,
         "Amx::rtNewton() failed, zero derivative!", 0.0},
        {"flat function", fflat, 3.0, 0.0, 10.0, 10, "Amx::rtNewton() failed, zero derivative!",
         3.0},
        {"function gives NaN", fnan, 3.0, 0.0, 10.0, 10,
         "Amx::rtNewton() failed, step not finite!", 3.0},
    };
    for (Case const& c : cases) {
        double x = c.start;
        // Must exist before the call to catch its message. A new one per case keeps an earlier
        // message from satisfying a later check.
        vttest::StderrCapture capture;
        EXPECT_FALSE(AmxTools::rtNewton(c.f, x, c.lo, c.hi, 1e-12, c.iterations)) << c.what;
        std::string text = capture.text();
        EXPECT_THAT(text, HasSubstr(c.message)) << c.what;
        EXPECT_THAT(text, HasSubstr("error")) << c.what;
        EXPECT_TRUE(std::isfinite(x)) << c.what;
        if (!std::isnan(c.xAfter)) {
            EXPECT_EQ(x, c.xAfter) << c.what;
        }
    }
}

TEST(AmxTools, ConvexHullOfSquareWithCentre)
{
    Points in = {{0, 0, 1}, {2, 0, 2}, {1, 1, 3}, {2, 2, 4}, {0, 2, 5}};
    // The old content must disappear: convHull2D replaces what out holds, unlike DPSimplify, which
    // appends.
    Points out = {{9, 9, 9}};
    EXPECT_TRUE(AmxTools::convHull2D(in, out));
    // The order is part of the contract: start at the lowest point, the right-most one on a tie,
    // then go counter-clockwise. The z values travel with their points.
    EXPECT_EQ(out, (Points{{2, 0, 2}, {2, 2, 4}, {0, 2, 5}, {0, 0, 1}}));
}

TEST(AmxTools, ConvexHullDegenerateInputs)
{
    struct Case {
        char const* what;
        Points in, expected;
    } cases[] = {
        {"empty", {}, {}},
        {"one point", {{3, 4, 5}}, {{3, 4, 5}}},
        {"two points", {{0, 5, 0}, {1, 1, 1}}, {{1, 1, 1}, {0, 5, 0}}},
        {"same place twice", {{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}}},
        {"same x-y, different z", {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}}, {{1, 1, 1}}},
        {"horizontal line", {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{3, 0, 0}, {0, 0, 0}}},
        {"vertical line", {{0, 2, 0}, {0, 0, 0}, {0, 3, 0}, {0, 1, 0}},
         {{0, 0, 0}, {0, 3, 0}}},
        {"diagonal with repeats", {{2, 2, 0}, {1, 1, 0}, {3, 3, 0}, {1, 1, 0}, {2, 2, 0}},
         {{1, 1, 0}, {3, 3, 0}}},
        {"triangle with points on its edges",
         {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {2, 2, 0}, {0, 4, 0}, {0, 2, 0}, {1, 1, 0}},
         {{4, 0, 0}, {0, 4, 0}, {0, 0, 0}}},
        {"pivot repeated with another z", {{0, 0, 0}, {0, 0, 7}, {1, 1, 0}, {-1, 1, 0}},
         {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}}},
        {"non-finite points left out",
         {{0, 0, 0}, {std::nan(""), 5, 0}, {1, 0, 0}, {0, INFINITY, 0}, {0, 1, 0}},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
    };
    // Even empty input counts as success. The size is asserted first so that indexing into the
    // expected points stays in range. Only x and y are compared, leaving open which z survives
    // when several points share a place.
    for (Case const& c : cases) {
        Points out = {{9, 9, 9}};
        EXPECT_TRUE(AmxTools::convHull2D(c.in, out)) << c.what;
        ASSERT_EQ(out.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].x, c.expected[i].x) << c.what << " " << i;
            EXPECT_EQ(out[i].y, c.expected[i].y) << c.what << " " << i;
        }
    }
}

TEST(AmxTools, ConvexHullMatchesBruteForce)
{
    std::mt19937 gen(31337);
    for (int round = 0; round < 60; ++round) {
        // Small integer grids give many collinear and repeated points, and keep
        // every cross product exact.
        int span = round % 3 == 0 ? 4 : (round % 3 == 1 ? 20 : 1000);
        std::uniform_int_distribution<int> d(-span, span);
        Points in;
        int n = 3 + round;
        for (int i = 0; i < n; ++i)
            in.push_back(AmxPoint3d(d(gen), d(gen), d(gen)));

        Points hull;
        ASSERT_TRUE(AmxTools::convHull2D(in, hull));
        auto corners = bruteForceCorners(in);
        std::set<std::pair<double, double>> got;
        for (AmxPoint3d const& p : hull)
            got.insert({p.x, p.y});
        EXPECT_EQ(got, corners) << "round " << round;
        // The set removes duplicates, so equal sizes mean that no corner is listed twice.
        EXPECT_EQ(got.size(), hull.size()) << "round " << round;

        // Every hull point is an input point (z included).
        for (AmxPoint3d const& p : hull)
            EXPECT_NE(std::find(in.begin(), in.end(), p), in.end());

        // Starts at the lowest, then right-most point and turns left only.
        for (AmxPoint3d const& p : in) {
            EXPECT_TRUE(p.y > hull[0].y || (p.y == hull[0].y && p.x <= hull[0].x));
        }
        // With two points the index i + 2 wraps back to i and the cross product is 0, so the turn
        // test only makes sense from three corners on.
        if (hull.size() >= 3) {
            for (size_t i = 0; i < hull.size(); ++i) {
                AmxPoint3d const& a = hull[i];
                AmxPoint3d const& b = hull[(i + 1) % hull.size()];
                AmxPoint3d const& c = hull[(i + 2) % hull.size()];
                // Strictly positive turns rule out corners lying in the middle of an edge. The
                // loop below adds that no input point lies to the right of an edge, so the hull
                // encloses them all.
                EXPECT_GT(cross(a, b, c), 0.0) << "round " << round;
                for (AmxPoint3d const& p : in)
                    EXPECT_GE(cross(a, b, p), 0.0) << "round " << round;
            }
        }
    }
}
