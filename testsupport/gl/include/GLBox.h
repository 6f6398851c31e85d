#pragma once
// An axis-aligned box of half extents h[0..2] around the origin in
// immediate mode, faces counter-clockwise from outside with their normals,
// in whatever colour is current.

#include <GL/gl.h>

namespace vttest {

inline void drawBox(float const (&half)[3]) {
    glBegin(GL_QUADS);
    for (int a = 0; a < 3; ++a) {
        int const u = (a + 1) % 3, v = (a + 2) % 3;
        for (int s : {1, -1}) {
            float n[3] = {0, 0, 0};
            n[a] = static_cast<float>(s);
            glNormal3fv(n);
            // u x v is +a: this order is counter-clockwise seen from +a.
            float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                auto const& c = corners[s > 0 ? k : 3 - k];
                float p[3];
                p[a] = s * half[a];
                p[u] = c[0] * half[u];
                p[v] = c[1] * half[v];
                glVertex3fv(p);
            }
        }
    }
    glEnd();
}

}  // namespace vttest
