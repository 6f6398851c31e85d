/*
 * Draws flat shapes and simple solids with immediate-mode GL, under the matrix in force. Filled
 * and outlined shapes emit their vertices directly in the current colour. The stroke functions
 * instead build a list of points and hand it to strokePath(), which gives the line soft edges
 * through alpha, so blending must be on for them to show. Cylinders, cones and spheres share one
 * GLU quadric, set up anew before each use. Calls need a current GL context and must not come
 * between glBegin and glEnd.
 */
#include "NyxDraw.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxColor.h"

namespace {

// Shared by the quadric solids; made on first use and kept.
GLUquadricObj* s_quad_obj_ = nullptr;

// The quadric is shared, so the style is set each time; the previous solid may have left the other
// one. After a failure the pointer is still null, so the next call tries again, and the caller
// draws nothing.
bool prepareQuadric(GLenum style) {
    if (!s_quad_obj_) s_quad_obj_ = gluNewQuadric();
    if (!s_quad_obj_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Fatal error: gluNewQuadric failed!");
        return false;
    }
    gluQuadricDrawStyle(s_quad_obj_, style);
    gluQuadricNormals(s_quad_obj_, GLU_SMOOTH);
    return true;
}

// Angle i * 2pi / n, rounded to single precision.
float segmentAngle(int i, int n) { return static_cast<float>(i * Amx::twopi / n); }

// The angle is in radians, from the positive x axis towards positive y.
void vertexAt(float x, float y, float rx, float ry, float angle) {
    glVertex2f(x + rx * std::cos(angle), y + ry * std::sin(angle));
}

// The strip between two concentric ellipses, from angle 0 round to 2pi.
void ellipseBand(float x, float y, float inner_rx, float inner_ry, float rx, float ry, int n) {
    // Inner and outer points alternate. The pair at 2pi falls on the first one and closes the
    // band: n = 4 gives 10 vertices and 8 triangles. With n = 0 only the first pair is sent, which
    // draws nothing.
    glBegin(GL_TRIANGLE_STRIP);
    vertexAt(x, y, inner_rx, inner_ry, 0);
    vertexAt(x, y, rx, ry, 0);
    for (int i = 1; i <= n; ++i) {
        float const a = segmentAngle(i, n);
        vertexAt(x, y, inner_rx, inner_ry, a);
        vertexAt(x, y, rx, ry, a);
    }
    glEnd();
}

// Box edges of the centre (x, y) and size w x h.
struct Box {
    float l, r, b, t;
    Box(float x, float y, float w, float h) : l(x - w / 2), r(x + w / 2), b(y - h / 2), t(y + h / 2) {}
};

// A quarter circle of radius r around (cx, cy) from angle start, in ten
// 9-degree steps.
void quarterArc(float cx, float cy, float r, double start) {
    // Both ends are included, 11 points in all, so the arc meets the straight edges at its start
    // and at start + pi/2. Sends vertices only; the caller chooses the primitive around them.
    for (int k = 0; k <= 10; ++k) {
        double const a = start + k * Amx::pi / 20;
        glVertex2f(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
    }
}

// The radius is added outside w x h: a box of 100 x 20 with r = 5 and all sides covers 110 x 30.
// The bits of sides add a band of thickness r each: 1 at the top, 2 right, 4 at the bottom, 8
// left.
void roundedBox(float x, float y, float w, float h, float r, int sides, bool tail) {
    Box const q(x, y, w, h);
    glBegin(GL_QUADS);
    glVertex2f(q.l, q.b);
    glVertex2f(q.r, q.b);
    glVertex2f(q.r, q.t);
    glVertex2f(q.l, q.t);
    if (sides & 1) {
        glVertex2f(q.l, q.t);
        glVertex2f(q.r, q.t);
        glVertex2f(q.r, q.t + r);
        glVertex2f(q.l, q.t + r);
    }
    if (sides & 4) {
        glVertex2f(q.l, q.b - r);
        glVertex2f(q.r, q.b - r);
        glVertex2f(q.r, q.b);
        glVertex2f(q.l, q.b);
    }
    glEnd();
    // The tail hangs from the lower edge of the bottom band, so it needs that band. Its offsets
    // are fixed: it starts 30 and ends 40 from the left edge, with the tip 25 below the inner box,
    // so it points down only for r below 25.
    if (tail && (sides & 4)) {
        glBegin(GL_TRIANGLES);
        glVertex2f(q.l + 30, q.b - r);
        glVertex2f(q.l + 37, q.b - 25);
        glVertex2f(q.l + 40, q.b - r);
        glEnd();
    }
    glBegin(GL_QUADS);
    if (sides & 8) {
        glVertex2f(q.l, q.b);
        glVertex2f(q.l, q.t);
        glVertex2f(q.l - r, q.t);
        glVertex2f(q.l - r, q.b);
    }
    if (sides & 2) {
        glVertex2f(q.r, q.b);
        glVertex2f(q.r + r, q.b);
        glVertex2f(q.r + r, q.t);
        glVertex2f(q.r, q.t);
    }
    glEnd();

    // A corner is a quarter disc between two bands, with the angle its arc starts at.
    struct Corner {
        int bits;
        float cx, cy;
        double start;
    };
    Corner const corners[] = {{1 | 2, q.r, q.t, 0},
                              {1 | 8, q.l, q.t, Amx::halfpi},
                              {4 | 8, q.l, q.b, Amx::pi},
                              {2 | 4, q.r, q.b, 3 * Amx::halfpi}};
    for (Corner const& c : corners) {
        // Both neighbouring bands must be there: sides = 3 fills only the right-top corner, and
        // sides = 1 fills none, as 1 & 3 is not 3.
        if ((sides & c.bits) != c.bits) continue;
        glBegin(GL_TRIANGLE_FAN);
        glVertex2f(c.cx, c.cy);
        quarterArc(c.cx, c.cy, r, c.start);
        glEnd();
    }
}

// Follows the outer contour of roundedBox() with all sides on: four straight edges at distance r
// from the inner box, joined by quarter arcs.
void roundedOutlineBox(float x, float y, float w, float h, float r, bool tail) {
    Box const q(x, y, w, h);
    glBegin(GL_LINES);
    glVertex2f(q.r, q.t + r);
    glVertex2f(q.l, q.t + r);
    if (!tail) {
        glVertex2f(q.l, q.b - r);
        glVertex2f(q.r, q.b - r);
    }
    glVertex2f(q.l - r, q.t);
    glVertex2f(q.l - r, q.b);
    glVertex2f(q.r + r, q.b);
    glVertex2f(q.r + r, q.t);
    glEnd();
    // With a tail the bottom edge is one strip running through the tip, so no line crosses the
    // tail's opening.
    if (tail) {
        glBegin(GL_LINE_STRIP);
        glVertex2f(q.l, q.b - r);
        glVertex2f(q.l + 30, q.b - r);
        glVertex2f(q.l + 37, q.b - 25);
        glVertex2f(q.l + 40, q.b - r);
        glVertex2f(q.r, q.b - r);
        glEnd();
    }
    // The order matters: corner i has its arc start at i * 90 degrees, so right-top comes first
    // and right-bottom last.
    float const centres[4][2] = {{q.r, q.t}, {q.l, q.t}, {q.l, q.b}, {q.r, q.b}};
    for (int i = 0; i < 4; ++i) {
        glBegin(GL_LINE_STRIP);
        quarterArc(centres[i][0], centres[i][1], r, i * Amx::halfpi);
        glEnd();
    }
}

// The points of the rounded outline in one closed loop: right-top corner,
// left-top, left-bottom, right-bottom, each arc in steps of about two
// pixels (two to ten), so within 0.5 / r pixels of the circle: a tenth
// for the widgets' smallest radii.
void roundedOutlinePoints(float x, float y, float w, float h, float r, std::vector<float>& xy) {
    Box const q(x, y, w, h);
    // The quarter arc is r * pi/2 long: r = 4 gives 3.14, so 4 steps; r = 1 is raised to 2 and r =
    // 20 cut to 10.
    int const steps = std::clamp(static_cast<int>(std::ceil(std::fabs(r) * Amx::halfpi / 2)), 2, 10);
    float const centres[4][2] = {{q.r, q.t}, {q.l, q.t}, {q.l, q.b}, {q.r, q.b}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k <= steps; ++k) {
            // Each arc includes both its ends, so the straight edges arise between the last point
            // of one corner and the first of the next.
            double const a = i * Amx::halfpi + k * Amx::halfpi / steps;
            xy.push_back(static_cast<float>(centres[i][0] + r * std::cos(a)));
            xy.push_back(static_cast<float>(centres[i][1] + r * std::sin(a)));
        }
}

}  // namespace

namespace Nyx {

// Each segment becomes up to three quads side by side: a soft edge, the solid core and another
// soft edge. Neighbouring segments share the offsets at their common point, so they meet without
// gap or overlap at ordinary bends. Fewer than two distinct points return before any GL call,
// leaving the current colour alone too.
void strokePath(float const* xy, size_t points, bool closed, float width, NyxColor4f const& colour) {
    // Distinct points only: a zero-length segment has no direction.
    std::vector<float> p;
    p.reserve(2 * points);
    for (size_t i = 0; i < points; ++i) {
        float const x = xy[2 * i], y = xy[2 * i + 1];
        size_t const n = p.size();
        // Compared with the last point kept, not the last one given, so a run of tiny steps is not
        // lost but yields a point once it has added up.
        if (n >= 2 && std::fabs(x - p[n - 2]) < 1e-4f && std::fabs(y - p[n - 1]) < 1e-4f) continue;
        p.push_back(x);
        p.push_back(y);
    }
    size_t n = p.size() / 2;
    // A closed path that repeats its first point at the end would get a closing segment of length
    // zero. Lowering n is enough: (0,0), (1,0), (1,1), (0,0) counts as 3 points.
    if (closed && n > 2 && std::fabs(p[0] - p[2 * n - 2]) < 1e-4f && std::fabs(p[1] - p[2 * n - 1]) < 1e-4f) --n;
    if (n < 2) return;
    // Two points enclose nothing; closed, the same segment would be blended twice, there and back.
    closed = closed && n > 2;
    // Unit normals of the segments, then each point's offset direction:
    // the mitre of its two segments, its length capped at 2.
    size_t const segments = closed ? n : n - 1;
    std::vector<float> sn(2 * segments), off(2 * n);
    for (size_t i = 0; i < segments; ++i) {
        // The wrap to point 0 happens only on a closed path, whose last segment leads back to the
        // start.
        size_t const j = (i + 1) % n;
        float const dx = p[2 * j] - p[2 * i], dy = p[2 * j + 1] - p[2 * i + 1];
        float const len = std::sqrt(dx * dx + dy * dy);
        // The direction turned by 90 degrees: a segment along (1, 0) has the normal (0, 1).
        sn[2 * i] = -dy / len;
        sn[2 * i + 1] = dx / len;
    }
    for (size_t i = 0; i < n; ++i) {
        bool const has_prev = closed || i > 0, has_next = closed || i + 1 < n;
        // On a closed path point 0 has the last segment before it. At the ends of an open path one
        // of the two indices is meaningless, and the has_ flags keep it from being used.
        size_t const prev = (i + segments - 1) % segments, next = i % segments;
        // An end point takes the normal of its only segment for both sides, which cuts the stroke
        // off square.
        float ax = has_prev ? sn[2 * prev] : sn[2 * next], ay = has_prev ? sn[2 * prev + 1] : sn[2 * next + 1];
        float bx = has_next ? sn[2 * next] : ax, by = has_next ? sn[2 * next + 1] : ay;
        float mx = ax + bx, my = ay + by;
        float const ml = std::sqrt(mx * mx + my * my);
        // The path doubles back, so the normals cancel and their sum has no usable direction; the
        // next segment's normal serves instead.
        if (ml < 1e-6f) {
            mx = bx;
            my = by;
        } else {
            mx /= ml;
            my /= ml;
            // Dividing by the cosine of half the turn keeps the stroke's width through the bend:
            // for a right angle it is 0.707 and the offset 1.414 long. The floor of 0.5 is reached
            // at a turn of 120 degrees; sharper ones would otherwise shoot out in long spikes.
            float const cosine = std::max(0.5f, mx * bx + my * by);
            mx /= cosine;
            my /= cosine;
        }
        off[2 * i] = mx;
        off[2 * i + 1] = my;
    }
    // Across the stroke: edge, core, core, edge; alpha 0, a, a, 0.
    float const core = std::max(0.0f, 0.5f * (width - 1)), edge = core + 1;
    float const across[4] = {edge, core, -core, -edge};
    float const alpha[4] = {0, colour.a, colour.a, 0};
    glBegin(GL_QUADS);
    for (size_t s = 0; s < segments; ++s) {
        size_t const i = s, j = (s + 1) % n;
        for (int band = 0; band < 3; ++band) {
            if (band == 1 && core == 0) continue;  // no core to a one-pixel stroke
            // Pairs of a position across the stroke and an end of the segment, going round the
            // quad so that its sides do not cross.
            int const order[4][2] = {{band, 0}, {band, 1}, {band + 1, 1}, {band + 1, 0}};
            for (auto const& o : order) {
                size_t const k = o[1] ? j : i;
                glColor4f(colour.r, colour.g, colour.b, alpha[o[0]]);
                glVertex2f(p[2 * k] + across[o[0]] * off[2 * k], p[2 * k + 1] + across[o[0]] * off[2 * k + 1]);
            }
        }
    }
    glEnd();
    // The last vertex was sent with alpha 0; without this, whatever is drawn next in the current
    // colour would be invisible under blending.
    glColor4f(colour.r, colour.g, colour.b, colour.a);
}

void strokeSegment(float x0, float y0, float x1, float y1, float width, NyxColor4f const& colour) {
    float const xy[4] = {x0, y0, x1, y1};
    strokePath(xy, 2, false, width, colour);
}

// The radius runs along the middle of the stroke, whereas drawRing() takes it as the outer edge.
// The point at 2pi is left out because strokePath() closes the loop itself.
void strokeRing(float x, float y, float r, float width, NyxColor4f const& colour, int n) {
    std::vector<float> xy;
    // A negative n would otherwise turn into an enormous size.
    xy.reserve(2 * size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        float const a = segmentAngle(i, n);
        xy.push_back(x + r * std::cos(a));
        xy.push_back(y + r * std::sin(a));
    }
    strokePath(xy.data(), xy.size() / 2, true, width, colour);
}

void strokeRoundedOutlineBox(float x, float y, float w, float h, float r, float width, NyxColor4f const& colour) {
    std::vector<float> xy;
    // The most there can be: 4 corners of 11 points with 2 floats each.
    xy.reserve(88);
    roundedOutlinePoints(x, y, w, h, r, xy);
    strokePath(xy.data(), xy.size() / 2, true, width, colour);
}

// Here n counts rim points, the last of which repeats the first to close the fan: n = 5 gives 0,
// 90, 180, 270 and 360 degrees, hence four triangles.
void drawDisc(float x, float y, float rx, float ry, int n) {
    // One rim point needs no step (and n - 1 would divide by zero).
    double const step = n > 1 ? Amx::twopi / (n - 1) : 0;
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(x, y);
    for (int i = 0; i < n; ++i) {
        double const a = i * step;
        glVertex2f(static_cast<float>(x + rx * std::cos(a)), static_cast<float>(y + ry * std::sin(a)));
    }
    glEnd();
}

// Angles are in degrees, one rim point per degree: a halfwidth of 10 gives 21 points. Heading 0
// points to negative y and 90 to negative x, because the angle is subtracted from 270.
void drawSector(float x, float y, float rx, float ry, float heading, float halfwidth) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(x, y);
    double const end = double(heading) + halfwidth;
    for (double a = double(heading) - halfwidth; a <= end; a += 1) {
        double const phi = (270 - a) * Amx::deg_to_rad;
        glVertex2f(static_cast<float>(x + rx * std::cos(phi)), static_cast<float>(y + ry * std::sin(phi)));
    }
    glEnd();
}

// The width goes inwards from r: r = 10 and width 2 fill the band from 8 to 10.
void drawRing(float x, float y, float r, float width, int n) { ellipseBand(x, y, r - width, r - width, r, r, n); }

void drawEllipse(float x, float y, float rx, float ry, float width, int n) {
    ellipseBand(x, y, rx - width, ry - width, rx, ry, n);
}

// The point at 2pi stands in for the one at 0, and the line loop joins it to the first, giving n
// points and n lines.
void drawOutlineEllipse(float x, float y, float rx, float ry, int n) {
    glBegin(GL_LINE_LOOP);
    for (int i = 1; i <= n; ++i) vertexAt(x, y, rx, ry, segmentAngle(i, n));
    glEnd();
}

void drawOutlineRing(float x, float y, float r, int n) { drawOutlineEllipse(x, y, r, r, n); }

void drawRoundedBox(float x, float y, float w, float h, float r, int sides) { roundedBox(x, y, w, h, r, sides, false); }

// The last argument is ignored: the outline has all four sides whatever the caller passes.
void drawRoundedOutlineBox(float x, float y, float w, float h, float r, int) {
    roundedOutlineBox(x, y, w, h, r, false);
}

void drawRoundedChatBox(float x, float y, float w, float h, float r, int sides) {
    roundedBox(x, y, w, h, r, sides, true);
}

void drawRoundedOutlineChatBox(float x, float y, float w, float h, float r, int) {
    roundedOutlineBox(x, y, w, h, r, true);
}

// A diagonal cross filling the box, made of four corner triangles, four arms and a diamond in the
// middle. The pieces share edges but do not overlap, so a translucent colour stays even. t is
// measured along the box edges; in a square box the arms are t * 1.414 thick.
void drawCross1(float x, float y, float w, float h, float t) {
    Box const q(x, y, w, h);
    glBegin(GL_TRIANGLES);
    glVertex2f(q.l, q.b);
    glVertex2f(q.l + t, q.b);
    glVertex2f(q.l, q.b + t);
    glVertex2f(q.r - t, q.b);
    glVertex2f(q.r, q.b);
    glVertex2f(q.r, q.b + t);
    glVertex2f(q.r, q.t - t);
    glVertex2f(q.r, q.t);
    glVertex2f(q.r - t, q.t);
    glVertex2f(q.l, q.t);
    glVertex2f(q.l, q.t - t);
    glVertex2f(q.l + t, q.t);
    glEnd();
    glBegin(GL_QUADS);
    glVertex2f(q.l, q.b + t);
    glVertex2f(q.l + t, q.b);
    glVertex2f(x, y - t);
    glVertex2f(x - t, y);
    glVertex2f(q.r - t, q.b);
    glVertex2f(q.r, q.b + t);
    glVertex2f(x + t, y);
    glVertex2f(x, y - t);
    glVertex2f(q.r, q.t - t);
    glVertex2f(q.r - t, q.t);
    glVertex2f(x, y + t);
    glVertex2f(x + t, y);
    glVertex2f(q.l + t, q.t);
    glVertex2f(q.l, q.t - t);
    glVertex2f(x - t, y);
    glVertex2f(x, y + t);
    glVertex2f(x - t, y);
    glVertex2f(x, y - t);
    glVertex2f(x + t, y);
    glVertex2f(x, y + t);
    glEnd();
}

void drawTexturedSquare(float half) { drawTexturedSquarePart(half, 0, 0, 1, 1); }

// The texture range also selects the part of the square that is covered, so pieces drawn
// separately fit together into the whole. With half = 8, s from 0.25 to 1 covers x from -4 to 8.
void drawTexturedSquarePart(float half, float s0, float t0, float s1, float t1) {
    float const x0 = (2 * s0 - 1) * half, y0 = (2 * t0 - 1) * half;
    float const x1 = (2 * s1 - 1) * half, y1 = (2 * t1 - 1) * half;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y0, 0);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y1, 0);
    glEnd();
}

void drawWireBox(double sx, double sy, double sz) {
    double const a = sx / 2, b = sy / 2, c = sz / 2;
    glBegin(GL_LINE_LOOP);
    glVertex3d(a, b, c);
    glVertex3d(-a, b, c);
    glVertex3d(-a, -b, c);
    glVertex3d(a, -b, c);
    glVertex3d(a, b, -c);
    glVertex3d(-a, b, -c);
    glVertex3d(-a, -b, -c);
    glVertex3d(a, -b, -c);
    glEnd();
    glBegin(GL_LINES);
    glVertex3d(a, b, c);
    glVertex3d(a, b, -c);
    glEnd();
}

// The sizes are full edge lengths and the box is centred on the origin.
void drawSolidBox(double sx, double sy, double sz) {
    double const a = sx / 2, b = sy / 2, c = sz / 2;
    struct Face {
        double n[3];
        double v[4][3];  // in units of a, b, c
    };
    // Each face is listed counter-clockwise as seen from outside, in line with its normal, so
    // back-face culling under GL's default front face keeps the outside. New or reordered corners
    // must keep this. The normals need no scaling, as the faces stay parallel to the axes.
    static Face const faces[] = {
        {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
        {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
        {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
        {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
        {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    };
    glBegin(GL_QUADS);
    for (Face const& f : faces) {
        for (auto const& v : f.v) {
            glNormal3dv(f.n);
            glVertex3d(v[0] * a, v[1] * b, v[2] * c);
        }
    }
    glEnd();
}

// GLU builds the wall from z = 0 up to z = height and adds no end caps, so the cylinder is open at
// both ends.
void drawSolidCylinder(double radius, double height, int slices, int stacks) {
    if (prepareQuadric(GLU_FILL)) gluCylinder(s_quad_obj_, radius, radius, height, slices, stacks);
}

void drawWireCylinder(double radius, double height, int slices, int stacks) {
    if (prepareQuadric(GLU_LINE)) gluCylinder(s_quad_obj_, radius, radius, height, slices, stacks);
}

// A cylinder whose upper radius is 0: the tip lies at z = height, and the base at z = 0 stays
// open.
void drawSolidCone(double radius, double height, int slices, int stacks) {
    if (prepareQuadric(GLU_FILL)) gluCylinder(s_quad_obj_, radius, 0, height, slices, stacks);
}

void drawWireCone(double radius, double height, int slices, int stacks) {
    if (prepareQuadric(GLU_LINE)) gluCylinder(s_quad_obj_, radius, 0, height, slices, stacks);
}

// Centred on the origin with the poles on the z axis; slices run around that axis, stacks along
// it.
void drawSolidSphere(double radius, int slices, int stacks) {
    if (prepareQuadric(GLU_FILL)) gluSphere(s_quad_obj_, radius, slices, stacks);
}

void drawWireSphere(double radius, int slices, int stacks) {
    if (prepareQuadric(GLU_LINE)) gluSphere(s_quad_obj_, radius, slices, stacks);
}

}  // namespace Nyx
