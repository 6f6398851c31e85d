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
    // Sprites of one texture share a state: they are drawn together.
    for (Sprite const& s : sprites_)
        if (s.texture.get() == texture && s.state) {
            sprites_.push_back(Sprite{position, size, intensity, texture, s.state});
            return;
        }
    KbxRef<NyxState> state = new NyxState;
    if (texture) {
        state->enableTexture(GL_TEXTURE_2D, 0);
        state->setTexture(texture, 0);
    } else {
        state->disableTexture(GL_TEXTURE_2D, 0);
    }
    sprites_.push_back(Sprite{position, size, intensity, texture, state});
}

size_t NyxLensFlare::firstOfState(size_t i) const {
    for (size_t j = 0; j < i; ++j)
        if (sprites_[j].state == sprites_[i].state) return j;
    return i;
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

    // The blend, 1 - (1 - src)(1 - dst), does not care about order: the
    // sprites of one state go in one draw, each state applied once.
    order_.clear();
    for (size_t i = 0; i < sprites_.size(); ++i) {
        Sprite const& s = sprites_[i];
        // Unit 0 would fall back to no texture: a plain bright square.
        if (s.texture && !s.texture->prepare()) continue;
        order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
        return firstOfState(a) < firstOfState(b);
    });
    NyxColor4f last;
    for (size_t k = 0; k < order_.size();) {
        NyxState* const state = sprites_[order_[k]].state.get();
        context->apply(*state);
        glBegin(GL_QUADS);
        for (; k < order_.size() && sprites_[order_[k]].state.get() == state; ++k) {
            Sprite const& s = sprites_[order_[k]];
            float const f = b * s.intensity;
            last = NyxColor4f(color_[0] * f, color_[1] * f, color_[2] * f, color_[3] * f);
            glColor4f(last.r, last.g, last.b, last.a);
            float const cx = s.position * sx, cy = s.position * sy;
            float const hy = 0.2f * s.size, hx = hy / aspect;
            glTexCoord2f(0, 0);
            glVertex2f(cx - hx, cy - hy);
            glTexCoord2f(1, 0);
            glVertex2f(cx + hx, cy - hy);
            glTexCoord2f(1, 1);
            glVertex2f(cx + hx, cy + hy);
            glTexCoord2f(0, 1);
            glVertex2f(cx - hx, cy + hy);
        }
        glEnd();
    }
    // The context's record of the current colour stays true.
    if (!order_.empty()) context->setColor(last);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
