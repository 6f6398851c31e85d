/*
 * Holds the glider symbol as the left halves of three triangle strips (wing, tail, fuselage) and
 * produces the right halves by mirroring. drawAircraft sends the strips to GL at once under a
 * matrix. addAircraftTriangles does the same transform on the CPU and appends loose triangles for
 * a shared draw. Both read the same tables, so a change to the outline reaches both, but a change
 * to the transform must be made in each.
 */
#include "hud/VskShapes.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <span>

namespace {

// Left half of the outline in units of the symbol's size, y backward (the
// nose has negative y).
struct Vtx {
    float x, y;
};
constexpr std::array<Vtx, 8> s_ac_wing_vtx{{{-1.0006666f, -0.024f},
                                            {-0.9997778f, 0.008888889f},
                                            {-0.6706667f, -0.07266667f},
                                            {-0.6706667f, 0.008f},
                                            {-0.33888888f, -0.098f},
                                            {-0.34066668f, 0.008888889f},
                                            {-0.06f, -0.10977778f},
                                            {-0.05f, 0.01f}}};
constexpr std::array<Vtx, 5> s_ac_tail_vtx{
    {{-0.21f, 0.52f}, {-0.21f, 0.56f}, {-0.016222222f, 0.48866665f}, {-0.00022222222f, 0.5695556f}, {0.0f, 0.49f}}};
constexpr std::array<Vtx, 13> s_ac_fuse_vtx{{{0.0f, -0.39555556f},
                                             {-0.026222222f, -0.35088888f},
                                             {0.0f, -0.32f},
                                             {-0.05f, -0.22f},
                                             {0.0f, -0.22f},
                                             {-0.06f, -0.11f},
                                             {0.0f, -0.11f},
                                             {-0.05f, 0.01f},
                                             {0.0f, 0.01f},
                                             {-0.032222223f, 0.16888888f},
                                             {0.0f, 0.17f},
                                             {-0.017777778f, 0.48955557f},
                                             {0.0f, 0.49f}}};

// The half as it is, then mirrored to the right in reverse order.
void halves(std::span<Vtx const> v) {
    glBegin(GL_TRIANGLE_STRIP);
    // y is negated because the tables count it backward, which puts the nose at positive y when
    // heading is 0.
    for (Vtx const& p : v) glVertex2f(p.x, -p.y);
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    for (auto it = v.rbegin(); it != v.rend(); ++it) glVertex2f(-it->x, -it->y);
    glEnd();
}

// A strip's triangles, turned clockwise by heading (cos c, sin s), scaled
// and moved as drawAircraft's matrices do; mirror: the right half.
void stripTriangles(std::span<Vtx const> v, bool mirror, float x, float y, float sx, float sy, float c, float s,
                    std::vector<float>& out) {
    auto put = [&](Vtx const& p) {
        // Mirroring and the y flip come before the turn. At heading 90 (c = 0, s = 1) the nose at
        // py = 0.396 lands at x + 0.396 sx, so it points right.
        float const px = mirror ? -p.x : p.x, py = -p.y;
        out.push_back(x + sx * (px * c + py * s));
        out.push_back(y + sy * (-px * s + py * c));
    };
    // Written as i + 2 < size() because size() - 2 would wrap for a strip shorter than two points.
    // Eight wing points give six triangles.
    for (std::size_t i = 0; i + 2 < v.size(); ++i) {
        if (mirror) {
            std::size_t const n = v.size() - 1;
            put(v[n - i]);
            put(v[n - i - 1]);
            put(v[n - i - 2]);
        } else {
            put(v[i]);
            put(v[i + 1]);
            put(v[i + 2]);
        }
    }
}

}  // namespace

namespace VskShapes {

void addAircraftTriangles(float x, float y, float sx, float sy, float heading, std::vector<float>& out) {
    float const a = heading * 3.14159265f / 180.0f;
    float const c = std::cos(a), s = std::sin(a);
    // Each half has 6 + 3 + 11 = 20 triangles, so one symbol appends 40 triangles, or 240 floats.
    // Existing contents of out are kept.
    for (bool mirror : {false, true}) {
        stripTriangles(s_ac_wing_vtx, mirror, x, y, sx, sy, c, s, out);
        stripTriangles(s_ac_tail_vtx, mirror, x, y, sx, sy, c, s, out);
        stripTriangles(s_ac_fuse_vtx, mirror, x, y, sx, sy, c, s, out);
    }
}

void drawAircraft(float x, float y, float sx, float sy, float heading) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL applies these to a vertex in reverse order: turn, scale, then move. With unequal sx and
    // sy the stretch therefore follows the screen's axes, not the glider's. The matrix is restored
    // afterwards, but the matrix mode stays GL_MODELVIEW.
    glTranslatef(x, y, 0.0f);
    glScalef(sx, sy, 1.0f);
    glRotatef(heading, 0.0f, 0.0f, -1.0f);
    halves(s_ac_wing_vtx);
    halves(s_ac_tail_vtx);
    halves(s_ac_fuse_vtx);
    glPopMatrix();
}

}  // namespace VskShapes
