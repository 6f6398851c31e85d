#pragma once
// A group that reorders its children back to front for a camera before it
// is traversed, so that transparent parts blend in the right order. It is
// stored as a plain group, in the order of its last sort.

#include <map>
#include <vector>

#include "NyxGroup.h"

class NyxDistSortedGroup : public NyxGroup {
public:
    struct SortNode {
        KbxRef<NyxNode> node;
        double dist2 = 0;
    };
    struct CacheItem {
        std::vector<SortNode> sorted;
        float eye[3] = {0, 0, 0};
        bool children_changed = false;
    };
    static bool dist_desc(SortNode const& a, SortNode const& b) { return a.dist2 > b.dist2; }

    explicit NyxDistSortedGroup(NyxScene* scene);

    void accept(NyxNodeVisitor& visitor) override;
    void addChild(NyxNode* node) override;
    bool deleteChild(NyxNode* node) override;

    // Puts the children farthest first as seen from the camera, with
    // modelview the group's model-view matrix.
    void sortChildren(NyxCamera const& camera, AmxTransform3f const& modelview);

    std::map<NyxCamera const*, CacheItem> const& getCache() const { return cache_; }

private:
    void markChanged();

    std::map<NyxCamera const*, CacheItem> cache_;
};
