/*
 * Walks the node tree and tests each visible render node by drawing it alone in selection mode.
 * Three stacks follow the descent: culling results, matrices and the groups above the current
 * node. Each visit method pops what it pushed, so siblings start alike, and a failed enter leaves
 * nothing to undo. Node render states are not applied on the way.
 */
#include "NyxPickVisitor.h"

#include <GL/gl.h>

#include <algorithm>

#include "NyxBillboard.h"
#include "NyxContext.h"
#include "NyxDistSortedGroup.h"
#include "NyxImpostor.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLinearControl.h"
#include "NyxQuaternionAnim.h"
#include "NyxRenderVisitor.h"
#include "NyxTextLabel.h"
#include "NyxTranslateAnim.h"
#include "NyxVertexArrayGroup.h"

// Loads nothing into GL: its model-view matrix must already match for nodes drawn outside any
// transform or billboard.
NyxPickVisitor::NyxPickVisitor(NyxCamera const* camera) : camera_(camera) {
    if (camera) matrix_ = camera->view_matrix_;
}

int NyxPickVisitor::isVisible(NyxNode const& node, NyxCamera const& camera) {
    // Comes before the stack test, since a hidden node below a group that lies wholly inside must
    // still be skipped.
    if (node.hidden_) return NyxCamera::OUTSIDE;
    if (!vis_stack_.empty() && vis_stack_.back() == NyxCamera::INSIDE) return NyxCamera::INSIDE;
    // Only the sphere is brought up to date.
    return NyxRenderVisitor::sphereVisibility(const_cast<NyxNode&>(node), matrix_, camera);
}

// Each true result obliges the caller to pop vis_stack_ after the children.
bool NyxPickVisitor::enter(NyxNode& node) {
    int const v = isVisible(node, *camera_);
    if (v == NyxCamera::OUTSIDE) return false;
    vis_stack_.push_back(v);
    return true;
}

void NyxPickVisitor::pushMatrix(AmxTransform3f const& m) {
    matrix_stack_.push_back(matrix_);
    matrix_ = matrix_ * m;
    // Replaces GL's current matrix instead of using its stack, so nesting is not bound by GL's
    // stack depth. The matrix mode has to be model-view.
    glLoadMatrixf(matrix_.m_);
}

void NyxPickVisitor::popMatrix() {
    matrix_ = matrix_stack_.back();
    matrix_stack_.pop_back();
    glLoadMatrixf(matrix_.m_);
}

void NyxPickVisitor::visitImpostor(NyxImpostor& impostor) { visitGroup(impostor); }

void NyxPickVisitor::visitGroup(NyxGroup& group) {
    if (!enter(group)) return;
    path_.emplace_back(&group);
    group.traverseChildren(*this);
    path_.pop_back();
    vis_stack_.pop_back();
}

void NyxPickVisitor::visitDistSortedGroup(NyxDistSortedGroup& group) {
    if (!enter(group)) return;
    path_.emplace_back(&group);
    group.sortChildren(*camera_, matrix_);
    group.traverseChildren(*this);
    path_.pop_back();
    vis_stack_.pop_back();
}

void NyxPickVisitor::visitTransform(NyxTransform& transform) {
    // Comes before getTransMatrix, so a node that updates itself in traverse is picked with its
    // new matrix; false skips the subtree.
    if (!transform.traverse(*camera_, matrix_)) return;
    // Culled before pushMatrix, because the sphere lies in the frame the transform is placed in,
    // not in its children's.
    if (!enter(transform)) return;
    pushMatrix(transform.getTransMatrix());
    path_.emplace_back(&transform);
    transform.traverseChildren(*this);
    path_.pop_back();
    popMatrix();
    vis_stack_.pop_back();
}

void NyxPickVisitor::visitLinearControl(NyxLinearControl& node) { visitTransform(node); }
void NyxPickVisitor::visitQuaternionAnim(NyxQuaternionAnim& node) { visitTransform(node); }
void NyxPickVisitor::visitTranslateAnim(NyxTranslateAnim& node) { visitTransform(node); }

void NyxPickVisitor::visitLODGroup(NyxLODGroup& group) {
    if (!enter(group)) return;
    // At most one level is walked, chosen by the pixel size measure the drawing uses; with null
    // nothing below is tested.
    if (NyxNode* child = group.selectChild(NyxRenderVisitor::lodPixelSize(matrix_, *camera_))) child->accept(*this);
    vis_stack_.pop_back();
}

void NyxPickVisitor::visitBillboard(NyxBillboard& billboard) {
    if (!enter(billboard)) return;
    // As drawn, so that what is seen is what is hit.
    pushMatrix(NyxRenderVisitor::billboardRotation(matrix_, billboard.screen_aligned_));
    path_.emplace_back(&billboard);
    billboard.traverseChildren(*this);
    path_.pop_back();
    popMatrix();
    vis_stack_.pop_back();
}

void NyxPickVisitor::visitVertexArrayGroup(NyxVertexArrayGroup& group) {
    if (!enter(group)) return;
    NyxContext* context = NyxContext::getCurrent();
    if (context) {
        // Render nodes draw from the bound arrays, so these are bound before the descent, and the
        // pop gives later siblings the outer ones back.
        context->pushVertexState();
        context->applyVertexArray(group.vertex_array_);
        context->applyNormalArray(group.normal_array_);
        context->applyColorArray(group.color_array_);
        context->applyTexCoordArrays(group.texcoord_arrays_);
    }
    path_.emplace_back(&group);
    group.traverseChildren(*this);
    path_.pop_back();
    if (context) context->popVertexState();
    vis_stack_.pop_back();
}

void NyxPickVisitor::visitRenderNode(NyxRenderNode& node) {
    if (isVisible(node, *camera_) == NyxCamera::OUTSIDE) return;
    GLuint buffer[8] = {};
    // GL wants the buffer set before selection mode starts. A hit with one name fills four values:
    // name count, least depth, greatest depth, name. So eight are enough while redraw leaves the
    // names alone.
    glSelectBuffer(8, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    // glLoadName is an error on an empty name stack, hence the push. The name itself is not read
    // back, as one node is drawn at a time.
    glPushName(0);
    glLoadName(1);
    node.redraw(*camera_, matrix_);
    // Negative on an overflow: no hit either.
    if (glRenderMode(GL_RENDER) <= 0) return;
    // GL scales window depths from 0 to 1 up to 2^32 - 1, so this yields twice the depth:
    // 2147483648, halfway, becomes 1.0.
    constexpr float scale = 1.0f / 2147483648.0f;
    float const near = static_cast<float>(buffer[1]) * scale, far = static_cast<float>(buffer[2]) * scale;
    HitRecord& hit = hits_.emplace_back();
    hit.depth = std::min(near, far);
    hit.node = &node;
    // A copy, since path_ changes as the walk goes on; its references keep the groups alive with
    // the hit.
    hit.path = path_;
}

void NyxPickVisitor::visitTextLabel(NyxTextLabel& label) { visitRenderNode(label); }
void NyxPickVisitor::visitIndexRender(NyxIndexRender& node) { visitRenderNode(node); }
