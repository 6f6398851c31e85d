/*
 * Loads forest maps and builds their trees in one request, and supplies the fallbacks for request
 * queues that serve no trees.
 */
#include "requests/TzxTreeDataRequest.h"

#include "KbxThread.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTileRequests.h"
#include "requests/TzxTreeElevRequest.h"
#include "tiles/TzxTinTile.h"

TzxTreeDataRequest::TzxTreeDataRequest(TzxTinTile* tile) : TzxPlacedRequest(TREE, tile), tile_(tile) {}

void TzxTreeDataRequest::process(TzxDataReader* reader) {
    if (auto* terrain_reader = dynamic_cast<TzxTerrainReader*>(reader)) {
        terrain_reader->loadForestData(tile_);
        KbxThread::yield();
        terrain_reader->buildTrees(tile_);
    }
    status_ = DONE;
}

void TzxTreeDataRequest::finish() {
    // Any state other than 1 is left alone.
    if (tile_->forest_state_ == 1) tile_->forest_state_ = 2;
}

void TzxTileRequests::addTreeRequest(TzxTinTile* tile) { tile->forest_state_ = 2; }

void TzxTileRequests::addTreeElevRequest(TzxTreeElevRequest* request) {
    // Holds a reference during finish(), so a request nobody else owns is released on return.
    KbxRef<TzxTreeElevRequest> const keep(request);
    request->finish();
}
