/*
 * Checks the Nyx drawing calls by the geometry they emit and by the pixels they leave. Most tests
 * run a call in GL feedback mode, which returns the transformed vertices and draws nothing, and
 * compare the triangle count, summed area and bounds with values worked out by hand. Others draw
 * for real and read pixels back, for what vertices can't show: lighting, culling and blending. The
 * fixture's projection makes one unit one pixel, so both kinds of test share the same coordinates.
 * A test that changes the modelview matrix must reset it before it uses absolute positions again.
 */
#include "NyxDraw.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxColor.h"

namespace {

// Equality is exact, with no tolerance. It suits comparing two runs of the same arithmetic;
// computed positions go through hasVertex() instead.
struct Point {
    float x, y;
    bool operator==(Point const&) const = default;
};

// What one drawing call sends down the pipeline, read back through GL's
// feedback mode in window coordinates (object coordinates here).
struct Drawn {
    std::vector<std::vector<Point>> polygons;  // Mesa hands back triangles
    std::vector<std::array<Point, 2>> lines;

    // Splits each polygon into a fan from its first vertex and adds half the absolute cross
    // product of each triangle. Winding therefore doesn't matter, but triangles that overlap are
    // counted twice, so a matching total also shows that shapes don't cover themselves.
    double area() const {
        double sum = 0;
        for (auto const& p : polygons)
            for (size_t i = 1; i + 1 < p.size(); ++i)
                sum +=
                    std::fabs((p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i + 1].x - p[0].x) * (p[i].y - p[0].y)) /
                    2;
        return sum;
    }
    // The tolerance applies to x and y separately, so the accepted region is a square around the
    // point. Line ends are searched as well as polygon corners.
    bool hasVertex(float x, float y, float tol = 1e-3f) const {
        auto const near = [&](Point const& v) { return std::fabs(v.x - x) <= tol && std::fabs(v.y - y) <= tol; };
        for (auto const& p : polygons)
            if (std::any_of(p.begin(), p.end(), near)) return true;
        for (auto const& l : lines)
            if (near(l[0]) || near(l[1])) return true;
        return false;
    }
    // Bounds of every vertex: min x, min y, max x, max y.
    std::array<float, 4> bounds() const {
        // With no vertices these start values come back unchanged, minimum above maximum, so a
        // bounds check on an empty drawing fails instead of passing by chance.
        std::array<float, 4> b = {1e30f, 1e30f, -1e30f, -1e30f};
        auto const add = [&](Point const& v) {
            b = {std::min(b[0], v.x), std::min(b[1], v.y), std::max(b[2], v.x), std::max(b[3], v.y)};
        };
        for (auto const& p : polygons) std::for_each(p.begin(), p.end(), add);
        for (auto const& l : lines) std::for_each(l.begin(), l.end(), add);
        return b;
    }
};

// One GL unit per pixel, origin bottom left, z = 0 in the middle of the depth range.
class NyxDrawTest : public vttest::GLContextTest {
protected:
    // The base set-up has to run first because the calls below need a current context. glOrtho()
    // multiplies the matrix in place, so it counts on the projection still being the identity.
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, width, 0, height, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
    }

    static Drawn feedback(std::function<void()> const& draw) {
        std::vector<float> buf(1 << 18);
        // The buffer has to be registered before feedback mode is entered; GL reports an error
        // otherwise.
        glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_2D, buf.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of floats written, or a negative value if the
        // buffer overflowed. In that case the loop is skipped and the result stays empty.
        int const n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "feedback buffer too small";
        Drawn out;
        for (int i = 0; i < n;) {
            int const token = static_cast<int>(buf[i++]);
            if (token == GL_POLYGON_TOKEN) {
                int const count = static_cast<int>(buf[i++]);
                std::vector<Point> p;
                for (int k = 0; k < count; ++k, i += 2) p.push_back({buf[i], buf[i + 1]});
                out.polygons.push_back(p);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                out.lines.push_back({Point{buf[i], buf[i + 1]}, Point{buf[i + 2], buf[i + 3]}});
                i += 4;
            } else {
                // The length of an unknown record isn't known, so decoding can't resume after it.
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return out;
    }

    // Tells white from the black background at half intensity, so slight rounding in the colour
    // doesn't matter.
    static bool lit(int x, int y) { return readPixel(x, y)[0] > 128; }
};

// Area of a regular polygon inscribed in a circle of radius r: one triangle of r * r * sin(2 * pi
// / sides) / 2 per side. Four sides at r = 50 give 4 * 2500 / 2 = 5000, well below the circle's
// 7854, which is why coarse shapes are compared with this and not with pi * r * r.
double polygonArea(int sides, double r) { return sides * r * r * std::sin(2 * M_PI / sides) / 2; }

}  // namespace

TEST_F(NyxDrawTest, DiscsAndSectorsFanFromTheCentre) {
    Drawn const disc = feedback([] { Nyx::drawDisc(128, 128, 50, 50, 8); });
    EXPECT_EQ(disc.polygons.size(), 7u);  // 8 rim points, the last on the first
    EXPECT_NEAR(disc.area(), polygonArea(7, 50), 0.5);
    EXPECT_TRUE(disc.hasVertex(178, 128));
    EXPECT_TRUE(disc.polygons.empty() == false && disc.hasVertex(128, 128));
    // An ellipse: the radii go to x and y.
    Drawn const ellipse = feedback([] { Nyx::drawDisc(128, 128, 60, 20, 65); });
    // 65 points make 64 sides, whose area is about 0.16% below the true ellipse, well within the
    // 1% allowed.
    EXPECT_NEAR(ellipse.area(), M_PI * 60 * 20, 0.01 * M_PI * 60 * 20);
    // A single rim point spans no triangle, so a count of 1 must draw as little as zero or a
    // negative count.
    for (int n : {0, -3, 1}) EXPECT_TRUE(feedback([n] { Nyx::drawDisc(128, 128, 50, 50, n); }).polygons.empty()) << n;

    // The last argument is half the opening angle: 45 spans headings -45 to 45, which is 90
    // one-degree steps.
    Drawn const sector = feedback([] { Nyx::drawSector(128, 128, 50, 50, 0, 45); });
    EXPECT_EQ(sector.polygons.size(), 90u);  // 91 rim points
    EXPECT_TRUE(sector.hasVertex(128, 78));  // heading 0 points down
    float const d = 50 * std::sqrt(0.5f);
    EXPECT_TRUE(sector.hasVertex(128 + d, 128 - d));  // heading -45
    EXPECT_TRUE(sector.hasVertex(128 - d, 128 - d));  // heading 45
    EXPECT_EQ(sector.bounds()[3], 128);               // nothing above the centre
    // Whole degrees from the start: 87.7 to 91.7, the end 92.3 is not reached.
    Drawn const narrow = feedback([] { Nyx::drawSector(128, 128, 50, 50, 90, 2.3f); });
    // The rim points are 87.7, 88.7, 89.7, 90.7 and 91.7; the next, 92.7, would pass the end. Five
    // points give four triangles.
    EXPECT_EQ(narrow.polygons.size(), 4u);
    // Converts a heading to the usual counterclockwise angle from +x. Heading 0 becomes 270
    // degrees, straight down, and heading 90 becomes 180, to the left, so headings run clockwise
    // on screen.
    auto const rim = [](double heading) {
        double const phi = (270 - heading) * M_PI / 180;
        return Point{float(128 + 50 * std::cos(phi)), float(128 + 50 * std::sin(phi))};
    };
    EXPECT_TRUE(narrow.hasVertex(rim(87.7).x, rim(87.7).y, 1e-3f));
    EXPECT_TRUE(narrow.hasVertex(rim(91.7).x, rim(91.7).y, 1e-3f));
    EXPECT_FALSE(narrow.hasVertex(rim(92.3).x, rim(92.3).y, 1e-2f));
    // Half a degree in total leaves room for just the starting rim point, hence no triangle.
    EXPECT_TRUE(feedback([] { Nyx::drawSector(128, 128, 50, 50, 0, 0.25f); }).polygons.empty());
}

TEST_F(NyxDrawTest, RingsAndOutlines) {
    Drawn const ring = feedback([] { Nyx::drawRing(128, 128, 50, 10, 4); });
    EXPECT_EQ(ring.polygons.size(), 8u);  // 10 vertices: two at 0, two at each quarter up to 360
    // With four segments both rims are squares of area 2 * r * r. The width of 10 goes inwards, so
    // the inner radius is 40 and the area 5000 - 3200 = 1800.
    EXPECT_NEAR(ring.area(), 2 * 50 * 50 - 2 * 40 * 40, 0.5);
    // A width equal to the radius closes the hole: the inner rim collapses onto the centre and a
    // full 64-sided polygon remains.
    EXPECT_NEAR(feedback([] { Nyx::drawRing(128, 128, 50, 50, 64); }).area(), polygonArea(64, 50), 0.5);

    Drawn const band = feedback([] { Nyx::drawEllipse(128, 128, 80, 40, 10, 128); });
    // The band's width is taken off both radii, leaving an inner ellipse of 70 x 30.
    EXPECT_NEAR(band.area(), M_PI * (80 * 40 - 70 * 30), 0.01 * M_PI * (80 * 40 - 70 * 30));
    auto const b = band.bounds();
    EXPECT_NEAR(b[0], 48, 1e-3);
    EXPECT_NEAR(b[3], 168, 1e-2);

    Drawn const outline = feedback([] { Nyx::drawOutlineRing(128, 128, 50, 4); });
    ASSERT_EQ(outline.lines.size(), 4u);
    EXPECT_TRUE(outline.polygons.empty());
    for (auto const& l : outline.lines)
        EXPECT_NEAR(std::hypot(l[1].x - l[0].x, l[1].y - l[0].y), 50 * std::sqrt(2.0), 1e-3);
    Drawn const oval = feedback([] { Nyx::drawOutlineEllipse(128, 128, 60, 30, 36); });
    EXPECT_EQ(oval.lines.size(), 36u);
    EXPECT_TRUE(oval.hasVertex(188, 128));
    // 36 segments step by 10 degrees, so a vertex falls on 90 degrees, the top of the oval.
    EXPECT_TRUE(oval.hasVertex(128, 158, 1e-2f));
}

TEST_F(NyxDrawTest, RoundedBoxesGrowOnTheirSides) {
    float const x = 128, y = 128, w = 100, h = 60, r = 20;
    // Edges of the inner w x h box. The rounded borders lie outside them, so the full shape
    // reaches r further on each chosen side.
    float const L = x - w / 2, R = x + w / 2, B = y - h / 2, T = y + h / 2;
    double const fan = 4 * 10 * r * r * std::sin(M_PI / 20) / 2;  // four quarter circles of ten steps
    struct Case {
        int sides;
        double area;
    };
    // A strip is added for each chosen side, and a quarter circle where two chosen sides meet.
    // Bits 1 and 2 together give 6000 + 3200 + 313; one bit alone adds no corner.
    Case const cases[] = {
        {0, w * h},
        {1, w * h + w * r},
        {1 | 2, w * h + (w + h) * r + fan / 4},
        {15, w * h + 2 * (w + h) * r + fan},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(feedback([&] { Nyx::drawRoundedBox(x, y, w, h, r, c.sides); }).area(), c.area, 0.5) << c.sides;

    Nyx::drawRoundedBox(x, y, w, h, r, 1);
    EXPECT_TRUE(lit(L + 1, T + r - 1));  // the top strip ends square
    EXPECT_FALSE(lit(L - 2, T + 2));     // with no left border beside it
    EXPECT_FALSE(lit(x, B - 2));
    // Without this clear, pixels from the one-sided box would remain and could satisfy the checks
    // on the full one.
    glClear(GL_COLOR_BUFFER_BIT);
    Nyx::drawRoundedBox(x, y, w, h, r, 15);
    EXPECT_TRUE(lit(x, T + r - 1));
    EXPECT_TRUE(lit(L - r + 1, y));
    // The corner circle has radius 20 around (R, T): an offset of 10, 10 is 14.1 away and inside
    // it, while 17, 17 is 24 away and outside, though still within the 20 x 20 corner square.
    EXPECT_TRUE(lit(R + 10, T + 10));   // inside the round corner
    EXPECT_FALSE(lit(R + 17, T + 17));  // cut off by it
    EXPECT_FALSE(lit(L - 17, B - 17));
    EXPECT_FALSE(lit(x, B - r - 2));
}

TEST_F(NyxDrawTest, ChatBoxTailHangsFromTheBottomAtFixedOffsets) {
    float const x = 128, y = 128, w = 20, h = 20, r = 5;  // narrower than the tail's offset
    float const L = x - w / 2, B = y - h / 2;
    Drawn const chat = feedback([&] { Nyx::drawRoundedChatBox(x, y, w, h, r, 15); });
    Drawn const plain = feedback([&] { Nyx::drawRoundedBox(x, y, w, h, r, 15); });
    // The tail adds a triangle with a base of 10 on the lower border's edge, r below B, and its
    // tip 25 below B. Here that is 10 * 20 / 2 = 100.
    EXPECT_NEAR(chat.area() - plain.area(), 10 * (25 - r) / 2.0, 0.01);
    EXPECT_TRUE(chat.hasVertex(L + 37, B - 25));
    // Bit 4 is the bottom side. Without it there is no border to hang from and the tail goes too.
    EXPECT_NEAR(feedback([&] { Nyx::drawRoundedChatBox(x, y, w, h, r, 15 & ~4); }).area(),
                feedback([&] { Nyx::drawRoundedBox(x, y, w, h, r, 15 & ~4); }).area(), 1e-3);

    Nyx::drawRoundedChatBox(x, y, w, h, r, 15);
    EXPECT_TRUE(lit(L + 37, B - 20));
    EXPECT_FALSE(lit(L + 25, B - 20));

    Drawn const outline = feedback([&] { Nyx::drawRoundedOutlineChatBox(x, y, w, h, r, 0); });
    // The tail breaks the bottom side into four segments; the other three sides and ten segments
    // per corner bring the total to 47. A side mask of 0 removes none of them.
    EXPECT_EQ(outline.lines.size(), 3u + 4u + 4 * 10u);
    EXPECT_TRUE(outline.hasVertex(L + 37, B - 25));
    EXPECT_TRUE(outline.polygons.empty());
}

TEST_F(NyxDrawTest, OutlineBoxIsAlwaysComplete) {
    Drawn const all = feedback([] { Nyx::drawRoundedOutlineBox(128, 128, 100, 60, 20, 15); });
    Drawn const none = feedback([] { Nyx::drawRoundedOutlineBox(128, 128, 100, 60, 20, 0); });
    EXPECT_EQ(all.lines.size(), 4u + 4 * 10u);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(none.lines.size(), all.lines.size());
    for (size_t i = 0; i < all.lines.size(); ++i) {
        EXPECT_EQ(none.lines[i][0], all.lines[i][0]) << i;
        EXPECT_EQ(none.lines[i][1], all.lines[i][1]) << i;
    }
    auto const b = all.bounds();
    EXPECT_NEAR(b[0], 128 - 50 - 20, 1e-3);
    EXPECT_NEAR(b[1], 128 - 30 - 20, 1e-3);
    EXPECT_NEAR(b[2], 128 + 50 + 20, 1e-3);
    EXPECT_NEAR(b[3], 128 + 30 + 20, 1e-3);
}

TEST_F(NyxDrawTest, CrossFillsBothDiagonals) {
    float const x = 128, y = 128, w = 120, h = 120, t = 10;
    Nyx::drawCross1(x, y, w, h, t);
    float const L = x - w / 2, B = y - h / 2, R = x + w / 2, T = y + h / 2;
    for (auto [px, py] : {std::pair{x, y},
                          {L + 1, B + 1},
                          {R - 1, T - 1},
                          {L + 1, T - 1},
                          {R - 1, B + 1},
                          {x - 30, y - 30},
                          {x + 30, y - 30},
                          {x - 30, y + 30},
                          {x + 30, y + 30}})
        EXPECT_TRUE(lit(px, py)) << px << " " << py;
    // Midpoints of the four sides, and a point 15 below the centre, just past the middle diamond,
    // which reaches t = 10.
    for (auto [px, py] : {std::pair{x, B + 2}, {x, T - 2}, {L + 2, y}, {R - 2, y}, {x, y - 15}})
        EXPECT_FALSE(lit(px, py)) << px << " " << py;
    // Four corner triangles, four arms t*sqrt(2) wide and (w/2 - t)*sqrt(2)
    // long, and the centre diamond.
    Drawn const cross = feedback([&] { Nyx::drawCross1(x, y, w, h, t); });
    // 200 + 4000 + 200 = 4400. Triangles overlapping where the diagonals cross would push the sum
    // above this.
    EXPECT_NEAR(cross.area(), 4 * t * t / 2 + 4 * 2 * t * (w / 2 - t) + 2 * t * t, 0.5);
}

TEST_F(NyxDrawTest, WireBoxLoopsThroughItsCorners) {
    glTranslatef(128, 128, 0);
    Drawn const box = feedback([] { Nyx::drawWireBox(100, 60, 40); });
    EXPECT_EQ(box.lines.size(), 9u);
    EXPECT_TRUE(box.polygons.empty());
    // The box is centred on the origin, here moved to (128, 128), so it spans 50 to each side and
    // 30 up and down. Feedback drops z, so the depth of 40 isn't checked.
    auto const b = box.bounds();
    EXPECT_NEAR(b[0], 78, 1e-3);
    EXPECT_NEAR(b[3], 158, 1e-3);
}

// Culling and lighting together test winding and normals. A face wound the wrong way is culled,
// and one whose normal points away from the viewer gets just the dim ambient light. With GL's
// default light and material a face seen straight on reaches about 0.84 * 255 = 214, well above
// the limit of 150.
TEST_F(NyxDrawTest, SolidBoxFacesPointOutwards) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);  // from the viewer, along +z
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    // Turns each face in turn towards the viewer.
    struct Turn {
        float angle, ax, ay, az;
        char const* face;
    };
    Turn const turns[] = {{0, 0, 1, 0, "+z"},  {180, 0, 1, 0, "-z"}, {-90, 0, 1, 0, "+x"},
                          {90, 0, 1, 0, "-x"}, {90, 1, 0, 0, "+y"},  {-90, 1, 0, 0, "-y"}};
    for (Turn const& turn : turns) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Starts each turn afresh, as rotations would otherwise add up. The rotation acts on the
        // box before the translation, so it turns about its own centre.
        glLoadIdentity();
        glTranslatef(128, 128, 0);
        glRotatef(turn.angle, turn.ax, turn.ay, turn.az);
        Nyx::drawSolidBox(100, 100, 100);
        EXPECT_GT(readPixel(128, 128)[0], 150) << turn.face;
        EXPECT_EQ(readPixel(10, 10)[0], 0) << turn.face;
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxDrawTest, QuadricsStandOnTheOriginAlongZ) {
    glTranslatef(128, 40, 0);
    glRotatef(-90, 1, 0, 0);  // +z to +y on screen
    Drawn const cyl = feedback([] { Nyx::drawSolidCylinder(30, 150, 16, 4); });
    EXPECT_TRUE(cyl.lines.empty());
    auto b = cyl.bounds();
    EXPECT_NEAR(b[1], 40, 1e-3);
    EXPECT_NEAR(b[3], 190, 1e-3);
    EXPECT_NEAR(b[2], 158, 1e-3);

    // The style is set on every call: wire after solid draws lines.
    Drawn const wire = feedback([] { Nyx::drawWireCylinder(30, 150, 16, 4); });
    EXPECT_TRUE(wire.polygons.empty());
    EXPECT_FALSE(wire.lines.empty());
    EXPECT_EQ(wire.bounds(), b);

    Drawn const cone = feedback([] { Nyx::drawSolidCone(30, 150, 16, 4); });
    EXPECT_FALSE(cone.polygons.empty());
    // The next ring of vertices below the tip is far lower, so the height filter picks out tip
    // vertices alone. The bounds check after the loop proves that the tip was there to be tested.
    for (auto const& p : cone.polygons)
        for (Point const& v : p)
            if (v.y > 189.9f) {
                EXPECT_NEAR(v.x, 128, 1e-3);  // the tip
            }
    EXPECT_NEAR(cone.bounds()[3], 190, 1e-3);
    Drawn const wire_cone = feedback([] { Nyx::drawWireCone(30, 150, 16, 4); });
    EXPECT_TRUE(wire_cone.polygons.empty());
    EXPECT_NEAR(wire_cone.bounds()[3], 190, 1e-3);

    glLoadIdentity();
    glTranslatef(128, 128, 0);
    Drawn const sphere = feedback([] { Nyx::drawSolidSphere(50, 16, 8); });
    EXPECT_TRUE(sphere.lines.empty());
    // Unlike the cylinder and cone, the sphere is centred on the origin, so it reaches 50 both
    // above and below it.
    b = sphere.bounds();
    EXPECT_NEAR(b[1], 78, 1e-3);
    EXPECT_NEAR(b[3], 178, 1e-3);
    Drawn const wire_sphere = feedback([] { Nyx::drawWireSphere(50, 16, 8); });
    EXPECT_TRUE(wire_sphere.polygons.empty());
    EXPECT_FALSE(wire_sphere.lines.empty());
    EXPECT_EQ(glErrors(), 0u);
}

// Smooth strokes, read back: blended white over black, the red channel
// summed over a region is the covered area in pixels. A stroke covers its
// width across, fades over a pixel each side, and its segments meet
// without seams: at half alpha no pixel is covered twice.
TEST_F(NyxDrawTest, StrokesCoverTheirWidthWithoutSeams) {
    // Reads the half-open region x0..x1, y0..y1 and adds up red as a fraction of 255, so partly
    // covered edge pixels count in proportion. Four-byte pixels keep the rows free of padding
    // under GL's default pack alignment, which lets the loop treat the buffer as one run.
    auto covered = [](int x0, int y0, int x1, int y1, int* brightest = nullptr) {
        std::vector<unsigned char> rgba(size_t(4) * size_t(x1 - x0) * size_t(y1 - y0));
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        double sum = 0;
        int top = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            sum += rgba[i] / 255.0;
            top = std::max(top, int(rgba[i]));
        }
        if (brightest) *brightest = top;
        return sum;
    };
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    struct Case {
        char const* what;
        std::function<void(NyxColor4f const&)> draw;
        int box[4];
        double area;  // covered at full alpha
    };
    float const pi = static_cast<float>(M_PI);
    // Expected area is centre-line length times width. The regions for the two segments stop short
    // of their ends, so end treatment doesn't count: x from 40 to 100 gives 60 * 1. The ring uses
    // the perimeter of its 48-sided polygon, and the boxes add one full circle of radius 6 for
    // their four corners.
    std::vector<Case> const cases = {
        {"1-px level segment", [](NyxColor4f const& c) { Nyx::strokeSegment(20, 100.5f, 120, 100.5f, 1, c); },
         {40, 90, 100, 111}, 60},
        {"2-px upright segment", [](NyxColor4f const& c) { Nyx::strokeSegment(50, 20, 50, 120, 2, c); },
         {40, 40, 61, 100}, 120},
        {"2-px ring", [](NyxColor4f const& c) { Nyx::strokeRing(200, 200, 30, 2, c, 48); },
         {160, 160, 241, 241}, 2 * 48 * 30 * std::sin(pi / 48) * 2},
        {"1-px rounded outline box", [](NyxColor4f const& c) { Nyx::strokeRoundedOutlineBox(200, 60, 60, 30, 6, 1, c); },
         {150, 20, 251, 101}, 2 * (60 + 30) + 2 * pi * 6},
        {"capsule (box of no height)", [](NyxColor4f const& c) { Nyx::strokeRoundedOutlineBox(120, 200, 80, 0, 6, 1, c); },
         {70, 180, 171, 221}, 2 * 80 + 2 * pi * 6}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        c.draw(NyxColor4f(1, 1, 1, 1));
        EXPECT_NEAR(covered(c.box[0], c.box[1], c.box[2], c.box[3]), c.area, 0.06 * c.area);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // Strokes fade through alpha, so this makes sure that the faded value isn't left behind as
        // the current colour, where it would affect later drawing.
        EXPECT_FLOAT_EQ(colour[3], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        c.draw(NyxColor4f(1, 1, 1, 0.5f));
        int brightest = 0;
        EXPECT_NEAR(covered(c.box[0], c.box[1], c.box[2], c.box[3], &brightest), 0.5 * c.area, 0.06 * c.area);
        // One blend of half-transparent white over black gives about 128; a second on the same
        // pixel would give about 191.
        EXPECT_LE(brightest, 129) << "a pixel blended twice";
    }
    // Fewer than two distinct points: nothing, and no division by zero.
    glClear(GL_COLOR_BUFFER_BIT);
    float const same[6] = {10, 10, 10, 10, 10, 10};
    Nyx::strokePath(same, 3, true, 2, NyxColor4f(1, 1, 1, 1));
    // A radius of 0 puts all the ring's points on the centre, the same case as the repeated point
    // above.
    Nyx::strokeRing(100, 100, 0, 2, NyxColor4f(1, 1, 1, 1), 16);
    EXPECT_EQ(covered(0, 0, 200, 200), 0);
    glDisable(GL_BLEND);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
