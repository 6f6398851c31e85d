/*
 * Walks the scene ahead of drawing, carrying the node-to-eye matrix and the visibility of the open
 * groups down the tree. Each group, transform, cloud or terrain passes through enter, which can
 * cut off the branch. Visible terrains are refined on the spot, while clouds are only queued in
 * due_ with a copy of their matrix. When the outermost group closes, the queue is sorted and
 * rendered within the limits.
 */
#include "VskPreRenderVisitor.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "NyxContext.h"
#include "NyxDistSortedGroup.h"
#include "NyxImpostor.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrain.h"
#include "VskCloud.h"

// Without a camera enter refuses every node, so the walk does nothing.
VskPreRenderVisitor::VskPreRenderVisitor(NyxCamera const* camera, int impostor_limit)
    : camera_(camera), impostor_limit_(impostor_limit) {
    if (camera) matrix_ = camera->view_matrix_;
}

int VskPreRenderVisitor::isVisible(NyxNode const& node, NyxCamera const& camera) {
    if (node.hidden_) return NyxCamera::OUTSIDE;
    int const frame = node.scene_ ? node.scene_->frame_ : -1;
    // Before the first frame (-1) every node's empty entry would match.
    bool const cache = frame >= 0;
    int result = NyxCamera::OUTSIDE;
    // Reached by several paths: the answer is the matrix's.
    std::uint64_t const key = cache && (shared_ > 0 || node.getParents().size() > 1) ? NyxNode::matrixKey(matrix_) : 0;
    if (cache && node.getCachedVisibility(frame, key, result)) return result;
    auto& n = const_cast<NyxNode&>(node);
    // The stack's top is the parent's answer; it is empty for the node the walk starts at, which
    // is therefore tested.
    if (!visibility_stack_.empty() && visibility_stack_.back() == NyxCamera::INSIDE) result = NyxCamera::INSIDE;
    else {
        result = NyxRenderVisitor::sphereVisibility(n, matrix_, camera);
        ++spheres_tested_;
    }
    if (cache) n.setCachedVisibility(frame, key, result);
    return result;
}

// The matrix must still be the parent's here: visitTransform multiplies its own in only
// afterwards. The hook runs before the visibility test, so it is called for nodes outside the view
// too.
bool VskPreRenderVisitor::enter(NyxNode& node, int& visibility) {
    if (!camera_ || !node.traverse(*camera_, matrix_)) return false;
    visibility = isVisible(node, *camera_);
    return visibility != NyxCamera::OUTSIDE;
}

void VskPreRenderVisitor::visitChildren(NyxGroup& group, int visibility) {
    bool const shared = group.getParents().size() > 1;
    visibility_stack_.push_back(visibility);
    shared_ += shared;
    ++depth_;
    group.traverseChildren(*this);
    --depth_;
    shared_ -= shared;
    visibility_stack_.pop_back();
    // Depth is back at zero only when the outermost group closes, so clouds from all branches
    // compete in one sorted queue.
    if (depth_ == 0) renewImpostors();
}

void VskPreRenderVisitor::renewImpostors() {
    // What shows worst first: a cloud not drawn at all, then one whose old
    // picture has been shown longest, then the nearest.
    std::sort(due_.begin(), due_.end(), [](Due const& a, Due const& b) {
        if (a.missing != b.missing) return a.missing;
        if (a.waited != b.waited) return a.waited > b.waited;
        return a.distance < b.distance;
    });
    for (Due const& d : due_) {
        // With a limit of 65536 texels, four 128 x 128 pictures of 16384 fit and a fifth waits. A
        // single 512 x 512 picture exceeds it but is still rendered if it comes first. An
        // impostor_limit_ of 0 renders none, not even the first. The counters are not reset here,
        // so the limits span the visitor's life.
        long const texels = long(d.size) * d.size;
        bool const first = impostor_updates_ == 0;
        bool const over = (impostor_limit_ >= 0 && impostor_updates_ >= impostor_limit_) ||
                          (impostor_texels_ >= 0 && impostor_texels_renewed_ + texels > impostor_texels_);
        if (over && !(first && impostor_limit_ != 0)) {
            // The count lives in the cloud's entry for this camera, and a later pass reads it back
            // to move the cloud forward in the queue. The loop goes on because a smaller picture
            // may still fit.
            ++d.cloud->item(*camera_).waited;
            ++impostors_waiting_;
            continue;
        }
        // Inverted in a copy, as updateImpostor takes both directions: cloud to eye and eye to
        // cloud.
        AmxTransform3f eye = d.matrix;
        eye.inverse();
        d.cloud->updateImpostor(*camera_, d.matrix, eye);
        ++impostor_updates_;
        impostor_texels_renewed_ += texels;
    }
    due_.clear();
}

void VskPreRenderVisitor::visitNode(NyxNode& node) {
    if (camera_) node.traverse(*camera_, matrix_);
}

void VskPreRenderVisitor::visitGroup(NyxGroup& group) {
    int v;
    if (enter(group, v)) visitChildren(group, v);
}

void VskPreRenderVisitor::visitDistSortedGroup(NyxDistSortedGroup& group) { visitGroup(group); }

void VskPreRenderVisitor::visitImpostor(NyxImpostor& impostor) { visitGroup(impostor); }

void VskPreRenderVisitor::visitTransform(NyxTransform& transform) {
    int v;
    if (!enter(transform, v)) return;
    matrix_stack_.push_back(matrix_);
    matrix_ = matrix_ * transform.getTransMatrix();
    // Passing INSIDE makes the children skip their sphere tests, whatever the transform's own
    // result was.
    visitChildren(transform, transform.skip_child_culling_ ? NyxCamera::INSIDE : v);
    matrix_ = matrix_stack_.back();
    matrix_stack_.pop_back();
}

void VskPreRenderVisitor::visitRenderNode(NyxRenderNode& node) {
    // Most render nodes are neither: both classes are final, so their exact
    // type decides, cheaper than a failed cast through the hierarchy.
    std::type_info const& type = typeid(node);
    auto* cloud = type == typeid(VskCloud) ? static_cast<VskCloud*>(&node) : nullptr;
    auto* terrain = type == typeid(TzxTerrain) ? static_cast<TzxTerrain*>(&node) : nullptr;
    if (!cloud && !terrain) return;
    int v;
    if (!enter(node, v)) return;
    if (cloud) {
        // Zero means no picture is due; otherwise this is its side in pixels.
        if (int const size = cloud->impostorNeed(*camera_, matrix_)) {
            VskCloud::CacheItem const& it = cloud->item(*camera_);
            bool const missing = !it.texture || it.texture->gl_name_ == 0;
            // The cloud's origin in eye coordinates.
            float const* m = matrix_.m_;
            // Negative when the eye is within the sphere, which sorts the cloud ahead of others
            // that are equal in the first two criteria.
            float const distance = std::sqrt(m[12] * m[12] + m[13] * m[13] + m[14] * m[14]) - cloud->bs_radius_;
            due_.push_back({cloud, matrix_, size, missing, it.waited, distance});
        }
        // A cloud visited directly, with no group open, has no closing group to start the
        // rendering.
        if (depth_ == 0) renewImpostors();
        return;
    }
    terrain->refine(*camera_, matrix_);
    if (update_shadows_) {
        NyxContext* context = NyxContext::getCurrent();
        // The push and pop bracket the shadow update so that its state changes do not carry over
        // into the rest of the walk.
        if (context) context->pushState();
        terrain->updateShadows(false);
        if (context) context->popState();
    }
}
