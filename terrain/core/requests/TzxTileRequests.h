#pragma once
// Where tiles queue the loading of their data: the terrain's background
// reader serves these requests on its own thread and hands the finished ones
// back to the terrain, which applies them on the main thread.

class TzxTile;
class TzxTinTile;
class TzxTreeElevRequest;

class TzxTileRequests {
public:
    virtual ~TzxTileRequests();

    // TIN data of the tile up to level (-1: only the record head). When done,
    // the terrain computes the new vertices and sets the tile idle again.
    virtual void addRequest(TzxTinTile* tile, int level) = 0;
    // The texture of the tile (its file exists).
    virtual void addTexRequest(TzxTile* tile) = 0;
    // Drops the tile's queued texture request, if any.
    virtual void cancelTexRequest(TzxTile* tile) = 0;
    // The tile's forest maps read and its trees built (forest state 1 until
    // the terrain applies it). Without a forest reader: no trees (state 2).
    virtual void addTreeRequest(TzxTinTile* tile);
    // Ground heights under trees; the tile has counted it. Without a forest
    // reader the request comes back at once with nothing measured.
    virtual void addTreeElevRequest(TzxTreeElevRequest* request);
};
