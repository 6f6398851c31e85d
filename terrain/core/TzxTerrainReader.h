#pragma once
// The background reader of one terrain: its TIN file set and the tiles'
// requests, served by a TzxDataReaderThread. The tiles queue their loads
// through the TzxTileRequests side; the reader thread carries them out
// through the loading operations here.

#include <string>

#include "KbxRef.h"
#include "NyxImage.h"
#include "TzxDataReader.h"
#include "TzxTexDataRequest.h"
#include "TzxTileRequests.h"
#include "TzxTinFile.h"

class TzxTerrain;

class TzxTerrainReader : public TzxDataReader, public TzxTileRequests {
public:
    explicit TzxTerrainReader(TzxTerrain* terrain);
    ~TzxTerrainReader() override;

    // Opens <base>.idx and <base>.tin for the terrain's grid. False when
    // either cannot be used; a missing file is named on standard error
    // ("couldn't find index file: " or "couldn't find TIN file: " and the path).
    bool openTinFile(std::string const& base);
    bool hasTinFile() const { return tin_.isOpen(); }

    using TzxDataReader::addRequest;
    void addRequest(TzxTinTile* tile, int level) override;
    void addTexRequest(TzxTile* tile) override;
    // Drops the tile's texture request wherever it is, also one being read.
    void cancelTexRequest(TzxTile* tile) override;
    // The tile's texture request taken out of the lists; empty when none.
    KbxRef<TzxTexDataRequest> takeTexRequest(TzxTile* tile);
    // Before a synchronous load of the tile: takes its data request out and
    // gives its level. One already read is applied first (vertices, memory).
    // The tile is left idle (2), or not asked (0) when it has no level yet.
    // False, with nothing changed, when the tile has no request outside the
    // reader's hands.
    bool deleteTileRequest(TzxTinTile* tile, int& level);

    // Reader side (a reader pass, or the main thread under lockReaderThread):
    // the bytes read up to level (at most the record's last), 0 for a
    // negative level, -1 when the record cannot be read.
    int loadTileData(TzxTinTile* tile, int level);
    // Any file NyxImageIO reads, gzip DDS included; empty when it cannot.
    static KbxRef<NyxImage> loadTextureData(std::string const& name);

    // Leaves the thread (after a pass under way), drops the requests and
    // closes the files: before the terrain lets its tiles go.
    void close();

    TzxTerrain* terrain_;

private:
    TzxTinFile tin_;
};
