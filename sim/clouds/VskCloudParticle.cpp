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

void VskCloudParticle::render(AmxTransform3f const& rotation, VskColorTab const& colors,
                              AmxVector3f const& light) const {
    float const s = size_, a = alpha_;
    AmxVector3f const p(position_.x, position_.y, position_.z);
    AmxVector3f const x = AmxVector3f(rotation.m_[0], rotation.m_[1], rotation.m_[2]) * s;
    AmxVector3f const y = AmxVector3f(rotation.m_[4], rotation.m_[5], rotation.m_[6]) * s;
    AmxVector3f const corners[4] = {p - x - y, p + x - y, p - x + y, p + x + y};
    NyxColor4f const bottom = colors.colorAt(-p.z - s);
    NyxColor4f const top = colors.colorAt(s - p.z);
    float const s0 = 0.25f * (cell_ % 4), t0 = 0.25f * (cell_ / 4);
    float const tex[4][2] = {{s0, t0}, {s0 + 0.25f, t0}, {s0, t0 + 0.25f}, {s0 + 0.25f, t0 + 0.25f}};
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
        NyxColor4f const& c = i < 2 ? bottom : top;
        float const lit = 0.2f * a * lightAt(corners[i], light);
        // Premultiplied by alpha, as the atlas is.
        glColor4f(c.r * a + lit, c.g * a + lit, c.b * a + lit, a);
        glTexCoord2f(tex[i][0], tex[i][1]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
}
