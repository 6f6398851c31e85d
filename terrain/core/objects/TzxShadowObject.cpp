/*
 * Projects an object's shadow onto the terrain as a texture. calcShadowMap draws the object's
 * children as a flat, half-transparent silhouette seen from the light; calcLightView then places
 * the light's view in scene coordinates, and calcProjection turns that view into texture
 * coordinate planes. The view depends on the moving drawing origin, so calcLightView must run
 * again when the origin changes, and calcProjection after it. For drawing, beginTilePass sets up
 * blending, applyShadowTexture binds one object's map and planes, and endTilePass restores the
 * state.
 */
#include "objects/TzxShadowObject.h"

#include <GL/gl.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxFBOTexture.h"
#include "NyxGL.h"
#include "NyxShadowMapVisitor.h"
#include "NyxTexture2D.h"
#include "TzxTerrain.h"

namespace {

// Applies only the upper 3x3 part of the column-major matrix, as fits a direction: any translation
// in m is ignored.
AmxVector3f rotate(AmxTransform3f const& m, float const (&v)[3]) {
    return AmxVector3f(m.m_[0] * v[0] + m.m_[4] * v[1] + m.m_[8] * v[2],
                       m.m_[1] * v[0] + m.m_[5] * v[1] + m.m_[9] * v[2],
                       m.m_[2] * v[0] + m.m_[6] * v[1] + m.m_[10] * v[2]);
}

// The rotation part transposed: the inverse of a rotation.
AmxTransform3f transposed(AmxTransform3f const& m) {
    AmxTransform3f t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m_[c * 4 + r] = m.m_[r * 4 + c];
    t.flags_ = AmxTransform3f::ROTATION;
    return t;
}

// The near plane 1 m short of the object's sphere, seen from 1.5 radii.
double nearPlane(double r) { return std::max(1.5 * r - r - 1.0, 0.1); }

}  // namespace

TzxShadowObject::TzxShadowObject(TzxGeoGfxNode* node, int map_size) : node_(node), map_size_(map_size) {
    render_state_ = new NyxState;
    // Both the setting and the driver must allow it. calcShadowMap relies on use_fbo_ to know
    // which class texture_ really has, so the flag must not change afterwards.
    use_fbo_ = Tzx::use_fbo && NyxGL::hasFBO();
    if (use_fbo_) {
        Kbx::logDebug() << "TzxShadowObject: Using FBO" << Kbx::endl;
        texture_ = new NyxFBOTexture(nullptr, map_size, map_size, 0, NyxImage::RGBA_32, GL_TEXTURE_2D);
    } else {
        texture_ = new NyxTexture2D(nullptr, NyxImage::RGBA_32);
    }
    texture_->setParameters(GL_CLAMP, GL_CLAMP, GL_LINEAR, GL_LINEAR);
    tex_gen_ = new NyxTextureGen;
    tex_gen_->setMode(GL_EYE_LINEAR);
    NyxTextureUnit* unit = render_state_->getTextureUnit(0);
    // The state refers to the same texture and generator objects as the members, so a new map or
    // new planes need no new state.
    unit->texture_ = texture_;
    unit->generator_ = tex_gen_;
    for (GLenum mode : {GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        unit->enable(mode);
    camera_ = new NyxCamera;
    tex_matrix_.flags_ = AmxTransform3f::IDENTITY;
    light_view_.flags_ = AmxTransform3f::IDENTITY;
}

TzxShadowObject::~TzxShadowObject() = default;

// Does not test node_; callers do that first. A stale sphere is recomputed here, which may also
// rebuild the node's matrix.
float TzxShadowObject::nodeRadius() {
    if (node_->bsphere_dirty_) node_->recalcBSphere();
    return node_->bs_radius_;
}

void TzxShadowObject::calcLightView() {
    if (!node_) return;
    double const r = nodeRadius();
    // Refreshes ecef_pos_ as well as the rotation, so it must come before either is read below.
    if (node_->earth_to_local_dirty_) node_->updateEarthToLocal();
    AmxVector3d const cd = node_->ecef_pos_ - TzxTerrain::curr_origin_;
    AmxPoint3f const c(static_cast<float>(cd.x), static_cast<float>(cd.y), static_cast<float>(cd.z));
    AmxTransform3f const w = transposed(node_->earth_to_local_);
    AmxVector3f const toward = rotate(w, light_dir_);
    float const out = static_cast<float>(1.5 * r);
    // light_dir_ is given in the object's local frame and points from the object to the light. It
    // has to be of unit length for the eye to stand 1.5 radii out.
    AmxPoint3f const eye(c.x + out * toward.x, c.y + out * toward.y, c.z + out * toward.z);
    light_view_.lookAt(eye, c, rotate(w, up_));
    camera_->setOrtho(-r, r, -r, r, nearPlane(r), 500.0);
    camera_->view_matrix_ = light_view_;
}

void TzxShadowObject::calcProjection() {
    if (!node_) return;
    // Maps the light view's x and y from -r..r to 0..1. For r = 10, s is 0.05: x = -10 gives -0.5
    // + 0.5 = 0 and x = 10 gives 1.
    float const s = static_cast<float>(1.0 / (2.0 * nodeRadius()));
    float const bias[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    tex_matrix_ = AmxTransform3f(bias) * light_view_;
    GLenum const coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    float const* m = tex_matrix_.m_;
    // Each plane is one row of the column-major matrix, so its product with a point gives one
    // texture coordinate. With GL_EYE_LINEAR, OpenGL multiplies the planes by the inverse of the
    // modelview matrix current when they are specified; that must be the plain view for them to
    // act on scene coordinates.
    for (int row = 0; row < 4; ++row)
        tex_gen_->setPlane(coords[row], AmxPlane3f(m[row], m[4 + row], m[8 + row], m[12 + row]));
}

void TzxShadowObject::calcShadowMap() {
    if (!node_) return;
    double const r = nodeRadius();
    double const near = nearPlane(r);
    double const far = 2.1 * r + near;
    double const h = 1.01 * r;
    float const out = static_cast<float>(1.5 * r);
    AmxPoint3f const eye(out * light_dir_[0], out * light_dir_[1], out * light_dir_[2]);
    if (node_->local_to_body_dirty_) node_->updateLocalToBody();
    AmxTransform3f const k = transposed(node_->local_to_body_);
    AmxTransform3f v;
    v.lookAt(eye, AmxPoint3f(0, 0, 0), AmxVector3f(up_[0], up_[1], up_[2]));

    auto* fbo = use_fbo_ ? static_cast<NyxFBOTexture*>(texture_.get()) : nullptr;
    if (fbo) {
        if (fbo->fb_ == 0) {
            Kbx::logDebug() << "Initialize shadow FBO" << Kbx::endl;
            if (!fbo->initBuffers()) {
                Kbx::logError() << "Initialize shadow FBO failed!" << Kbx::endl;
                // Leaves before any GL state is saved or changed here, and with map_valid_ as it
                // was.
                return;
            }
        }
        fbo->enableBuffers();
    }

    // The caller's view comes back afterwards: the terrain may render maps
    // in the middle of drawing.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    KbxRef<NyxCamera> cam = new NyxCamera;
    cam->setOrtho(-h, h, -h, h, near, far);
    cam->viewport_ = {0, 0, map_size_, map_size_};
    cam->view_matrix_ = v * k;
    cam->apply();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour is global state, so the caller's value returns at once. Clearing to alpha 0
    // is what separates empty texels from the silhouette's 0.5.
    glClearColor(clear[0], clear[1], clear[2], clear[3]);

    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) ctx->pushState();
    {
        NyxShadowMapVisitor silhouette(cam.get());
        silhouette.shadow_state_.setNewColor(NyxColor4f(0, 0, 0, 0.5f));
        silhouette.applyShadowState();
        if (ctx) {
            ctx->disableTexturing();
            // One flat colour: depths left in the frame buffer must not
            // hide any of it.
            ctx->disable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // Walks the children directly, so the node's own matrix with its place on earth is not
        // applied; the object sits at the origin, where the eye looks.
        node_->traverseChildren(silhouette);
    }
    if (fbo)
        fbo->disableBuffers();
    else
        static_cast<NyxTexture2D*>(texture_.get())->setOffscreenImage(0, 0, map_size_, map_size_, 0);
    if (ctx) ctx->popState();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    map_valid_ = true;
}

void TzxShadowObject::applyShadowTexture() {
    if (NyxContext* ctx = NyxContext::getCurrent()) ctx->apply(*render_state_);
}

void TzxShadowObject::beginTilePass() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    // Built at the first call and shared by all later passes. A black fragment with alpha 0.5
    // halves the ground colour, 0.8 becoming 0.4, and fragments with alpha 0 fail the alpha test.
    // Depth writes are off so that overlapping shadows leave the terrain's depths alone.
    static KbxRef<NyxState> const pass = [] {
        KbxRef<NyxState> s = new NyxState;
        s->enable(GL_BLEND);
        s->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
        s->enable(GL_ALPHA_TEST);
        s->addAttribute(new NyxAlphaFunc(GL_GREATER, 0.0f));
        s->disable(GL_FOG);
        s->disable(GL_LIGHTING);
        s->addAttribute(new NyxDepthMask(false));
        s->enable(GL_POLYGON_OFFSET_FILL);
        return s;
    }();
    ctx->pushState();
    ctx->apply(*pass);
    ctx->disableTexCoordArray(0);
    // Negative values pull the redrawn tiles towards the viewer, so they do not fight with the
    // same surface already in the depth buffer.
    glPolygonOffset(-1.0f, -2.0f);
    // The shadows' generated coordinates go through unit 0's texture matrix.
    ctx->setActiveTextureUnit(0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Pairs with beginTilePass: popState takes back the state pushed there, so each call needs its
// counterpart under the same context.
void TzxShadowObject::endTilePass() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return;
    // Models drawn in the pass may have left their own arrays.
    ctx->applyNormalArray(nullptr);
    ctx->applyColorArray(nullptr);
    ctx->popState();
}
