#pragma once
// Reads a TIN tile's forest maps into its tree tiles and builds their trees
// on the reader thread. The tile's forest state (1 while this is queued)
// keeps the main thread away from the tree tiles until apply().

#include "requests/TzxPlacedRequest.h"

class TzxTinTile;

class TzxTreeDataRequest : public TzxPlacedRequest {
public:
    explicit TzxTreeDataRequest(TzxTinTile* tile);

    void process(TzxDataReader* reader) override;
    // Main thread: the trees are built, the tile may draw them (state 2).
    void finish() override;

    TzxTinTile* tile_;  // not counted: the tile stays while its forest state is 1
};
