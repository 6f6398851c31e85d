/*
 * Draws a force as four lines from one point, scaled from newtons to metres. update and setVector
 * store the point and force and mark the bounds stale; recalcBSphere and redraw then both apply
 * scale_, so bounds and picture agree.
 */
#include "VskForceVisual.h"

#include <GL/gl.h>

#include "NyxContext.h"
#include "NyxGroup.h"

namespace {

void setColour(float r, float g, float b) {
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(NyxColor4f(r, g, b, 1));
    else
        glColor4f(r, g, b, 1);
}

}  // namespace

VskForceVisual::VskForceVisual(NyxScene* scene) : NyxRenderNode(scene) {
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disable(GL_DEPTH_TEST);
    state_->disable(GL_CULL_FACE);
    state_->disable(GL_FOG);
    state_->disableTexture(GL_TEXTURE_2D, 0);
}

void VskForceVisual::update(AmxPoint3d const& point, AmxVector3d const& force, double, double, double, double,
                            double, double, double) {
    if (hidden_) return;
    setVector(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z),
              static_cast<float>(force.x), static_cast<float>(force.y), static_cast<float>(force.z));
}

void VskForceVisual::setVector(float x, float y, float z, float fx, float fy, float fz) {
    position_ = AmxPoint3f(x, y, z);
    force_ = AmxVector3f(fx, fy, fz);
    invalidateBSphere();
}

void VskForceVisual::recalcBSphere() {
    bs_center_ = position_;
    bool const parent_hidden = !parents_.empty() && parents_.front()->hidden_;
    // 2500 N at the default scale gives a radius of 2.5 m. The component lines are no longer than
    // the force itself, so they fit in the same sphere.
    bs_radius_ = parent_hidden ? 0.0f : force_.length() * scale_;
    bsphere_dirty_ = false;
}

void VskForceVisual::redraw(NyxCamera const&, AmxTransform3f const&) {
    AmxPoint3f const p = position_;
    AmxVector3f const f(force_.x * scale_, force_.y * scale_, force_.z * scale_);
    // Order matters because there is no depth test: later lines cover earlier ones. A force purely
    // along z shows blue, as its white line lies exactly beneath.
    struct Line {
        float r, g, b;
        AmxVector3f d;
    } const lines[] = {{1, 1, 1, f},
                       {1, 0, 0, AmxVector3f(f.x, 0, 0)},
                       {0, 1, 0, AmxVector3f(0, f.y, 0)},
                       {0, 0, 1, AmxVector3f(0, 0, f.z)}};
    glBegin(GL_LINES);
    for (Line const& l : lines) {
        setColour(l.r, l.g, l.b);
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(p.x + l.d.x, p.y + l.d.y, p.z + l.d.z);
    }
    glEnd();
}
