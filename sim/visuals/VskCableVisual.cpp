/*
 * Keeps a cable's line and its end parachute in step with positions supplied from outside.
 * updateLine replaces the points and marks the bounds stale, and VskCableLine later draws them
 * under the modelview matrix it is given. updateEnd builds a rigid transform from the cable
 * direction and the down vector, and chooses which parachute model shows. The parachute stays
 * hidden until the first updateEnd that has a model and a usable direction.
 */
#include "VskCableVisual.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "NyxContext.h"
#include "NyxGroup.h"
#include "NyxState.h"
#include "NyxTransform.h"

VskCableLine::VskCableLine(NyxScene* scene) : NyxRenderNode(scene) {
    name_ = "Cable";
    state_ = new NyxState;
    state_->disable(GL_LIGHTING);
    state_->disableTexture(GL_TEXTURE_2D, 0);
}

void VskCableLine::recalcBSphere() {
    AmxPoint3f lo(0, 0, 0), hi(0, 0, 0);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        AmxPoint3f const& p = points_[i];
        // Seeding the box with the first point keeps the origin out of it; with no points the
        // sphere is a dot at the origin.
        if (i == 0) lo = hi = p;
        lo.x = std::fmin(lo.x, p.x), lo.y = std::fmin(lo.y, p.y), lo.z = std::fmin(lo.z, p.z);
        hi.x = std::fmax(hi.x, p.x), hi.y = std::fmax(hi.y, p.y), hi.z = std::fmax(hi.z, p.z);
    }
    bs_center_ = AmxPoint3f((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    float const dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    // Half the box diagonal encloses all the points, though not always tightly. Points (0,0,0) and
    // (3,4,0) give centre (1.5,2,0) and radius 2.5.
    bs_radius_ = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    bsphere_dirty_ = false;
}

void VskCableLine::redraw(NyxCamera const&, AmxTransform3f const& modelview) {
    if (points_.size() < 2) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(modelview.data());
    if (NyxContext* context = NyxContext::getCurrent())
        context->setColor(color_);
    else
        glColor4f(color_.r, color_.g, color_.b, color_.a);
    glLineWidth(width_);
    glBegin(GL_LINE_STRIP);
    for (AmxPoint3f const& p : points_) glVertex3f(p.x, p.y, p.z);
    glEnd();
    glLineWidth(1.0f);
    glPopMatrix();
}

VskCableVisual::VskCableVisual(NyxScene* scene)
    : group_(new NyxGroup(scene)), line_(new VskCableLine(scene)), parachute_(new NyxTransform(scene)) {
    group_->name_ = "Cable visual";
    parachute_->name_ = "Cable parachute";
    parachute_->hidden_ = true;
    group_->addChild(line_.get());
    group_->addChild(parachute_.get());
}

VskCableVisual::~VskCableVisual() {
    while (!group_->getParents().empty()) group_->getParents().front()->deleteChild(group_.get());
}

void VskCableVisual::setParachutes(NyxGroup* open, NyxGroup* closed) {
    open_ = open;
    closed_ = closed;
    if (open) parachute_->addChild(open);
    if (closed) parachute_->addChild(closed);
}

void VskCableVisual::updateLine(std::vector<AmxPoint3f> const& points, int count) {
    // A negative count empties the line, and one beyond the vector is cut to its size, so the
    // iterator range below stays valid.
    std::size_t const n = count < 0 ? 0 : std::min(static_cast<std::size_t>(count), points.size());
    line_->points_.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
    line_->invalidateBSphere();
}

void VskCableVisual::updateEnd(AmxPoint3d const& end, AmxVector3d const& to_winch, AmxVector3d const& down,
                               bool released) {
    if (!open_ && !closed_) return;
    // Model x toward the winch, z down across it, y to complete the frame.
    AmxVector3d x = to_winch;
    double const lx = x.length();
    // Without a direction to the winch the parachute keeps its previous pose and visibility.
    if (lx <= 0.0) return;
    x = x / lx;
    // Removing the part of down that lies along x leaves z square to the cable: x (1,0,0) and down
    // (0.6,0,0.8) give (0,0,0.8), then unit length.
    AmxVector3d z = down - x * down.dot(x);
    double const lz = z.length();
    z = lz > 1e-6 ? z / lz : AmxVector3d(0, 0, 0);
    if (lz <= 1e-6) {
        // Hanging straight down the cable: any axis across it.
        AmxVector3d const a = std::fabs(x.x) < 0.9 ? AmxVector3d(1, 0, 0) : AmxVector3d(0, 1, 0);
        // The chosen axis is never nearly parallel to x, so the remainder cannot have zero length.
        z = a - x * a.dot(x);
        z = z / z.length();
    }
    AmxVector3d const y = z.cross(x);
    AmxTransform3f m;
    m.setIdentity();
    // The columns are where the model's x, y and z axes end up in the parent's frame.
    AmxVector3d const cols[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        m(0, c) = static_cast<float>(cols[c].x);
        m(1, c) = static_cast<float>(cols[c].y);
        m(2, c) = static_cast<float>(cols[c].z);
    }
    m(0, 3) = static_cast<float>(end.x);
    m(1, 3) = static_cast<float>(end.y);
    m(2, 3) = static_cast<float>(end.z);
    m.flags_ = AmxTransform3f::ROTATION | AmxTransform3f::TRANSLATION;
    parachute_->setTransMatrix(m);
    parachute_->invalidateBSphere();
    parachute_->hidden_ = false;
    // Without the other model the one there is shows in both states.
    if (open_) open_->hidden_ = !released && closed_.get() != nullptr;
    if (closed_) closed_->hidden_ = released && open_.get() != nullptr;
}
