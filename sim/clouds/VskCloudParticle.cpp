#include "VskCloudParticle.h"

#include <GL/gl.h>

#include <algorithm>

#include "VskColorTab.h"

namespace {

// Lit like a sphere around the cloud's origin.
float lightAt(AmxVector3f const& v, AmxVector3f const& light) {
    float const len = v.length();
    return len > 0 ? std::max(0.0f, v.dot(light) / len) : 0.0f;
}

}  // namespace

void VskCloudParticle::render(AmxTransform3f const& rotation, VskColorTab const& colors, AmxVector3f const& light,
                              float const* cover) const {
    float const s = size_, a = alpha_;
    AmxVector3f const p(position_.x, position_.y, position_.z);
    AmxVector3f const x = AmxVector3f(rotation.m_[0], rotation.m_[1], rotation.m_[2]) * s;
    AmxVector3f const y = AmxVector3f(rotation.m_[4], rotation.m_[5], rotation.m_[6]) * s;
    AmxVector3f const corners[4] = {p - x - y, p + x - y, p - x + y, p + x + y};
    NyxColor4f const bottom = colors.colorAt(-p.z - s);
    NyxColor4f const top = colors.colorAt(s - p.z);
    float const s0 = 0.25f * (cell_ % 4), t0 = 0.25f * (cell_ / 4);
    float const tex[4][2] = {{s0, t0}, {s0 + 0.25f, t0}, {s0, t0 + 0.25f}, {s0 + 0.25f, t0 + 0.25f}};
    float rgba[4][4];
    for (int i = 0; i < 4; ++i) {
        NyxColor4f const& c = i < 2 ? bottom : top;
        float const lit = 0.2f * a * lightAt(corners[i], light);
        // Premultiplied by alpha, as the atlas is.
        float const v[4] = {c.r * a + lit, c.g * a + lit, c.b * a + lit, a};
        std::copy(v, v + 4, rgba[i]);
    }
    bool const whole = !cover || (cover[0] <= -1 && cover[2] >= 1);
    if (whole) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < 4; ++i) {
            glColor4fv(rgba[i]);
            glTexCoord2f(tex[i][0], tex[i][1]);
            glVertex3f(corners[i].x, corners[i].y, corners[i].z);
        }
        glEnd();
        return;
    }
    float const a0 = cover[0], a1 = cover[2];
    if (!(a0 < a1)) return;  // nothing passes
    // The strip's triangles (0, 1, 2) and (1, 2, 3) meet on a + b = 0; on
    // each side colours are the affine blend of that triangle's corners.
    // The cover's corners 1 and 2 lie on that line, so its own strip keeps
    // the blend of each side.
    auto emit = [&](float ca, float cb, bool upper) {
        float const u = (ca + 1) / 2, w = (cb + 1) / 2;
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = upper ? rgba[3][k] + (rgba[2][k] - rgba[3][k]) * (1 - u) + (rgba[1][k] - rgba[3][k]) * (1 - w)
                         : rgba[0][k] + (rgba[1][k] - rgba[0][k]) * u + (rgba[2][k] - rgba[0][k]) * w;
        glColor4fv(c);
        glTexCoord2f(s0 + 0.25f * u, t0 + 0.25f * w);
        AmxVector3f const q = p + x * ca + y * cb;
        glVertex3f(q.x, q.y, q.z);
    };
    glBegin(GL_TRIANGLE_STRIP);
    emit(a0, -a1, false);
    emit(a1, -a1, false);
    emit(a0, -a0, false);
    emit(a1, -a0, true);
    glEnd();
}
