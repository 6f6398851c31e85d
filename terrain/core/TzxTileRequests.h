#pragma once
// Where tiles queue the loading of their data: the terrain's background
// reader serves these requests on its own thread and hands the finished ones
// back to the terrain, which applies them on the main thread.

class TzxTile;
class TzxTinTile;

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
};
