#pragma once
// Loads a TIN tile's record head and its levels up to a level on the reader
// thread; the main thread then computes the new vertices (apply).

#include "requests/TzxPlacedRequest.h"

class TzxTinTile;

class TzxTileDataRequest : public TzxPlacedRequest {
public:
    // level -1: only the record head.
    TzxTileDataRequest(TzxTinTile* tile, int level);

    // Through the terrain reader; failed, with nothing counted, when the
    // record cannot be read. level_ becomes the level really loaded when the
    // record has fewer levels.
    void process(TzxDataReader* reader) override;
    // Main thread: counts the bytes read into the terrains' memory and
    // computes the vertices of the levels read. Nothing for a failed request.
    void apply();

    TzxTinTile* tile_;  // not counted: the tile stays while its load is outstanding
    int level_;
    int bytes_ = 0;
};
