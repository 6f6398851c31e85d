#include "NyxLensFlare.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxColor.h"
#include "NyxContext.h"

NyxLensFlare::NyxLensFlare(NyxScene* scene) : NyxRenderNode(scene) {
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disable(GL_DEPTH_TEST);
    state_->enableTexture(GL_TEXTURE_2D, 0);
    state_->enable(GL_BLEND);
    // Adds to what lies behind without washing it out to white.
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    state_->addAttribute(blend.get());
}

void NyxLensFlare::addFlare(NyxTexture* texture, float size, float position, float intensity) {
    KbxRef<NyxState> state = new NyxState;
    if (texture) {
        state->enableTexture(GL_TEXTURE_2D, 0);
        state->setTexture(texture, 0);
    } else {
        state->disableTexture(GL_TEXTURE_2D, 0);
    }
    sprites_.push_back(Sprite{position, size, intensity, texture, state});
}

void NyxLensFlare::recalcBSphere() {
    bs_center_ = AmxPoint3f(0, 0, 0);
    bs_radius_ = FLT_MAX;
    bsphere_dirty_ = false;
}

float NyxLensFlare::brightness(NyxCamera const& camera, AmxTransform3f const& modelview, float& sx, float& sy) const {
    AmxPoint3f const eye = modelview.transform(light_position_);
    sx = sy = 0;
    if (eye.z > 0) return 0;
    AmxPoint3f const clip = camera.getProjectionMatrix().transform(eye);
    sx = clip.x;
    sy = clip.y;
    float const b = 1 - 2 * (std::sqrt(sx * sx + sy * sy) - 1.2f);
    return b < 0 ? 0 : std::min(b, 1.0f);
}

void NyxLensFlare::redraw(NyxCamera const& camera, AmxTransform3f const& modelview) {
    float sx, sy;
    float const b = brightness(camera, modelview, sx, sy);
    if (!(b > 0)) return;
    NyxContext* context = NyxContext::getCurrent();
    if (!context) return;

    GLfloat viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    float const aspect = viewport[3] > 0 ? viewport[2] / viewport[3] : 1.0f;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(-1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    for (Sprite const& s : sprites_) {
        // Unit 0 would fall back to no texture: a plain bright square.
        if (s.texture && !s.texture->prepare()) continue;
        context->apply(*s.state);
        float const k = b * s.intensity;
        context->setColor(NyxColor4f(color_[0] * k, color_[1] * k, color_[2] * k, color_[3] * k));
        float const cx = s.position * sx, cy = s.position * sy;
        float const hy = 0.2f * s.size, hx = hy / aspect;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(cx - hx, cy - hy);
        glTexCoord2f(1, 0);
        glVertex2f(cx + hx, cy - hy);
        glTexCoord2f(1, 1);
        glVertex2f(cx + hx, cy + hy);
        glTexCoord2f(0, 1);
        glVertex2f(cx - hx, cy + hy);
        glEnd();
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
