/*
 * Sorts a group's children by distance from the eye and keeps the last result for each camera.
 * Adding or deleting a child flags the entries of all cameras sorted for so far, and the next sort
 * for a camera clears its flag.
 */
#include "NyxDistSortedGroup.h"

#include <algorithm>

#include "NyxNodeVisitor.h"

NyxDistSortedGroup::NyxDistSortedGroup(NyxScene* scene) : NyxGroup(scene) { name_ = "(Sorted Group)"; }

void NyxDistSortedGroup::accept(NyxNodeVisitor& visitor) { visitor.visitDistSortedGroup(*this); }

void NyxDistSortedGroup::markChanged() {
    for (auto& entry : cache_) entry.second.children_changed = true;
}

void NyxDistSortedGroup::addChild(NyxNode* node) {
    NyxGroup::addChild(node);
    markChanged();
}

bool NyxDistSortedGroup::deleteChild(NyxNode* node) {
    if (!NyxGroup::deleteChild(node)) return false;
    markChanged();
    return true;
}

void NyxDistSortedGroup::sortChildren(NyxCamera const& camera, AmxTransform3f const& modelview) {
    AmxTransform3f inverse = modelview;
    inverse.inverse();
    // The translation of the inverted model-view matrix is the eye in the group's own coordinates,
    // where the children's sphere centres lie too.
    float const ex = inverse.m_[12], ey = inverse.m_[13], ez = inverse.m_[14];
    CacheItem& item = cache_[&camera];
    item.sorted.clear();
    for (auto const& child : children_) {
        if (child->bsphere_dirty_) child->recalcBSphere();
        float const dx = child->bs_center_.x - ex, dy = child->bs_center_.y - ey, dz = child->bs_center_.z - ez;
        item.sorted.push_back(SortNode{child, dx * dx + dy * dy + dz * dz});
    }
    // Stable, so children at equal distance keep their order and do not swap from frame to frame.
    std::stable_sort(item.sorted.begin(), item.sorted.end(), dist_desc);
    item.eye[0] = ex, item.eye[1] = ey, item.eye[2] = ez;
    item.children_changed = false;
    // item.sorted holds a reference to each child, so none is freed while the slots are
    // overwritten.
    for (size_t i = 0; i < item.sorted.size(); ++i) children_[i] = item.sorted[i].node;
}
