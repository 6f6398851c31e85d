#pragma once
// Ground heights under the trees of one level of a tree tile, measured on
// the reader thread in the TIN tile's triangles and stored into the trees on
// the main thread. The TIN tile counts its outstanding requests: it is not
// freed, and stays in forest state 3, until the last one is back.

#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "TzxDataRequest.h"

class TzxTinTile;
class TzxTreeTile;

class TzxTreeElevRequest : public TzxDataRequest {
public:
    TzxTreeElevRequest(TzxTinTile* tile, TzxTreeTile* tree_tile, int level);
    ~TzxTreeElevRequest() override;

    // From the tree tile's centre, nothing taken off.
    double distance(AmxPoint3d const& pos) const override;
    // z of each point: the ground height where a triangle holds it; left
    // as it was elsewhere.
    void process(TzxDataReader* reader) override;
    // Main thread, once for every request made (done, failed or dropped):
    // heights into the level's trees when the counts agree, the level placed
    // again, and the tile's count taken back.
    void finish() override;

    TzxTinTile* tile_;  // not counted: the tile's request count keeps it
    KbxRef<TzxTreeTile> tree_tile_;
    int level_;
    std::vector<AmxPoint3d> points_;  // x longitude, y latitude (degrees), z height (m)

private:
    AmxPoint3d centre_;
    bool finished_ = false;
};
