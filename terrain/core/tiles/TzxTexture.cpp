/*
 * Moves a tile's texture between its loading states: checkEvicted and unload both drop the GL
 * texture and return to NOT_LOADED, the first once its GL name is gone, the second while it still
 * has one.
 */
#include "tiles/TzxTexture.h"

#include <sys/stat.h>

#include "requests/TzxTileRequests.h"

TzxTexture::~TzxTexture() = default;
TzxTileRequests::~TzxTileRequests() = default;

bool TzxTexture::fileExists() const {
    struct stat st;
    return !file_.empty() && ::stat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TzxTexture::checkEvicted() {
    // Only a GL texture that lost its name was evicted.
    if (state_ != LOADED || !texture_ || texture_->gl_name_ != 0) return false;
    texture_ = nullptr;
    state_ = NOT_LOADED;
    return true;
}

void TzxTexture::touch() {
    if (state_ == LOADED && texture_) texture_->updateCachePtr();
}

bool TzxTexture::unload() {
    // State and reference change only once the GL texture itself has agreed to unload.
    if (state_ != LOADED || !texture_ || texture_->gl_name_ == 0 || !texture_->unload()) return false;
    texture_ = nullptr;
    state_ = NOT_LOADED;
    return true;
}
