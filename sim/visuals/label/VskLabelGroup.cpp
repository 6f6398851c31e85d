/*
 * Gathers the plates of its child labels during the frame's draw and then draws them together, so
 * that the GL state is set once and not per label. accept makes the group the collecting one while
 * the children are visited; each label adds a described plate, and drawPlates sends them in that
 * order, starting a new batch when the texture or viewport size changes. VskPlateDrawScope sets up
 * and restores the state for premultiplied plates, and VskPlateDraw::emit supplies the quads; a
 * single label drawn without a group uses the same two.
 */
#include "VskLabelGroup.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <utility>

#include "NyxBlendFunc.h"
#include "NyxRenderVisitor.h"
#include "NyxShadowMapVisitor.h"
#include "NyxState.h"
#include "VskPlateAtlas.h"

// Must run between glBegin(GL_QUADS) and glEnd with the plate's page bound. Each quad has the
// pixel size of its rectangle in the page, so texels map one to one. Dividing by the page side
// gives texture coordinates: on a page of 1024, texel 256 would be 0.25.
void VskPlateDraw::emit() const {
    float const inv = 1.0f / static_cast<float>(VskPlateAtlas::page_side);
    for (int i = 0; i < pieces; ++i) {
        Piece const& p = piece[i];
        // Premultiplied: (f, f, f, f) fades colour and coverage alike.
        glColor4f(p.fade, p.fade, p.fade, p.fade);
        float const x0 = x + static_cast<float>(p.dx), y0 = y + static_cast<float>(p.dy);
        float const x1 = x0 + static_cast<float>(p.w), y1 = y0 + static_cast<float>(p.h);
        float const s0 = static_cast<float>(p.tx) * inv, t0 = static_cast<float>(p.ty) * inv;
        float const s1 = static_cast<float>(p.tx + p.w) * inv, t1 = static_cast<float>(p.ty + p.h) * inv;
        glTexCoord2f(s0, t0);
        glVertex2f(x0, y0);
        glTexCoord2f(s1, t0);
        glVertex2f(x1, y0);
        glTexCoord2f(s1, t1);
        glVertex2f(x1, y1);
        glTexCoord2f(s0, t1);
        glVertex2f(x0, y1);
    }
}

// Unit 0 is selected before the binding and environment are read, because both belong to the
// active unit. Neither is in the pushed attribute groups, so they are kept in members. The caller
// is left in modelview mode and sets the pixel projection itself.
VskPlateDrawScope::VskPlateDrawScope() : unit_(GL_TEXTURE0), bound_(0), env_(GL_MODULATE) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_);
    if (unit_ != GL_TEXTURE0) glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env_);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The texture already holds colour times alpha, so the source factor is one; GL_SRC_ALPHA
    // would apply the alpha twice and darken the edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (env_ != GL_MODULATE) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// The former unit comes back last, since the texture matrix, environment and binding restored
// before it belong to unit 0.
VskPlateDrawScope::~VskPlateDrawScope() {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (env_ != GL_MODULATE) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env_);
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_));
    if (unit_ != GL_TEXTURE0) glActiveTexture(static_cast<GLenum>(unit_));
}

VskLabelGroup::VskLabelGroup(NyxScene* scene) : NyxGroup(scene) {
    name_ = "Aircraft labels";
    // Over everything, translucent, as the plates and the direct draw are.
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disable(GL_TEXTURE_2D);
    state_->disable(GL_CULL_FACE);
    state_->disable(GL_DEPTH_TEST);
    state_->enable(GL_BLEND);
    // Plain alpha blending for labels that draw directly; collected plates get their premultiplied
    // blend from VskPlateDrawScope.
    state_->addAttribute(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
}

void VskLabelGroup::accept(NyxNodeVisitor& visitor) {
    // The frame's draw only: a shadow pass is one too, but writes depths.
    bool collect = together_ && !children_.empty() && dynamic_cast<NyxRenderVisitor*>(&visitor) != nullptr &&
                   dynamic_cast<NyxShadowMapVisitor*>(&visitor) == nullptr;
    if (collect) {
        // A list being compiled keeps what is drawn in it, not what the
        // group would draw after it.
        GLint list = 0;
        glGetIntegerv(GL_LIST_INDEX, &list);
        collect = list == 0;
    }
    if (!collect) {
        NyxGroup::accept(visitor);
        return;
    }
    // Puts the former collecting group back when the block is left, even by an exception, so a
    // group nested in another does not end the outer one's collecting.
    struct Collecting {
        VskLabelGroup* outer;
        explicit Collecting(VskLabelGroup* g) : outer(std::exchange(collecting_, g)) {}
        ~Collecting() { collecting_ = outer; }
    };
    plates_.clear();
    {
        // The block ends before drawPlates, so collecting is over by the time the plates are
        // drawn.
        Collecting const scope(this);
        NyxGroup::accept(visitor);
    }
    drawPlates();
}

void VskLabelGroup::drawPlates() {
    if (plates_.empty()) return;
    last_draws_ = 0;
    VskPlateDrawScope const scope;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // No viewport has a negative size, so the first plate sets the projection.
    float w = -1, h = -1;
    std::uint32_t texture = 0;
    bool open = false;
    for (VskPlateDraw const& p : plates_) {
        bool const projection = p.viewport_w != w || p.viewport_h != h;
        // Binding a texture or changing a matrix is not allowed inside glBegin, so the batch is
        // closed first. Plates are not sorted by page, which keeps their overlap: pages A, A, B, A
        // take three draws.
        if (projection || p.texture != texture || !open) {
            if (open) glEnd();
            if (projection) {
                w = p.viewport_w;
                h = p.viewport_h;
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                gluOrtho2D(0, w, 0, h);
                glMatrixMode(GL_MODELVIEW);
            }
            texture = p.texture;
            glBindTexture(GL_TEXTURE_2D, texture);
            glBegin(GL_QUADS);
            open = true;
            ++last_draws_;
        }
        p.emit();
    }
    // A batch is surely open here, as an empty list has returned at the top.
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    plates_.clear();
}
