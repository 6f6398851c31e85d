/*
 * Draws a subtree as one textured square, with a cache entry for each camera. isValid decides
 * whether the entry's picture still serves the present eye position, updateImpostor renders the
 * children into the pixel buffer and takes a new texture from it, and drawImpostor shows that
 * texture with the orientation and size the update left. Eye positions are in the impostor's own
 * coordinates. When the eye is close, the entry holds a full-screen picture instead, which is good
 * for a single eye position.
 */
#include "NyxImpostor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "KbxLogger.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxDraw.h"
#include "NyxNodeVisitor.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTextureEnv.h"

namespace {

// Matrices are stored by columns: element r of column c sits at 4 * c + r, so column 3 is the
// translation at 12 to 14.
AmxVector3f column(AmxTransform3f const& m, int c) { return AmxVector3f(m.m_[4 * c], m.m_[4 * c + 1], m.m_[4 * c + 2]); }

AmxVector3f toVector(AmxPoint3f const& p) { return AmxVector3f(p.x, p.y, p.z); }

// Length below which an axis counts as undefined.
constexpr float tiny = 1e-6f;

}  // namespace

NyxImpostor::NyxImpostor(NyxScene* scene, NyxPBuffer* pbuffer)
    : NyxGroup(scene), pbuffer_(pbuffer ? pbuffer : (scene ? scene->pbuffer_.get() : nullptr)) {
    type_ = Type();
    name_ = "(Impostor)";
    render_state_.disable(GL_LIGHTING);
    render_state_.enableTexture(GL_TEXTURE_2D, 0);
    render_state_.getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);
    color_ = new NyxColorAttribute(NyxColor4f(1, 1, 1, 1));
    render_state_.addAttribute(color_.get());
    render_state_.enable(GL_BLEND);
    // The texture holds colours already weighted by their coverage.
    KbxRef<NyxBlendFunc> blend = new NyxBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    render_state_.addAttribute(blend.get());
    // Texels no child covered keep alpha 0 and fail this test, so they write no depth and cannot
    // hide what is drawn behind them later.
    render_state_.enable(GL_ALPHA_TEST);
    KbxRef<NyxAlphaFunc> alpha = new NyxAlphaFunc(GL_GREATER, 0);
    render_state_.addAttribute(alpha.get());
}

void NyxImpostor::accept(NyxNodeVisitor& visitor) { visitor.visitImpostor(*this); }

void NyxImpostor::setDirty(bool dirty) {
    for (auto& entry : cache_) entry.second.dirty = dirty;
}

// The texture's side as a power of two, from the projected size of the sphere. Radius 5 at
// distance 50 with 1024 pixels gives 5 * 2048 / 50 = 204, so level 7 or 128 texels. dist must not
// be 0.
int NyxImpostor::textureLevel(double radius, double dist, int vpmax) {
    auto const s = static_cast<long long>(radius * (2.0 * vpmax) / dist);
    if (s < 2) return 0;
    return static_cast<int>(std::floor(std::log2(static_cast<double>(s))));
}

bool NyxImpostor::isValid(NyxCamera const& camera, AmxTransform3f const&, AmxTransform3f const& eye_transform) {
    CacheItem& it = item(camera);
    if (it.dirty || !it.texture) return false;
    AmxVector3f const e = column(eye_transform, 3);
    if (e.x == it.eye.x && e.y == it.eye.y && e.z == it.eye.z) return true;
    if (it.full_screen) return false;
    // In double: at a tolerance of 1 float rounding alone would fail an
    // unchanged line of sight.
    double const ax = double(it.near_point.x) - e.x, ay = double(it.near_point.y) - e.y,
                 az = double(it.near_point.z) - e.z;
    double const bx = double(it.far_point.x) - e.x, by = double(it.far_point.y) - e.y,
                 bz = double(it.far_point.z) - e.z;
    double const la = std::sqrt(ax * ax + ay * ay + az * az), lb = std::sqrt(bx * bx + by * by + bz * bz);
    // Both tests are written negated so that NaN counts as invalid. angle_tolerance_ is the cosine
    // of the angle between the two stored points as seen from the new eye: 0.9998 allows about 1.1
    // degrees.
    if (!(la <= lb)) return false;
    if (!(la > 0 && (ax * bx + ay * by + az * bz) / (la * lb) >= angle_tolerance_)) return false;
    if (bsphere_dirty_) recalcBSphere();
    double const radius = toVector(bs_center_).length() + bs_radius_;
    int const vpmax = std::max(camera.viewport_[2], camera.viewport_[3]);
    // Moving straight in or out can pass the angle test; this catches it once the size crosses a
    // power of two, as from 204 to 256 texels.
    return textureLevel(radius, e.length(), vpmax) == it.level;
}

void NyxImpostor::updateImpostor(NyxCamera const& camera, AmxTransform3f const& modelview,
                                 AmxTransform3f const& eye_transform) {
    CacheItem& it = item(camera);
    AmxVector3f const e = column(eye_transform, 3);
    it.eye = AmxPoint3f(e.x, e.y, e.z);
    double const dist = e.length();
    if (bsphere_dirty_) recalcBSphere();
    // The square is centred on the local origin, not on the sphere, so the radius is measured from
    // there: a centre 3 away and a sphere radius of 2 give 5.
    double const radius = toVector(bs_center_).length() + bs_radius_;
    if (!(dist > 0)) return;

    // The square faces the eye, upright as the camera is.
    AmxVector3f const dir = e * static_cast<float>(-1 / dist);
    AmxVector3f const z = -dir;
    AmxVector3f const u = column(eye_transform, 1);
    AmxVector3f x = u.cross(z);
    // When the camera's up axis is parallel to z the cross product vanishes. The x axis then
    // stands in for it, or the y axis if z lies along x: z = (0, 0, 1) gives x = (0, -1, 0).
    if (x.length() < tiny) x = AmxVector3f(1, 0, 0).cross(z).length() < tiny ? AmxVector3f(0, 1, 0).cross(z) : AmxVector3f(1, 0, 0).cross(z);
    // Unit axes: the picture was taken with unit axes, so a square drawn
    // with shorter ones would shrink as the view tilts.
    x.normalize();
    AmxVector3f y = z.cross(x);
    y.normalize();
    float o[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
    it.orientation = AmxTransform3f(o);

    double const width = camera.getRight() - camera.getLeft(), height = camera.getTop() - camera.getBottom();
    double const near = camera.getNear();
    // The first test asks whether the sphere fills the larger side of the view, the second whether
    // it comes as close as the near plane's edge. With near 1, larger side 2 and radius 5,
    // distance 4 gives 1.25 >= 1 and so full screen.
    bool const full_screen = std::max(width, height) * 0.5 <= near * radius / dist ||
                             dist - radius <= std::sqrt(double(camera.getRight()) * camera.getRight() + near * near);

    KbxRef<NyxCamera> render_camera = new NyxCamera;
    int const vpmax = std::max(camera.viewport_[2], camera.viewport_[3]);
    int level = textureLevel(radius, dist, vpmax);
    int const max_level = vpmax >= 1 ? static_cast<int>(std::floor(std::log2(double(vpmax)))) : 0;
    if (full_screen) {
        render_camera->setFrustum(camera.getLeft(), camera.getRight(), camera.getBottom(), camera.getTop(), near,
                                  near + 3 * radius);
        render_camera->view_matrix_ = modelview;
        it.near_point = it.far_point = AmxPoint3f(0, 0, 0);
        it.half_size = 0;
        level = max_level;
    } else {
        AmxVector3f const n = e * static_cast<float>(1 / dist);
        AmxVector3f x2 = y.cross(n);
        x2.normalize();
        AmxVector3f y2 = n.cross(x2);
        y2.normalize();
        // World to eye: the axes form the rows, and the last column moves the eye to the origin.
        // With n = (0, 0, 1) and e = (0, 0, 10) the local origin lands at z = -10, ahead of the
        // camera.
        float v[16] = {x2.x, y2.x, n.x, 0, x2.y, y2.y, n.y, 0, x2.z, y2.z, n.z, 0,
                       -x2.dot(e), -y2.dot(e), -n.dot(e), 1};
        render_camera->fitSphere(dist, radius);
        render_camera->view_matrix_ = AmxTransform3f(v);
        AmxVector3f const np = dir * static_cast<float>(dist - radius), fp = dir * static_cast<float>(dist + radius);
        it.near_point = AmxPoint3f(np.x, np.y, np.z);
        it.far_point = AmxPoint3f(fp.x, fp.y, fp.z);
        it.half_size = (render_camera->getRight() - render_camera->getLeft()) * 0.5 * dist / render_camera->getNear();
        // The shift stops at 30 because 1 << 31 does not fit an int. A side longer than the
        // viewport falls back to the largest power of two within it, 512 for 1000 pixels.
        if ((1 << std::min(level, 30)) > vpmax) level = max_level;
    }
    it.full_screen = full_screen;
    it.level = level;

    if (!pbuffer_ || !pbuffer_->isInitialized()) {
        // Said once: it would otherwise repeat every frame.
        if (!pbuffer_missing_logged_)
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxImpostor: no pixel buffer to render into");
        pbuffer_missing_logged_ = true;
        return;
    }
    int const size = std::min({1 << std::min(level, 30), max_texture_size_, pbuffer_->getWidth(), pbuffer_->getHeight()});
    if (!it.texture) it.texture = new NyxTexture2D(scene_ ? &scene_->texture_manager_ : nullptr, NyxImage::RGBA_32);

    NyxContext* context = NyxContext::getCurrent();
    // Same GL context: the drawing camera's matrices must survive.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // A failed enable leaves the dirty flag as it was and still reaches the matrix pops below,
    // which must match the pushes above.
    if (!pbuffer_->enable()) {
        pbuffer_->disable();
    } else {
        if (context) context->pushState();
        render_camera->viewport_ = {0, 0, size, size};
        render_camera->apply();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (context && state_) context->apply(*state_);
        NyxRenderVisitor visitor(render_camera.get());
        // Another camera in the same frame: the frame's answers do not hold.
        visitor.use_vis_cache_ = false;
        // The children are visited directly: accepting the impostor itself would lead back to
        // visitImpostor. What the visit puts into render bins must be drawn before the texture is
        // taken.
        traverseChildren(visitor);
        visitor.processRenderBins();
        it.texture->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
        it.texture->setOffscreenImage(0, 0, size, size, 0);
        if (context) context->popState();
        pbuffer_->disable();
        it.dirty = false;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void NyxImpostor::drawImpostor(NyxCamera const& camera) {
    CacheItem& it = item(camera);
    // A positive duration fades in, a negative one out: at -2 with 0.5 elapsed v is 0.75. All four
    // components are scaled because the texture's colours are already weighted by alpha. After a
    // fade-out v stays 0 and the square stays hidden.
    if (fade_duration_ != 0) {
        float v = std::min(float(fade_start_.elapsed()) / std::abs(fade_duration_), 1.0f);
        if (fade_duration_ < 0) v = 1 - v;
        color_->color_ = NyxColor4f(v, v, v, v);
        if (v == 1) fade_duration_ = 0;
    }
    if (color_->color_.a == 0 || !it.texture) return;
    NyxContext* context = NyxContext::getCurrent();
    if (!context) return;
    render_state_.setTexture(it.texture.get(), 0);
    context->pushState();
    context->apply(render_state_);
    // Changed in place: the record would take it for the one it holds.
    context->applyAttribute(color_.get());
    float const h = static_cast<float>(it.half_size);
    glPushMatrix();
    // With both matrices reset, a square of half size 1 covers the whole viewport, which is what
    // the full-screen picture was taken for.
    if (it.full_screen) {
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
    } else {
        glMultMatrixf(it.orientation.m_);
    }
    Nyx::drawTexturedSquare(it.full_screen ? 1.0f : h);
    if (it.full_screen) {
        // Pops the projection while that stack is still selected; the last pop needs the
        // model-view stack again.
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPopMatrix();
    context->popState();
}
