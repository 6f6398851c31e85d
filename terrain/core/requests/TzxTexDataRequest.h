#pragma once
// Reads a tile's texture image on the reader thread; the main thread uploads
// it. The file name is taken when the request is made, so the tile may drop
// its texture while the image is read.

#include <string>

#include "KbxRef.h"
#include "NyxImage.h"
#include "requests/TzxPlacedRequest.h"

class TzxTile;

class TzxTexDataRequest : public TzxPlacedRequest {
public:
    explicit TzxTexDataRequest(TzxTile* tile);

    // Done with the image, or with none when the file cannot be read; failed
    // (with a log line) when the tile had no texture when it asked.
    void process(TzxDataReader* reader) override;
    // It reads its own file into image_ only.
    bool standsAlone() const override { return true; }

    TzxTile* tile_;  // not counted: the tile stays while its texture is requested
    KbxRef<NyxImage> image_;

private:
    bool has_texture_;
    std::string file_;
    int row_, col_, level_;
};
