/*
 * Walks a subtree and issues only the draws that fill a shadow map. Inner nodes pass through
 * enterShadow, which runs the traverse hook, tests visibility and pushes the result on
 * cull_stack_; each visit then descends and pops that entry. matrix_ follows the transforms on the
 * way down and serves the culling, the billboards and the label distance alike. Leaves are tested
 * and drawn at once. Node states are not applied, so what applyShadowState set beforehand holds
 * for the whole walk.
 */
#include "NyxShadowMapVisitor.h"

#include <GL/gl.h>

#include "NyxBillboard.h"
#include "NyxContext.h"
#include "NyxDistSortedGroup.h"
#include "NyxImpostor.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLightSource.h"
#include "NyxLinearControl.h"
#include "NyxTextLabel.h"
#include "NyxVertexArrayGroup.h"

NyxShadowMapVisitor::NyxShadowMapVisitor(NyxCamera const* camera) : NyxRenderVisitor(camera) { initShadowState(); }

NyxShadowMapVisitor::NyxShadowMapVisitor(NyxCamera const* camera, AmxTransform3f const& matrix)
    : NyxRenderVisitor(camera) {
    // Must lead into the eye space of camera, because isVisible tests the transformed centres
    // against that camera's frustum.
    matrix_ = matrix;
    initShadowState();
}

void NyxShadowMapVisitor::initShadowState() {
    use_vis_cache_ = false;
    shadow_state_.disable(GL_LIGHTING);
    shadow_state_.disable(GL_BLEND);
    shadow_state_.disableTexture(GL_TEXTURE_2D, 0);
    shadow_state_.setNewColor(NyxColor4f(1, 1, 1, 1));
}

void NyxShadowMapVisitor::applyShadowState() {
    // Without a current context nothing is applied.
    if (NyxContext* context = NyxContext::getCurrent()) context->apply(shadow_state_);
}

int NyxShadowMapVisitor::isVisible(NyxNode const& node, NyxCamera const& camera) {
    if (node.hidden_) return NyxCamera::OUTSIDE;
    // Under a parent wholly inside the frustum the sphere test is skipped. The hidden test comes
    // first, since a hidden child of such a parent must still be left out.
    if (!cull_stack_.empty() && cull_stack_.back() == NyxCamera::INSIDE) return NyxCamera::INSIDE;
    // The sphere is kept on the node.
    auto& n = const_cast<NyxNode&>(node);
    if (n.bsphere_dirty_) n.recalcBSphere();
    float const* m = matrix_.m_;
    float const cx = n.bs_center_.x, cy = n.bs_center_.y, cz = n.bs_center_.z;
    // The centre goes through matrix_ in column order, with the translation in elements 12 to 14:
    // centre (1, 0, 0) under a pure shift of 5 in x gives x = 6. For such affine matrices the
    // divisor is 1.
    float const inv_w = 1.0f / (m[3] * cx + m[7] * cy + m[11] * cz + m[15]);
    float const x = (m[0] * cx + m[4] * cy + m[8] * cz + m[12]) * inv_w;
    float const y = (m[1] * cx + m[5] * cy + m[9] * cz + m[13]) * inv_w;
    float const z = (m[2] * cx + m[6] * cy + m[10] * cz + m[14]) * inv_w;
    return camera.frustumTest(x, y, z, n.bs_radius_);
}

// When this returns true the caller owes exactly one pop of cull_stack_; when false nothing was
// pushed. The traverse hook runs before the culling, so it is also called for nodes outside the
// view.
bool NyxShadowMapVisitor::enterShadow(NyxNode& node) {
    if (!node.traverse(*camera_, matrix_)) return false;
    int const v = isVisible(node, *camera_);
    if (v == NyxCamera::OUTSIDE) return false;
    cull_stack_.push_back(v);
    return true;
}

void NyxShadowMapVisitor::visitChildren(NyxGroup& group) {
    if (!enterShadow(group)) return;
    group.traverseChildren(*this);
    cull_stack_.pop_back();
}

void NyxShadowMapVisitor::visitGroup(NyxGroup& group) { visitChildren(group); }

void NyxShadowMapVisitor::visitImpostor(NyxImpostor& impostor) { visitGroup(impostor); }

void NyxShadowMapVisitor::visitDistSortedGroup(NyxDistSortedGroup& group) { visitChildren(group); }

void NyxShadowMapVisitor::visitTransform(NyxTransform& transform) {
    // Tested before the node's own matrix is pushed, so its sphere is taken in the parent's
    // coordinates.
    if (!enterShadow(transform)) return;
    pushMatrix(transform.getTransMatrix());
    transform.traverseChildren(*this);
    popMatrix();
    cull_stack_.pop_back();
}

void NyxShadowMapVisitor::visitLinearControl(NyxLinearControl& node) { visitTransform(node); }

void NyxShadowMapVisitor::visitLODGroup(NyxLODGroup& group) {
    if (!enterShadow(group)) return;
    // A group without a level to offer draws nothing, but its cull entry is still popped.
    if (NyxNode* child = group.selectChild(0)) child->accept(*this);
    cull_stack_.pop_back();
}

void NyxShadowMapVisitor::visitBillboard(NyxBillboard& billboard) {
    if (!enterShadow(billboard)) return;
    // Whatever its own mode: facing the light camera is what casts.
    pushMatrix(billboardRotation(matrix_, true));
    billboard.traverseChildren(*this);
    popMatrix();
    cull_stack_.pop_back();
}

void NyxShadowMapVisitor::visitVertexArrayGroup(NyxVertexArrayGroup& group) {
    if (!enterShadow(group)) return;
    NyxContext* context = NyxContext::getCurrent();
    KbxRef<NyxVertexArray> kept;
    if (context) {
        // Holds a reference to the outer array, so that it can be put back for the siblings that
        // follow this group.
        kept = context->vertexArray();
        context->applyVertexArray(group.vertex_array_);
        // Depths need positions only.
        context->applyColorArray(nullptr);
        context->applyNormalArray(nullptr);
        context->applyTexCoordArrays({KbxRef<NyxTexCoordArray>()});
    }
    group.traverseChildren(*this);
    if (context) context->applyVertexArray(kept);
    cull_stack_.pop_back();
}

void NyxShadowMapVisitor::visitRenderNode(NyxRenderNode& node) {
    if (!node.traverse(*camera_, matrix_)) return;
    // A leaf has no children to inherit the answer, so nothing is pushed.
    if (isVisible(node, *camera_) == NyxCamera::OUTSIDE) return;
    node.redraw(*camera_, matrix_);
}

void NyxShadowMapVisitor::visitIndexRender(NyxIndexRender& node) { visitRenderNode(node); }

void NyxShadowMapVisitor::visitTextLabel(NyxTextLabel& label) {
    if (!label.traverse(*camera_, matrix_)) return;
    // With the light's camera, matrix_ leads to the light's eye: the distance limit counts from
    // the light, not from the viewer.
    if (!label.isWithinDistance(matrix_)) return;
    visitRenderNode(label);
}

void NyxShadowMapVisitor::visitLightSource(NyxLightSource&) {}
