/*
 * Copies what it needs from the tile at construction, so process() reads the image without
 * touching the tile.
 */
#include "requests/TzxTexDataRequest.h"

#include "KbxLogger.h"
#include "requests/TzxTerrainReader.h"
#include "tiles/TzxTile.h"

TzxTexDataRequest::TzxTexDataRequest(TzxTile* tile)
    : TzxPlacedRequest(TEXTURE, tile),
      tile_(tile),
      has_texture_(tile->texture_.valid()),
      file_(tile->texture_ ? tile->texture_->file_ : std::string()),
      row_(tile->row_),
      col_(tile->col_),
      level_(tile->level_) {}

void TzxTexDataRequest::process(TzxDataReader*) {
    if (!has_texture_) {
        Kbx::logError() << "TzxTexDataRequest: Missing texture for tile: " << row_ << ", " << col_ << ", l = " << level_
                        << Kbx::endl;
        status_ = FAILED;
        return;
    }
    image_ = TzxTerrainReader::loadTextureData(file_);
    // DONE even when image_ is null; finishTexRequest then marks the texture MISSING.
    status_ = DONE;
}
