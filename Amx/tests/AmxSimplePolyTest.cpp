/*
 * Checks the polygon's geometry, ring handling and both storage forms against values worked out by
 * hand. Polygons mostly come from makePoly(), which goes through append() and so keeps the
 * bounding box in step with the points. The binary tests assemble their bytes with put16(),
 * putFloat() and putDouble() instead of write(), so that an error shared by write() and read()
 * cannot cancel itself out. readBinary() feeds such bytes to read() and returns its result, the
 * polygon as far as it got and the captured messages. A refused read can leave rings behind, and
 * the tests pin down how many.
 */
#include "Amx.h"
#include "AmxSimplePoly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

using ::testing::HasSubstr;

namespace {

using Points = std::vector<AmxPoint3d>;

// An empty ring causes no append() here, so it comes into being only when a later ring has points:
// {{}, unitSquare} gives two rings, but a trailing {} would vanish. A test that needs a trailing
// empty ring has to add it to rings_ by hand.
AmxSimplePoly makePoly(std::vector<Points> const& rings)
{
    AmxSimplePoly poly;
    for (size_t r = 0; r < rings.size(); ++r)
        for (AmxPoint3d const& p : rings[r])
            poly.append(static_cast<int>(r), p);
    return poly;
}

// Sets the points directly, without a polygon or a bounding box around them, which is enough for
// calcArea().
AmxSimplePoly::Ring ring(Points const& pts)
{
    AmxSimplePoly::Ring r;
    r.points_ = pts;
    return r;
}

// Counter-clockwise, so its signed area is +1. The closing edge from the last point back to the
// first is implied; the first point is not repeated.
Points const unitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Regular n-gon of the given radius around the origin, counter-clockwise.
Points ngon(int n, double radius, double z = 0.0)
{
    Points pts;
    for (int i = 0; i < n; ++i) {
        // The angle stops one step short of a full turn, since i ends at n - 1; the first corner
        // is therefore not stored twice.
        double a = Amx::twopi * i / n;
        pts.push_back(AmxPoint3d(radius * std::cos(a), radius * std::sin(a), z));
    }
    return pts;
}

// Little-endian byte builders for hand-made binary files.
void put16(std::string& s, uint16_t v)
{
    // Low byte first, by shifts rather than by copying memory, so the result does not depend on
    // the byte order of the machine: 1 becomes 01 00.
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void putFloat(std::string& s, float f)
{
    // The bit pattern goes through an integer of the same size because floats cannot be shifted:
    // 1.0f is 0x3F800000 and lands in the file as 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void putDouble(std::string& s, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i)
        s += static_cast<char>((u >> (8 * i)) & 0xFF);
}

struct ReadResult {
    int ok;
    AmxSimplePoly poly;
    std::string log;
};

// The capture starts once the file is open and is read out before the close, so log holds what
// read() printed. A failed open is reported by the EXPECT and returns before read() can get a null
// file.
ReadResult readBinary(vttest::TempDir const& dir, std::string const& bytes)
{
    std::string path = dir.write("poly.bin", bytes);
    ReadResult res;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return res;
    vttest::StderrCapture capture;
    res.ok = res.poly.read(f);
    res.log = capture.text();
    std::fclose(f);
    return res;
}

}  // namespace

TEST(AmxSimplePoly, NewPolygonIsEmpty)
{
    AmxSimplePoly poly;
    // An empty box is turned inside out, lower bounds at +big and upper bounds at -big, so that
    // the first finite point replaces both without a special case.
    double const big = std::numeric_limits<double>::max();
    EXPECT_TRUE(poly.rings_.empty());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(poly.bbox_[2 * k], big);
        EXPECT_EQ(poly.bbox_[2 * k + 1], -big);
    }
    EXPECT_FALSE(poly.pointInside(AmxPoint2d(0, 0)));
    EXPECT_TRUE(poly.calcConvHull().empty());
}

// The area is signed by the direction of the ring and uses x and y alone: the triangle with legs 4
// and 3 gives 4 * 3 / 2 = 6 whatever its z values are. Fewer than three points give 0.
TEST(AmxSimplePoly, RingArea)
{
    struct Case {
        char const* what;
        Points pts;
        double area;
    } cases[] = {
        {"unit square", unitSquare, 1.0},
        {"clockwise unit square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, -1.0},
        {"empty", {}, 0.0},
        {"one point", {{3, 4, 5}}, 0.0},
        {"two points", {{3, 4, 5}, {7, -1, 0}}, 0.0},
        {"z ignored", {{0, 0, 5}, {4, 0, -3}, {0, 3, 100}}, 6.0},
        {"far from the origin", {{1000, 1000, 0}, {1002, 1000, 0}, {1002, 1003, 0}, {1000, 1003, 0}},
         6.0},
    };
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(ring(c.pts).calcArea(), c.area) << c.what;
}

TEST(AmxSimplePoly, AppendGrowsRingsAndBox)
{
    AmxSimplePoly poly;
    // Appending to ring 3 of an empty polygon creates rings 0 to 2 as well, empty, so that the
    // index stays valid.
    poly.append(3, AmxPoint3d(1, 2, 3));
    ASSERT_EQ(poly.rings_.size(), 4u);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(poly.rings_[r].points_.empty());
    EXPECT_EQ(poly.rings_[3].points_, (Points{{1, 2, 3}}));
    poly.append(1, AmxPoint3d(-1, 5, 0));
    poly.append(-1, AmxPoint3d(100, 100, 100));  // ignored
    EXPECT_EQ(poly.rings_.size(), 4u);
    // The order is x min, x max, y min, y max, z min, z max, here from (1, 2, 3) and (-1, 5, 0).
    // The point at 100 was appended to ring -1 and must not have widened the box either.
    double const box[6] = {-1, 1, 2, 5, 0, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(poly.bbox_[k], box[k]) << k;

    // Moving points by hand leaves the box until it is recomputed.
    poly.rings_[3].points_[0] = AmxPoint3d(10, -10, 0);
    EXPECT_EQ(poly.bbox_[1], 1);
    poly.calcBBox();
    // The upper z bound falls from 3 back to 0. This shows that calcBBox() starts afresh; merely
    // widening the old box would have kept the 3.
    double const box2[6] = {-1, 10, -10, 5, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(poly.bbox_[k], box2[k]) << k;
}

// The square is half open: points on its left and bottom edges are inside, those on its right and
// top edges are outside. Squares that share an edge therefore do not both claim a point on it.
TEST(AmxSimplePoly, PointInsideUnitSquare)
{
    AmxSimplePoly poly = makePoly({unitSquare});
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {
        {0.5, 0.5, true},  {0.5, 1.5, false}, {1.0, 0.5, false}, {0.0, 0.5, true},
        {0.5, 0.0, true},  {0.5, 1.0, false}, {-0.1, 0.5, false}, {0.999, 0.999, true},
        {0.0, 0.0, true},  {1.0, 1.0, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(poly.pointInside(AmxPoint2d(c.x, c.y)), c.inside) << c.x << "," << c.y;
}

TEST(AmxSimplePoly, PointInsideAcrossRings)
{
    // Outline with a hole, then an island inside the hole.
    Points hole = {{2, 2, 0}, {2, 8, 0}, {8, 8, 0}, {8, 2, 0}};
    // The point (5, 5) lies in the outline, the hole and the island, three rings in all, and an
    // odd number means inside. At (3, 5) there are two, hence outside.
    Points island = {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}};
    AmxSimplePoly poly = makePoly({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, hole, island});
    EXPECT_TRUE(poly.pointInside(AmxPoint2d(1, 5)));
    EXPECT_FALSE(poly.pointInside(AmxPoint2d(3, 5)));
    EXPECT_TRUE(poly.pointInside(AmxPoint2d(5, 5)));

    // Two overlapping islands: the overlap counts as outside.
    AmxSimplePoly two = makePoly({unitSquare, {{0.5, 0, 0}, {1.5, 0, 0}, {1.5, 1, 0}, {0.5, 1, 0}}});
    EXPECT_TRUE(two.pointInside(AmxPoint2d(0.25, 0.5)));
    // Both squares run counter-clockwise, so a winding number would be 2 here and call the point
    // inside. The expected false fixes the even-odd rule, which ignores the direction of the
    // rings.
    EXPECT_FALSE(two.pointInside(AmxPoint2d(0.75, 0.5)));
    EXPECT_TRUE(two.pointInside(AmxPoint2d(1.25, 0.5)));

    // Empty rings change nothing.
    AmxSimplePoly withEmpty;
    // This creates empty rings 0 and 1 in front of the square. The point equals the square's first
    // corner, so ring 2 also has an edge of length zero, which must not disturb the count.
    withEmpty.append(2, AmxPoint3d(0, 0, 0));
    for (AmxPoint3d const& p : unitSquare)
        withEmpty.append(2, p);
    withEmpty.rings_.emplace_back();
    EXPECT_TRUE(withEmpty.pointInside(AmxPoint2d(0.5, 0.5)));
    EXPECT_FALSE(withEmpty.pointInside(AmxPoint2d(1.5, 0.5)));

    // An annulus between two 64-gons: sample well away from the edges.
    AmxSimplePoly annulus = makePoly({ngon(64, 10.0), ngon(64, 4.0, 3.0)});
    for (int i = 0; i < 360; i += 7) {
        double a = i * Amx::deg_to_rad;
        for (double r : {0.0, 1.0, 3.5, 4.5, 7.0, 9.5, 10.5, 20.0}) {
            // The flat sides of the outer 64-gon come as near to the centre as 10 * cos(pi / 64),
            // about 9.988. With no sampled radius between 9.5 and 10.5, or between 3.5 and 4.5,
            // the polygons can be treated as circles. Their different z plays no part.
            bool expected = r > 4.1 && r < 9.9;
            EXPECT_EQ(annulus.pointInside(AmxPoint2d(r * std::cos(a), r * std::sin(a))), expected)
                << "angle " << i << " radius " << r;
        }
    }
}

TEST(AmxSimplePoly, SortRingsByAbsoluteArea)
{
    Points area1 = unitSquare;
    Points areaMinus4 = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
    Points area2 = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    // The signed areas are 1, -4 and 2. Sorting by absolute value, largest first, gives -4, 2, 1;
    // sorting by the signed value would put the -4 last.
    AmxSimplePoly poly = makePoly({area1, areaMinus4, area2});
    double box[6];
    std::copy(poly.bbox_, poly.bbox_ + 6, box);
    poly.sortRings();
    ASSERT_EQ(poly.rings_.size(), 3u);
    EXPECT_EQ(poly.rings_[0].points_, areaMinus4);
    EXPECT_EQ(poly.rings_[1].points_, area2);
    EXPECT_EQ(poly.rings_[2].points_, area1);
    EXPECT_TRUE(std::equal(box, box + 6, poly.bbox_));

    // Equal areas keep their order; empty rings (area 0) go behind; rings
    // without a numeric area go last instead of stopping the program.
    Points nanRing = {{0, 0, 0}, {std::nan(""), 1, 0}, {1, 1, 0}};
    Points mirrored = {{5, 5, 0}, {5, 6, 0}, {6, 6, 0}, {6, 5, 0}};
    // The ring with a NaN comes first so that it has to move past the other three. NaN compares
    // false with everything, so a plain comparison of areas would not give std::sort or
    // std::stable_sort the consistent order they require. area1 and mirrored have areas 1 and -1
    // and thus tie.
    AmxSimplePoly mixed = makePoly({nanRing, {}, area1, mirrored});
    mixed.sortRings();
    ASSERT_EQ(mixed.rings_.size(), 4u);
    EXPECT_EQ(mixed.rings_[0].points_, area1);
    EXPECT_EQ(mixed.rings_[1].points_, mirrored);
    EXPECT_TRUE(mixed.rings_[2].points_.empty());
    // Only the number of points is compared, because a point with a NaN in it is not equal to
    // itself.
    EXPECT_EQ(mixed.rings_[3].points_.size(), 3u);

    AmxSimplePoly empty;
    empty.sortRings();
    EXPECT_TRUE(empty.rings_.empty());
}

TEST(AmxSimplePoly, ExactComparison)
{
    AmxSimplePoly a = makePoly({unitSquare, {{5, 5, 1}}});
    EXPECT_TRUE(a == makePoly({unitSquare, {{5, 5, 1}}}));
    EXPECT_FALSE(a == makePoly({unitSquare}));
    EXPECT_FALSE(a == makePoly({unitSquare, {{5, 5, 1}, {5, 5, 1}}}));
    // No tolerance is applied: a difference in the seventh decimal of one z is enough to make
    // polygons unequal.
    EXPECT_FALSE(a == makePoly({unitSquare, {{5, 5, 1.0000001}}}));
    EXPECT_FALSE(a == makePoly({{}, unitSquare}));
    AmxSimplePoly withNan = makePoly({{{0, 0, std::nan("")}}});
    // The same object stands on both sides, so operator== may not take a shortcut through equal
    // addresses.
    EXPECT_FALSE(withNan == withNan);
}

TEST(AmxSimplePoly, ConvexHullOverAllRings)
{
    AmxSimplePoly poly = makePoly({{{0, 0, 0}, {1, 1, 0}}, {{4, 0, 1}, {2, 1, 0}}, {{2, 3, 2}}});
    Points hull = poly.calcConvHull();
    // The corners come from three different rings and keep their z. (1, 1) drops out because the
    // edge from (0, 0) to (2, 3) passes above it at y = 1.5. The comparison also fixes the
    // counter-clockwise order and the starting corner.
    EXPECT_EQ(hull, (Points{{4, 0, 1}, {2, 3, 2}, {0, 0, 0}}));
}

TEST(AmxSimplePoly, BinaryRoundTrip)
{
    vttest::TempDir dir;
    AmxSimplePoly exactFloats = makePoly({unitSquare, {}, {{0.5, -2.25, 1e6}, {3, 4, 5}}});
    // 0.1, 0.2 and 0.3 have no exact float form, so the polygon must come back changed when
    // written as floats. That proves the flag really selects the narrower type. The values in
    // exactFloats fit a float without rounding.
    AmxSimplePoly inexact = makePoly({{{0.1, 0.2, 0.3}, {1, 2, 3}, {7, 8.5, 9}}});
    struct Case {
        char const* what;
        AmxSimplePoly poly;
        bool doubles, equal;
    } cases[] = {
        {"doubles", inexact, true, true},
        {"exact floats", exactFloats, false, true},
        {"inexact floats", inexact, false, false},
        {"no rings", AmxSimplePoly(), false, true},
    };
    for (Case const& c : cases) {
        std::string path = dir.file("rt.bin");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        AmxSimplePoly before = c.poly;
        EXPECT_EQ(c.poly.write(f, c.doubles), 1) << c.what;
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_TRUE(c.poly == before) << c.what;

        f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        AmxSimplePoly back;
        EXPECT_EQ(back.read(f), 1) << c.what;
        EXPECT_EQ(std::fgetc(f), EOF) << c.what << ": block not read to its end";
        std::fclose(f);
        EXPECT_EQ(back == c.poly, c.equal) << c.what;
        // After rounding to float the box differs as well, so it is compared only where the points
        // are expected to match.
        if (c.equal) {
            EXPECT_TRUE(std::equal(back.bbox_, back.bbox_ + 6, c.poly.bbox_)) << c.what;
        }
    }
}

TEST(AmxSimplePoly, BinaryLayout)
{
    AmxSimplePoly poly = makePoly({{{1, 2, 3}}, {{-0.5, 0, 8}, {1, 1, 1}}});
    vttest::TempDir dir;
    std::string path = dir.file("layout.bin");

    // The block starts with the ring count and a flag, 0 for floats and 1 for doubles, 16 bits
    // each. Every ring follows as a 16-bit point count and its x, y, z triples. This one takes 4 +
    // (2 + 12) + (2 + 24) = 44 bytes.
    std::string floats;
    put16(floats, 2);
    put16(floats, 0);
    put16(floats, 1);
    for (float v : {1.0f, 2.0f, 3.0f})
        putFloat(floats, v);
    put16(floats, 2);
    for (float v : {-0.5f, 0.0f, 8.0f, 1.0f, 1.0f, 1.0f})
        putFloat(floats, v);

    std::string doubles;
    put16(doubles, 2);
    put16(doubles, 1);
    put16(doubles, 1);
    for (double v : {1.0, 2.0, 3.0})
        putDouble(doubles, v);
    put16(doubles, 2);
    for (double v : {-0.5, 0.0, 8.0, 1.0, 1.0, 1.0})
        putDouble(doubles, v);

    // Without rings the block is just the four header bytes, and the flag still follows the
    // argument.
    std::string none;
    put16(none, 0);
    put16(none, 1);

    struct Case {
        AmxSimplePoly poly;
        bool doubles;
        std::string bytes;
    } cases[] = {{poly, false, floats}, {poly, true, doubles}, {AmxSimplePoly(), true, none}};
    for (Case const& c : cases) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(c.poly.write(f, c.doubles), 1);
        std::fclose(f);
        EXPECT_EQ(vttest::readFile(path), c.bytes) << c.doubles;
    }

    // Reading appends by file ring index to what the polygon holds, from the
    // current file position.
    AmxSimplePoly target = makePoly({{{9, 9, 9}}});
    std::string withPrefix = "XY" + floats;
    path = dir.write("prefixed.bin", withPrefix);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 2, SEEK_SET), 0);
    EXPECT_EQ(target.read(f), 1);
    std::fclose(f);
    // File ring 0 extends the existing ring 0, while file ring 1 has no counterpart and becomes a
    // new ring. A caller who wants just the file's content must start from an empty polygon.
    EXPECT_TRUE(target == makePoly({{{9, 9, 9}, {1, 2, 3}}, {{-0.5, 0, 8}, {1, 1, 1}}}));
}

TEST(AmxSimplePoly, BadBinaryFilesAreRefused)
{
    vttest::TempDir dir;
    std::string oneRing;
    put16(oneRing, 1);
    put16(oneRing, 0);
    put16(oneRing, 1);
    for (float v : {1.0f, 2.0f, 3.0f})
        putFloat(oneRing, v);

    // Ring 0 is complete and ends at byte 18. Ring 1 announces two points, 24 bytes, but 12
    // follow.
    std::string twoRingsSecondCut;
    put16(twoRingsSecondCut, 2);
    put16(twoRingsSecondCut, 0);
    put16(twoRingsSecondCut, 1);
    for (float v : {1.0f, 2.0f, 3.0f})
        putFloat(twoRingsSecondCut, v);
    put16(twoRingsSecondCut, 2);
    for (float v : {4.0f, 5.0f, 6.0f})
        putFloat(twoRingsSecondCut, v);

    // Each ring needs at least two bytes for its own count, so two remaining bytes can never hold
    // 65535 rings.
    std::string manyRings;
    put16(manyRings, 65535);
    put16(manyRings, 1);
    put16(manyRings, 0);

    std::string hugeRing;
    put16(hugeRing, 1);
    put16(hugeRing, 1);
    put16(hugeRing, 65535);
    for (double v : {1.0, 2.0, 3.0})
        putDouble(hugeRing, v);

    std::string floatsReadAsDoubles = oneRing;
    // Byte 2 is the low byte of the flag. As a double the single point would need 24 bytes, but 12
    // are present.
    floatsReadAsDoubles[2] = 1;

    // ringsKept counts the rings finished before the failure. In a file of known size a ring is
    // checked before its points are taken, so a ring that is cut short leaves nothing behind.
    struct Case {
        char const* what;
        std::string bytes;
        size_t ringsKept;
        char const* reason;
    } cases[] = {
        {"empty file", "", 0, "short header"},
        {"half a header", std::string("\x01\x00", 2), 0, "short header"},
        {"header only", oneRing.substr(0, 4), 0, "1 rings but 0 bytes left"},
        {"second ring header missing", twoRingsSecondCut.substr(0, 18), 1, "short ring header"},
        {"point cut short", oneRing.substr(0, oneRing.size() - 1), 0, "bytes left"},
        {"second ring cut short", twoRingsSecondCut, 1, "bytes left"},
        {"more rings than bytes", manyRings, 0, "65535 rings but 2 bytes left"},
        {"more points than bytes", hugeRing, 0, "65535 points but 24 bytes left"},
        {"float points flagged as doubles", floatsReadAsDoubles, 0, "bytes left"},
    };
    for (Case const& c : cases) {
        ReadResult res = readBinary(dir, c.bytes);
        EXPECT_EQ(res.ok, 0) << c.what;
        EXPECT_THAT(res.log, HasSubstr("AmxSimplePoly::read() failed")) << c.what;
        EXPECT_THAT(res.log, HasSubstr(c.reason)) << c.what;
        EXPECT_EQ(res.poly.rings_.size(), c.ringsKept) << c.what;
    }
}

TEST(AmxSimplePoly, ReadsStreamsOfUnknownLength)
{
    // A memory stream has no file size to check against; the reads themselves
    // must then catch a cut block.
    std::string bytes;
    put16(bytes, 1);
    put16(bytes, 1);
    put16(bytes, 2);
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        putDouble(bytes, v);

    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    AmxSimplePoly poly;
    EXPECT_EQ(poly.read(f), 1);
    std::fclose(f);
    EXPECT_TRUE(poly == makePoly({{{1, 2, 3}, {4, 5, 6}}}));

    // Dropping 8 bytes removes the z of the second point. Unlike with a regular file, the shortage
    // shows only while reading, so the first point has already been stored and stays.
    f = fmemopen(bytes.data(), bytes.size() - 8, "rb");
    ASSERT_NE(f, nullptr);
    AmxSimplePoly cut;
    vttest::StderrCapture capture;
    EXPECT_EQ(cut.read(f), 0);
    EXPECT_THAT(capture.text(), HasSubstr("AmxSimplePoly::read() failed"));
    std::fclose(f);
    EXPECT_TRUE(cut == makePoly({{{1, 2, 3}}}));
}

TEST(AmxSimplePoly, WriteFailuresAreReported)
{
    vttest::TempDir dir;
    std::string path = dir.write("ro.bin", "");
    // The stream is open for reading, so writing to it fails.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
        vttest::StderrCapture capture;
        EXPECT_EQ(makePoly({unitSquare}).write(f, true), 0);
        EXPECT_THAT(capture.text(), HasSubstr("AmxSimplePoly::write() failed"));
    }
    std::fclose(f);

    // Counts wider than 16 bits would be cut in the file: refused whole.
    AmxSimplePoly tooManyPoints;
    // 65536 is one more than 16 bits can hold and would be stored as 0. For the rings, index 65535
    // likewise means 65536 of them.
    for (int i = 0; i < 65536; ++i)
        tooManyPoints.append(0, AmxPoint3d(i, 0, 0));
    AmxSimplePoly tooManyRings;
    tooManyRings.append(65535, AmxPoint3d(0, 0, 0));
    for (AmxSimplePoly const* poly : {&tooManyPoints, &tooManyRings}) {
        std::string out = dir.file("big.bin");
        f = std::fopen(out.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        vttest::StderrCapture capture;
        EXPECT_EQ(poly->write(f, false), 0);
        EXPECT_THAT(capture.text(), HasSubstr("AmxSimplePoly::write() failed"));
        std::fclose(f);
        // Not even the header may be written, so the counts must be checked before the first byte
        // goes out. The file is read after the close, when buffered bytes would have reached it.
        EXPECT_EQ(vttest::readFile(out), "");
    }
}

TEST(AmxSimplePoly, TextForm)
{
    AmxSimplePoly poly = makePoly({unitSquare, {{0.5, -2.25, 7}}});
    std::ostringstream out;
    out << poly;
    EXPECT_EQ(out.str(), "2\n4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n1\n0.5 -2.25 7\n");

    // Any whitespace separates; reading appends.
    std::istringstream in("2 4\t0 0 0  1 0 0\n1 1 0\n\n0 1 0 1 0.5\n-2.25 7 trailing");
    AmxSimplePoly back;
    in >> back;
    EXPECT_TRUE(in);
    EXPECT_TRUE(back == poly);
    std::string rest;
    in >> rest;
    // Reading stops behind the last coordinate, so other data can follow in the same stream.
    EXPECT_EQ(rest, "trailing");

    // Full precision survives when the stream asks for it.
    AmxSimplePoly fine = makePoly({{{0.1, 1.0 / 3.0, -1e-300}}});
    std::ostringstream precise;
    // 17 significant digits are enough to bring back any finite double exactly; the default of 6
    // would turn 1/3 into 0.333333.
    precise.precision(17);
    precise << fine;
    std::istringstream preciseIn(precise.str());
    AmxSimplePoly fineBack;
    preciseIn >> fineBack;
    EXPECT_TRUE(fineBack == fine);

    // A ring count of zero or below counts as no rings and is not an error.
    for (char const* text : {"0\n", "-3\n1\n1 2 3\n"}) {
        std::istringstream none(text);
        AmxSimplePoly nothing;
        none >> nothing;
        EXPECT_FALSE(none.fail()) << text;
        EXPECT_TRUE(nothing.rings_.empty()) << text;
    }
}

TEST(AmxSimplePoly, BadTextIsRefused)
{
    // With a plausible count, points read before the failure stay: "missing coordinate" keeps its
    // ring with the first point. A count of 2000000000 is refused beforehand, so that not even the
    // complete point 1 2 3 is kept.
    struct Case {
        char const* what;
        std::string text;
        size_t ringsKept;
    } cases[] = {
        {"empty", "", 0},
        {"not a number", "two\n", 0},
        {"missing ring", "2\n1\n1 2 3\n", 1},
        {"missing coordinate", "1\n2\n10 20 30\n4 5\n", 1},
        {"bad coordinate", "1\n1\n1 x 3\n", 0},
        {"more rings than text", "40000\n1\n", 0},
        {"more points than text", "1\n2000000000\n1 2 3\n", 0},
        {"count beyond int", "1\n99999999999\n1 2 3\n", 0},
    };
    for (Case const& c : cases) {
        std::istringstream in(c.text);
        AmxSimplePoly poly;
        vttest::StderrCapture capture;
        in >> poly;
        EXPECT_TRUE(in.fail()) << c.what;
        EXPECT_THAT(capture.text(), HasSubstr("AmxSimplePoly")) << c.what;
        EXPECT_EQ(poly.rings_.size(), c.ringsKept) << c.what;
    }
}
