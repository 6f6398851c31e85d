#include "NyxRenderVisitor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "NyxBillboard.h"
#include "NyxContext.h"
#include "NyxDistSortedGroup.h"
#include "NyxImpostor.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLightSource.h"
#include "NyxLinearControl.h"
#include "NyxQuaternionAnim.h"
#include "NyxScene.h"
#include "NyxTextLabel.h"
#include "NyxTranslateAnim.h"
#include "NyxVertexArrayGroup.h"

NyxRenderVisitor::NyxRenderVisitor(NyxCamera const* camera) : camera_(camera) {
    if (camera) matrix_ = camera->view_matrix_;
}

int NyxRenderVisitor::sphereVisibility(NyxNode& node, AmxTransform3f const& modelview, NyxCamera const& camera) {
    if (node.bsphere_dirty_) node.recalcBSphere();
    float const* m = modelview.m_;
    float const cx = node.bs_center_.x, cy = node.bs_center_.y, cz = node.bs_center_.z;
    float const inv_w = 1.0f / (m[3] * cx + m[7] * cy + m[11] * cz + m[15]);
    float const x = static_cast<float>(double(m[0] * cx + m[4] * cy + m[8] * cz + m[12]) * inv_w);
    float const y = static_cast<float>(double(m[1] * cx + m[5] * cy + m[9] * cz + m[13]) * inv_w);
    float const z = static_cast<float>(double(m[2] * cx + m[6] * cy + m[10] * cz + m[14]) * inv_w);
    // The radius grows with the largest axis scale.
    float scale2 = 0;
    for (int c = 0; c < 12; c += 4) scale2 = std::max(scale2, m[c] * m[c] + m[c + 1] * m[c + 1] + m[c + 2] * m[c + 2]);
    return camera.frustumTest(x, y, z, std::sqrt(scale2) * node.bs_radius_);
}

float NyxRenderVisitor::lodPixelSize(AmxTransform3f const& modelview, NyxCamera const& camera) {
    double const x = modelview.m_[12], y = modelview.m_[13], z = modelview.m_[14];
    return static_cast<float>(std::sqrt(x * x + y * y + z * z) * camera.lod_scale_ *
                              (2.0 * camera.getTop() / camera.getNear()) / camera.viewport_[3]);
}

AmxTransform3f NyxRenderVisitor::billboardRotation(AmxTransform3f const& modelview, bool screen_aligned) {
    float const* m = modelview.m_;
    float b[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (screen_aligned) {
        // Rows of the rotation as columns: its inverse, the screen's axes.
        AmxVector3f const x(m[0], m[4], m[8]), y(m[1], m[5], m[9]);
        AmxVector3f const z = x.cross(y);
        float const cols[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) b[c * 4 + r] = cols[c][r];
    } else {
        // The eye in the billboard's frame; turn about z so that local x
        // points horizontally away from it.
        AmxVector3f n(-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]), -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
                      -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]));
        n.normalize();
        AmxVector3f const up(0, 0, 1);
        AmxVector3f s = n.cross(up);
        s.normalize();
        AmxVector3f const w = s.cross(up);
        b[0] = w.x, b[1] = w.y, b[2] = w.z;
        b[4] = s.x, b[5] = s.y, b[6] = s.z;
        b[10] = 1;
    }
    return AmxTransform3f(b);
}

int NyxRenderVisitor::isVisible(NyxNode const& node, NyxCamera const& camera) {
    if (node.hidden_) return NyxCamera::OUTSIDE;
    int const frame = node.scene_->frame_;
    int result = NyxCamera::OUTSIDE;
    // Before the first frame (-1) every node's empty entry would match.
    bool const cache = use_vis_cache_ && frame >= 0;
    if (cache && node.getCachedVisibility(frame, result)) return result;
    // The sphere and the cache are kept on the node.
    auto& n = const_cast<NyxNode&>(node);
    if (!cull_stack_.empty() && cull_stack_.back() == NyxCamera::INSIDE) result = NyxCamera::INSIDE;
    else result = sphereVisibility(n, matrix_, camera);
    if (cache) n.setCachedVisibility(frame, result);
    return result;
}

void NyxRenderVisitor::applyState(NyxNode& node) {
    NyxContext* context = NyxContext::getCurrent();
    if (!node.state_ || !context) return;
    if (node.push_state_) context->pushState();
    context->apply(*node.state_);
}

void NyxRenderVisitor::restoreState(NyxNode& node) {
    NyxContext* context = NyxContext::getCurrent();
    if (node.state_ && node.push_state_ && context) context->popState();
}

bool NyxRenderVisitor::enter(NyxNode& node, int& visibility) {
    if (!node.traverse(*camera_, matrix_)) return false;
    visibility = isVisible(node, *camera_);
    return visibility != NyxCamera::OUTSIDE;
}

void NyxRenderVisitor::enterVisible(NyxNode& node, int entry) {
    applyState(node);
    cull_stack_.push_back(entry);
}

void NyxRenderVisitor::leave(NyxNode& node) {
    cull_stack_.pop_back();
    restoreState(node);
}

void NyxRenderVisitor::pushMatrix(AmxTransform3f const& m) {
    matrix_stack_.push_back(matrix_);
    matrix_ = matrix_ * m;
    glLoadMatrixf(matrix_.m_);
}

void NyxRenderVisitor::popMatrix() {
    matrix_ = matrix_stack_.back();
    matrix_stack_.pop_back();
    glLoadMatrixf(matrix_.m_);
}

void NyxRenderVisitor::visitNode(NyxNode& node) { node.traverse(*camera_, matrix_); }

void NyxRenderVisitor::visitGroup(NyxGroup& group) {
    int v;
    if (!enter(group, v)) return;
    if (group.use_display_list_) {
        // The list records the whole subtree, whatever this camera sees of it.
        enterVisible(group, NyxCamera::INSIDE);
        ++list_depth_;
        group.callDisplayList(*this);
        --list_depth_;
    } else {
        enterVisible(group, v);
        group.traverseChildren(*this);
    }
    leave(group);
}

void NyxRenderVisitor::visitImpostor(NyxImpostor& impostor) {
    if (!impostor.traverse(*camera_, matrix_)) return;
    int const v = isVisible(impostor, *camera_);
    if (v == NyxCamera::OUTSIDE) return;
    if (impostor.bsphere_dirty_) impostor.recalcBSphere();
    // The eye in the node's own frame, where its sphere is: in eye space a
    // scaled transform would stretch the distance but not the radius.
    AmxTransform3f eye = matrix_;
    eye.inverse();
    AmxPoint3f const& c = impostor.bs_center_;
    double const ex = double(eye.m_[12]) - c.x, ey = double(eye.m_[13]) - c.y, ez = double(eye.m_[14]) - c.z;
    double const d = std::sqrt(ex * ex + ey * ey + ez * ez), r = impostor.bs_radius_;
    if (impostor.draw_mode_ == 1 || (r > d && impostor.inside_rule_ == 1)) {
        enterVisible(impostor, v);
        impostor.traverseChildren(*this);
        leave(impostor);
        return;
    }
    // The fade over the last radius before the far plane, in node units
    // as well: the far distance shrinks by the largest axis scale, as the
    // frustum test grows the radius by it.
    float const* m = matrix_.m_;
    double scale2 = 0;
    for (int k = 0; k < 12; k += 4)
        scale2 = std::max(scale2, double(m[k]) * m[k] + double(m[k + 1]) * m[k + 1] + double(m[k + 2]) * m[k + 2]);
    double const scale = std::sqrt(scale2);
    double const far = scale > 0 ? camera_->getFar() / scale : 0;
    float const f = r > 0 ? static_cast<float>((far - d) / r) : 0;
    if (f < 0) return;
    float const a = std::min(f, 1.0f);
    impostor.color_->color_ = NyxColor4f(a, a, a, a);
    // The picture carries its own render state; the node's state shaped the
    // children as they were rendered into it, not the square.
    if (!impostor.isValid(*camera_, matrix_, eye)) impostor.updateImpostor(*camera_, matrix_, eye);
    impostor.drawImpostor(*camera_);
}

void NyxRenderVisitor::visitDistSortedGroup(NyxDistSortedGroup& group) {
    int v;
    if (!enter(group, v)) return;
    enterVisible(group, v);
    group.sortChildren(*camera_, matrix_);
    group.traverseChildren(*this);
    leave(group);
}

void NyxRenderVisitor::visitTransform(NyxTransform& transform) {
    int v;
    if (!enter(transform, v)) return;
    enterVisible(transform, transform.skip_child_culling_ ? NyxCamera::INSIDE : v);
    pushMatrix(transform.getTransMatrix());
    transform.traverseChildren(*this);
    popMatrix();
    leave(transform);
}

void NyxRenderVisitor::visitLinearControl(NyxLinearControl& node) { visitTransform(node); }
void NyxRenderVisitor::visitQuaternionAnim(NyxQuaternionAnim& node) { visitTransform(node); }
void NyxRenderVisitor::visitTranslateAnim(NyxTranslateAnim& node) { visitTransform(node); }

void NyxRenderVisitor::visitLODGroup(NyxLODGroup& group) {
    int v;
    if (!enter(group, v)) return;
    enterVisible(group, v);
    float const p = lodPixelSize(matrix_, *camera_);
    if (group.bsphere_dirty_) group.recalcBSphere();
    if (!(p > 2 * group.bs_radius_)) {
        if (NyxNode* child = group.selectChild(p)) child->accept(*this);
    }
    leave(group);
}

void NyxRenderVisitor::visitBillboard(NyxBillboard& billboard) {
    int v;
    if (!enter(billboard, v)) return;
    enterVisible(billboard, v);
    pushMatrix(billboardRotation(matrix_, billboard.screen_aligned_));
    billboard.traverseChildren(*this);
    popMatrix();
    leave(billboard);
}

void NyxRenderVisitor::visitVertexArrayGroup(NyxVertexArrayGroup& group) {
    int v;
    if (!enter(group, v)) return;
    enterVisible(group, v);
    NyxContext* context = NyxContext::getCurrent();
    if (context) {
        context->pushVertexState();
        context->applyNormalArray(group.normal_array_);
        context->applyColorArray(group.color_array_);
        context->applyTexCoordArrays(group.texcoord_arrays_);
        context->applyVertexArray(group.vertex_array_);
    }
    group.traverseChildren(*this);
    if (context) context->popVertexState();
    leave(group);
}

void NyxRenderVisitor::visitRenderNode(NyxRenderNode& node) {
    int v;
    if (!enter(node, v)) return;
    NyxContext* context = NyxContext::getCurrent();
    // A node met while a list compiles goes into the list: queued, it would
    // be drawn in this frame only, as later frames just call the list.
    if (node.render_last_ && context && list_depth_ == 0) {
        RenderBinItem& item = blend_bin_.emplace_back();
        item.node = &node;
        item.matrix = matrix_;
        item.context = context;
        item.state = context->getRecord();
        item.vertex_array = context->vertexArray();
        item.normal_array = context->normalArray();
        item.color_array = context->colorArray();
        item.texcoord_arrays = context->texCoordArrays();
        return;
    }
    applyState(node);
    node.redraw(*camera_, matrix_);
    restoreState(node);
}

void NyxRenderVisitor::visitIndexRender(NyxIndexRender& node) { visitRenderNode(node); }

void NyxRenderVisitor::visitTextLabel(NyxTextLabel& label) {
    if (!label.traverse(*camera_, matrix_)) return;
    if (!label.isWithinDistance(matrix_)) return;
    visitRenderNode(label);
}

void NyxRenderVisitor::visitLightSource(NyxLightSource& light) {
    if (!light.traverse(*camera_, matrix_)) return;
    if (NyxContext* context = NyxContext::getCurrent()) light.place(matrix_, *context);
}

void NyxRenderVisitor::processRenderBins() {
    for (RenderBinItem& item : blend_bin_) item.render(*camera_);
    blend_bin_.clear();
}

void NyxRenderVisitor::RenderBinItem::render(NyxCamera const& camera) {
    context->makeCurrent();
    context->pushState();
    context->apply(state);
    context->applyVertexArray(vertex_array);
    context->applyNormalArray(normal_array);
    context->applyColorArray(color_array);
    context->applyTexCoordArrays(texcoord_arrays);
    glPushMatrix();
    glLoadMatrixf(matrix.m_);
    if (node->push_state_) context->pushState();
    if (node->state_) context->apply(*node->state_);
    node->redraw(camera, matrix);
    if (node->push_state_) context->popState();
    glPopMatrix();
    context->popState();
}
