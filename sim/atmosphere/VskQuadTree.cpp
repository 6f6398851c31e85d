#include "VskQuadTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

VskQuadTree::VskQuadTree(double min_lat, double min_lon, double max_lat, double max_lon, short levels)
    : min_lat_(min_lat), min_lon_(min_lon), max_lat_(max_lat), max_lon_(max_lon), levels_(levels) {
    root_ = std::make_unique<VskQuadTile>(this);
}

// Every tile goes with the tree, also those that still hold items.
VskQuadTree::~VskQuadTree() = default;

VskQuadTile::VskQuadTile(VskQuadTree* tree)
    : min_lat_(tree->min_lat_),
      min_lon_(tree->min_lon_),
      max_lat_(tree->max_lat_),
      max_lon_(tree->max_lon_),
      tree_(tree) {}

VskQuadTile::VskQuadTile(VskQuadTile* parent, ChildDir dir)
    : dir_(dir), parent_(parent), tree_(parent->tree_), level_(static_cast<short>(parent->level_ + 1)) {
    double const lat_mid = parent->min_lat_ + (parent->max_lat_ - parent->min_lat_) * 0.5;
    double const lon_mid = parent->min_lon_ + (parent->max_lon_ - parent->min_lon_) * 0.5;
    if (dir & 2) {
        min_lat_ = lat_mid;
        max_lat_ = parent->max_lat_;
    } else {
        min_lat_ = parent->min_lat_;
        max_lat_ = lat_mid;
    }
    if (dir & 1) {
        min_lon_ = lon_mid;
        max_lon_ = parent->max_lon_;
    } else {
        min_lon_ = parent->min_lon_;
        max_lon_ = lon_mid;
    }
}

VskQuadTile::~VskQuadTile() = default;

bool VskQuadTile::isLeaf() const { return level_ >= tree_->levels(); }

VskQuadTile* VskQuadTile::getChild(ChildDir dir) {
    if (!children_[dir] && !isLeaf()) children_[dir].reset(new VskQuadTile(this, dir));
    return children_[dir].get();
}

void VskQuadTile::addItem(VskSpatialItem* item) {
    if (std::isnan(item->min_lat_) || std::isnan(item->min_lon_) || std::isnan(item->max_lat_) ||
        std::isnan(item->max_lon_))
        return;
    if (isLeaf()) {
        items_.push_back(item);
        return;
    }
    // Every inner tile an add passes through gets all four quarters.
    for (int d = 0; d < 4; ++d) {
        VskQuadTile* c = getChild(static_cast<ChildDir>(d));
        if (c->meets(*item)) c->addItem(item);
    }
}

void VskQuadTile::removeItem(VskSpatialItem* item) {
    if (isLeaf()) {
        // A root leaf is never dissolved; only its entry goes.
        auto it = std::find(items_.rbegin(), items_.rend(), item);
        if (it != items_.rend()) items_.erase(std::next(it).base());
        return;
    }
    removeWalk(item);
}

bool VskQuadTile::removeWalk(VskSpatialItem* item) {
    if (isLeaf()) {
        // The newest entry equal to the item goes first.
        auto it = std::find(items_.rbegin(), items_.rend(), item);
        if (it != items_.rend()) items_.erase(std::next(it).base());
        if (!items_.empty()) return false;
        std::fputs("Empty item list - Committing suicide!\n", stderr);
        return true;
    }
    // The walk finishes all four slots before any tile above is dissolved.
    bool lost_child = false;
    for (auto& c : children_) {
        if (c && c->meets(*item) && c->removeWalk(item)) {
            std::fputs("~VskQuadTile()\n", stderr);
            c.reset();
            lost_child = true;
        }
    }
    if (!lost_child || !parent_) return false;
    for (auto const& c : children_)
        if (c) return false;
    return true;
}

VskQuadTile const* VskQuadTile::findLeaf(double lat, double lon) const {
    VskQuadTile const* tile = this;
    while (!tile->isLeaf()) {
        VskQuadTile const* next = nullptr;
        for (auto const& c : tile->children_) {
            if (c && c->containsPoint(lat, lon)) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        tile = next;
    }
    return tile;
}

bool VskQuadTile::anyItemMeets(double min_lat, double min_lon, double max_lat, double max_lon) const {
    if (min_lat > max_lat_ || min_lon > max_lon_ || min_lat_ > max_lat || min_lon_ > max_lon) return false;
    for (VskSpatialItem const* item : items_)
        if (!(item->min_lat_ > max_lat || item->min_lon_ > max_lon || min_lat > item->max_lat_ ||
              min_lon > item->max_lon_))
            return true;
    for (auto const& c : children_)
        if (c && c->anyItemMeets(min_lat, min_lon, max_lat, max_lon)) return true;
    return false;
}

void VskQuadTile::findItems(double lat, double lon, int mask, std::vector<VskSpatialItem*>& out) const {
    forEachItem(lat, lon, mask, [&out](VskSpatialItem* item) { out.push_back(item); });
}

int VskQuadTile::countTiles() const {
    int n = 1;
    for (auto const& c : children_)
        if (c) n += c->countTiles();
    return n;
}
