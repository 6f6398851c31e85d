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

namespace {

// The corners v1, v2, v3, v4 of a particle's square with their colours and
// texture coordinates, in strip order.
struct Corners {
    AmxVector3f v[4];
    float rgba[4][4];
    float tex[4][2];
};

Corners corners(VskCloudParticle const& p, AmxTransform3f const& rotation, VskColorTab const& colors,
                AmxVector3f const& light) {
    Corners k;
    float const s = p.size_, a = p.alpha_;
    AmxVector3f const pos(p.position_.x, p.position_.y, p.position_.z);
    AmxVector3f const x = AmxVector3f(rotation.m_[0], rotation.m_[1], rotation.m_[2]) * s;
    AmxVector3f const y = AmxVector3f(rotation.m_[4], rotation.m_[5], rotation.m_[6]) * s;
    k.v[0] = pos - x - y, k.v[1] = pos + x - y, k.v[2] = pos - x + y, k.v[3] = pos + x + y;
    NyxColor4f const bottom = colors.colorAt(-pos.z - s);
    NyxColor4f const top = colors.colorAt(s - pos.z);
    float const s0 = 0.25f * (p.cell_ % 4), t0 = 0.25f * (p.cell_ / 4);
    float const tex[4][2] = {{s0, t0}, {s0 + 0.25f, t0}, {s0, t0 + 0.25f}, {s0 + 0.25f, t0 + 0.25f}};
    for (int i = 0; i < 4; ++i) {
        NyxColor4f const& c = i < 2 ? bottom : top;
        float const lit = 0.2f * a * lightAt(k.v[i], light);
        // Premultiplied by alpha, as the atlas is.
        k.rgba[i][0] = c.r * a + lit, k.rgba[i][1] = c.g * a + lit, k.rgba[i][2] = c.b * a + lit, k.rgba[i][3] = a;
        k.tex[i][0] = tex[i][0], k.tex[i][1] = tex[i][1];
    }
    return k;
}

void vertex(Corners const& k, int i) {
    glColor4fv(k.rgba[i]);
    glTexCoord2fv(k.tex[i]);
    glVertex3f(k.v[i].x, k.v[i].y, k.v[i].z);
}

}  // namespace

void VskCloudParticle::render(AmxTransform3f const& rotation, VskColorTab const& colors,
                              AmxVector3f const& light) const {
    Corners const k = corners(*this, rotation, colors, light);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) vertex(k, i);
    glEnd();
}

void VskCloudParticle::emitTriangles(AmxTransform3f const& rotation, VskColorTab const& colors,
                                     AmxVector3f const& light) const {
    Corners const k = corners(*this, rotation, colors, light);
    // The strip's triangles as GL forms them: v1 v2 v3, then v3 v2 v4.
    for (int i : {0, 1, 2, 2, 1, 3}) vertex(k, i);
}
