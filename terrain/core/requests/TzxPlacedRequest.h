#pragma once
// A reader request for one tile, served by the tile's distance from the
// camera. The place is taken when the request is made, on the main thread,
// so the reader thread never reads the tile for it.

#include "TzxDataRequest.h"

class TzxTile;

class TzxPlacedRequest : public TzxDataRequest {
public:
    TzxPlacedRequest(int type, TzxTile* tile);

    // From the tile's sphere: centre at its mean height over the middle of
    // its corners, less its radius; 0 inside.
    double distance(AmxPoint3d const& pos) const override;

protected:
    AmxPoint3d centre_;  // earth-centred, m
    double radius_;
};
