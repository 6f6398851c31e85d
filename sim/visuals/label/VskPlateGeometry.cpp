/*
 * Collects coloured triangles in memory and sends them with one glDrawArrays call. Boxes and quads
 * all go through vertex, which appends a position and the current colour to two arrays in step, so
 * a colour change affects only what is added after it. Drawing empties nothing: the same list can
 * be drawn again until clear is called.
 */
#include "VskPlateGeometry.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "Amx.h"

namespace Vsk {

void PlateGeometry::vertex(float x, float y) {
    xy_.insert(xy_.end(), {x, y});
    rgba_.insert(rgba_.end(), {colour_.r, colour_.g, colour_.b, colour_.a});
}

void PlateGeometry::quad(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    vertex(ax, ay);
    vertex(bx, by);
    vertex(cx, cy);
    vertex(ax, ay);
    vertex(cx, cy);
    vertex(dx, dy);
}

// A strip needs its own side's bit, a corner the bits of both neighbours. With sides 3 the box
// gets its core, a top strip, a right strip and the top right quarter: 6 + 6 + 6 + 30 = 48
// vertices; with 15 it gets 150.
void PlateGeometry::roundedBox(float x, float y, float w, float h, float r, int sides) {
    float const l = x - w / 2, rt = x + w / 2, b = y - h / 2, t = y + h / 2;
    quad(l, b, rt, b, rt, t, l, t);
    if (sides & 1) quad(l, t, rt, t, rt, t + r, l, t + r);
    if (sides & 4) quad(l, b - r, rt, b - r, rt, b, l, b);
    if (sides & 8) quad(l, b, l, t, l - r, t, l - r, b);
    if (sides & 2) quad(rt, b, rt + r, b, rt + r, t, rt, t);
    struct Corner {
        int bits;
        float cx, cy;
        double start;
    };
    // Each start angle is where the quarter begins, turning anticlockwise: the top left one runs
    // from 90 to 180 degrees.
    Corner const corners[] = {
        {1 | 2, rt, t, 0}, {1 | 8, l, t, Amx::halfpi}, {4 | 8, l, b, Amx::pi}, {2 | 4, rt, b, 3 * Amx::halfpi}};
    for (Corner const& c : corners) {
        if ((sides & c.bits) != c.bits) continue;
        // A quarter circle in ten 9-degree steps, as a fan round the corner.
        float px = 0, py = 0;
        for (int k = 0; k <= 10; ++k) {
            double const a = c.start + k * Amx::pi / 20;
            float const qx = static_cast<float>(c.cx + r * std::cos(a)),
                        qy = static_cast<float>(c.cy + r * std::sin(a));
            if (k > 0) {
                vertex(c.cx, c.cy);
                vertex(px, py);
                vertex(qx, qy);
            }
            px = qx;
            py = qy;
        }
    }
}

void PlateGeometry::draw() const {
    if (xy_.empty()) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // No coordinates for unit 0, whichever unit the last array set-up
    // left selected: an array left there may be shorter than the plate.
    GLint client_unit = GL_TEXTURE0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_unit);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, xy_.data());
    glColorPointer(4, GL_FLOAT, 0, rgba_.data());
    glDrawArrays(GL_TRIANGLES, 0, vertexCount());
    glPopClientAttrib();
    glClientActiveTexture(static_cast<GLenum>(client_unit));
}

}  // namespace Vsk
