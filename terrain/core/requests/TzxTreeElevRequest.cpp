/*
 * Measures ground heights for a copy of the tree positions in process(), then writes them into the
 * tree level in finish(). The points must match the level's trees in number and order, as they are
 * paired by index.
 */
#include "requests/TzxTreeElevRequest.h"

#include <algorithm>
#include <cmath>

#include "KbxLogger.h"
#include "TzxSearchTriangle.h"
#include "forest/TzxTreeTile.h"
#include "tiles/TzxTinTile.h"

TzxTreeElevRequest::TzxTreeElevRequest(TzxTinTile* tile, TzxTreeTile* tree_tile, int level)
    : TzxDataRequest(TREE_ELEV), tile_(tile), tree_tile_(tree_tile), level_(level), centre_(tree_tile->center()) {}

TzxTreeElevRequest::~TzxTreeElevRequest() = default;

double TzxTreeElevRequest::distance(AmxPoint3d const& pos) const { return (centre_ - pos).length(); }

void TzxTreeElevRequest::process(TzxDataReader*) {
    TzxSearchTriangle search(0.0f);
    for (AmxPoint3d& p : points_)
        if (tile_->findTriangle(p.y, p.x, search)) p.z = search.height_;
    status_ = DONE;
}

void TzxTreeElevRequest::finish() {
    // A second call must not lower the tile's request count again.
    if (finished_) return;
    finished_ = true;
    if (status_ == DONE && level_ >= 0 && level_ < static_cast<int>(tree_tile_->levels_.size())) {
        TzxTreeLevel& level = tree_tile_->levels_[level_];
        if (level.trees.size() != points_.size()) {
            // The level was built anew meanwhile.
            Kbx::logError() << "Tree elevation request: #trees = " << level.trees.size() << ", #pos = " << points_.size()
                            << Kbx::endl;
        } else {
            for (std::size_t i = 0; i < points_.size(); ++i)
                level.trees[i].elevation =
                    static_cast<std::int16_t>(std::clamp(std::trunc(points_[i].z), -32768.0, 32767.0));
            // No real position matches -999 degrees, so the level counts as not yet placed.
            level.last_lat = level.last_lon = -999.0;
        }
    }
    if (tile_->tree_elev_requests_ > 0) --tile_->tree_elev_requests_;
    // The tile's trees are idle again only when no other level still waits.
    if (tile_->tree_elev_requests_ == 0 && tile_->forest_state_ == 3) tile_->forest_state_ = 2;
}
