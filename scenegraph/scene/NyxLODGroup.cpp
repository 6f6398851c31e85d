/*
 * Keeps a list of levels beside the group's children, one added with each addChild, and picks one
 * of them by distance. The list is kept in ascending order of range, which selectChild relies on,
 * so whatever changes a range sorts again afterwards.
 */
#include "NyxLODGroup.h"

#include <algorithm>

#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"

NyxLODGroup::NyxLODGroup(NyxScene* scene) : NyxGroup(scene) {
    type_ = Type();
    name_ = "(LODGroup)";
}

void NyxLODGroup::accept(NyxNodeVisitor& visitor) { visitor.visitLODGroup(*this); }

// Stable, so levels of equal range keep their order; a new child with range 0 lands behind the
// earlier zeros and before the positive ranges.
void NyxLODGroup::sortLevels() { std::stable_sort(levels_.begin(), levels_.end(), Level::less_mag); }

void NyxLODGroup::addChild(NyxNode* node) {
    NyxGroup::addChild(node);
    levels_.push_back(Level{node, 0});
    sortLevels();
}

bool NyxLODGroup::deleteChild(NyxNode* node) {
    // Held here so the level's node stays valid until its level is gone.
    KbxRef<NyxNode> const keep = node;
    if (!NyxGroup::deleteChild(node)) return false;
    auto const level =
        std::find_if(levels_.begin(), levels_.end(), [node](Level const& l) { return l.node.get() == node; });
    // A node removed from a nested group has no level here.
    if (level != levels_.end()) levels_.erase(level);
    return true;
}

NyxNode* NyxLODGroup::findNode(std::string const& name) {
    if (NyxNode* self = NyxNode::findNode(name)) return self;
    for (Level const& level : levels_)
        if (NyxNode* hit = level.node->findNode(name)) return hit;
    return nullptr;
}

NyxNode* NyxLODGroup::selectChild(double distance) const {
    int const n = static_cast<int>(levels_.size());
    // A forced level beyond the list is taken as none.
    if (forced_level_ >= 0 && forced_level_ < n) return levels_[forced_level_].node.get();
    if (n == 0) return nullptr;
    if (n == 1) return levels_[0].node.get();
    // Searches from the farthest level down. With ranges 0, 50 and 200, a distance of 120 fails
    // 200, passes 50 and selects level 1.
    if (distance >= levels_[n - 1].range) return levels_[n - 1].node.get();
    for (int i = n - 2; i >= 1; --i)
        if (distance >= levels_[i].range) return levels_[i].node.get();
    return levels_[0].node.get();
}

void NyxLODGroup::setTolerance(int level, double range) {
    if (level < 0 || level >= static_cast<int>(levels_.size())) return;
    levels_[level].range = range;
    // Sorting can move the level, so its index may name another one afterwards. With three zero
    // ranges, giving level 0 a range of 10 makes it level 2.
    sortLevels();
}

bool NyxLODGroup::save(NyxObjectIO& stream) const {
    NyxGroup::save(stream);
    // One pair per child written, as the reader counts them.
    for (Level const& level : levels_) {
        if (!isSaved(level.node.get())) continue;
        stream.write(level.range);
        // The id exists only once the child has been written, which is why the group's save runs
        // first.
        stream.write(static_cast<std::int32_t>(stream.findWritten(level.node.get())));
    }
    return true;
}

bool NyxLODGroup::load(NyxNativeIO& io) {
    if (!NyxGroup::load(io)) return false;
    NyxObjectIO& stream = io.stream();
    for (size_t i = 0; i < levels_.size(); ++i) {
        double range;
        std::int32_t id;
        if (!stream.read(range) || !stream.read(id)) return io.fail("level record cut short");
        NyxObject const* node = stream.findObject(id);
        // Pairs are matched by node and not by position. An id whose object is none of the levels
        // changes no range.
        for (size_t l = 0; l < levels_.size(); ++l) {
            if (levels_[l].node.get() != node) continue;
            levels_[l].range = range;
            break;
        }
    }
    // Sorting waits until all pairs are read, so the list does not shift under the loops.
    sortLevels();
    return true;
}
