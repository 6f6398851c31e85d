#pragma once
// One tile of the weather quad tree. Inner tiles hold up to four quarters;
// only tiles at the tree's leaf depth hold items. A parent owns its children;
// a leaf whose list a removal empties is dissolved, and so is an inner tile
// whose last quarter went that way. Tiles created on the way of an add that
// never received an item stay (and keep their ancestors).

#include <memory>
#include <vector>

#include "VskSpatialItem.h"

class VskQuadTree;

class VskQuadTile {
public:
    // Bit 2 selects the northern half of the parent, bit 1 the eastern half.
    enum ChildDir { SOUTH_WEST = 0, SOUTH_EAST = 1, NORTH_WEST = 2, NORTH_EAST = 3 };

    // The root: the tree's whole area, level 0.
    explicit VskQuadTile(VskQuadTree* tree);
    // A quarter of parent; enters itself in the parent's slot.
    VskQuadTile(VskQuadTile* parent, ChildDir dir);
    ~VskQuadTile();
    VskQuadTile(VskQuadTile const&) = delete;
    VskQuadTile& operator=(VskQuadTile const&) = delete;

    // The quarter in that direction, created first when missing and this tile
    // is above the leaf depth; at the leaf depth always null.
    VskQuadTile* getChild(ChildDir dir);
    // The quarter if it exists; never creates.
    VskQuadTile* child(ChildDir dir) const { return children_[dir].get(); }

    // Files the item in every leaf below whose box meets the item's box.
    // Items with a NaN box are not filed.
    void addItem(VskSpatialItem* item);
    // Removes the item from every leaf below that holds it; dissolves tiles
    // that become empty (never this one when it is the root).
    void removeItem(VskSpatialItem* item);
    // Appends the items at the point whose type shares a bit with mask, each
    // once, most recently filed first. The list is not cleared.
    void findItems(double lat, double lon, int mask, std::vector<VskSpatialItem*>& out) const;

    // Calls f(item) for each item findItems would append, without a list.
    template <class F>
    void forEachItem(double lat, double lon, int mask, F&& f) const {
        VskQuadTile const* leaf = findLeaf(lat, lon);
        if (!leaf) return;
        for (auto it = leaf->items_.rbegin(); it != leaf->items_.rend(); ++it) {
            VskSpatialItem* item = *it;
            if (item->isOfType(mask) && item->contains(lat, lon)) f(item);
        }
    }

    // True when an item filed here or below has a box that meets the box
    // given by its bounds (degrees): a lookup anywhere inside may find it.
    bool anyItemMeets(double min_lat, double min_lon, double max_lat, double max_lon) const;

    // Box test of a point on closed bounds.
    bool containsPoint(double lat, double lon) const {
        return lat >= min_lat_ && lat <= max_lat_ && lon >= min_lon_ && lon <= max_lon_;
    }
    // True unless the boxes are apart.
    bool meets(VskSpatialItem const& item) const {
        return !(item.min_lat_ > max_lat_ || item.min_lon_ > max_lon_ || min_lat_ > item.max_lat_ ||
                 min_lon_ > item.max_lon_);
    }
    bool isLeaf() const;

    // This tile and every tile below it.
    int countTiles() const;

    // Items filed here, oldest first (the lookup walks them newest first).
    std::vector<VskSpatialItem*> const& items() const { return items_; }

    int dir_ = -1;  // quarter of the parent; -1 for the root
    double min_lat_;
    double min_lon_;
    double max_lat_;
    double max_lon_;
    VskQuadTile* parent_ = nullptr;
    VskQuadTree* tree_;
    short level_ = 0;

private:
    VskQuadTile const* findLeaf(double lat, double lon) const;
    // Removal walk; true when this tile is to be dissolved by its parent.
    bool removeWalk(VskSpatialItem* item);

    std::unique_ptr<VskQuadTile> children_[4];
    std::vector<VskSpatialItem*> items_;
};
