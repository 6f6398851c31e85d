/*
 * Tells whether a texture's file name leads to a regular file, and anchors two destructors.
 */
#include "TzxTexture.h"

#include <sys/stat.h>

#include "TzxTileRequests.h"

TzxTexture::~TzxTexture() = default;
TzxTileRequests::~TzxTileRequests() = default;

bool TzxTexture::fileExists() const {
    struct stat st;
    return !file_.empty() && ::stat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
