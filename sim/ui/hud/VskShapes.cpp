#include "hud/VskShapes.h"

#include <GL/gl.h>

#include <array>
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
    for (Vtx const& p : v) glVertex2f(p.x, -p.y);
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    for (auto it = v.rbegin(); it != v.rend(); ++it) glVertex2f(-it->x, -it->y);
    glEnd();
}

}  // namespace

namespace VskShapes {

void drawAircraft(float x, float y, float sx, float sy, float heading) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glScalef(sx, sy, 1.0f);
    glRotatef(heading, 0.0f, 0.0f, -1.0f);
    halves(s_ac_wing_vtx);
    halves(s_ac_tail_vtx);
    halves(s_ac_fuse_vtx);
    glPopMatrix();
}

}  // namespace VskShapes
