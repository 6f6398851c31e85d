/*
 * Hands out one square RGBA texture that grows on demand, and copies pixels from the current read
 * buffer into textures of the caller's.
 */
#include "NyxScratchTexture.h"

#include <GL/gl.h>

#include "NyxFramebuffer.h"

NyxScratchTexture::~NyxScratchTexture() {
    if (name_ != 0) glDeleteTextures(1, &name_);
}

std::uint32_t NyxScratchTexture::texture(int size) {
    if (size <= 0) return 0;
    // Only growth reaches GL: after a call with 512, one with 300 returns the 512 texture, while
    // 600 gives the same name new storage and drops its contents.
    if (name_ != 0 && size_ >= size) return name_;
    if (!NyxFramebuffer::checkSize("NyxScratchTexture: ", size, size)) return 0;
    NyxFramebuffer::SetupScope const scope(GL_TEXTURE_2D);
    if (name_ == 0) glGenTextures(1, &name_);
    if (name_ == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, name_);
    // Never sampled: no mipmaps, no filtering to speak of.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    size_ = size;
    return name_;
}

void NyxScratchTexture::copyInto(std::uint32_t target, int size) { copyInto(target, size, size); }

void NyxScratchTexture::copyInto(std::uint32_t target, int width, int height) {
    copyInto(target, 0, 0, width, height);
}

void NyxScratchTexture::copyInto(std::uint32_t target, int x, int y, int width, int height) {
    if (target == 0 || width <= 0 || height <= 0) return;
    NyxFramebuffer::SetupScope const scope(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, target);
    // Reads from the read buffer's lower left corner; x and y are offsets in the target, whose
    // storage must already cover x + width by y + height.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 0, 0, width, height);
}
