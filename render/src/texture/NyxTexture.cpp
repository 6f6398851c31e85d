/*
 * Holds what the texture classes share: the GL name, the sampling parameters, the upload of images
 * and the byte count kept for the manager. A derived class binds its texture, then calls
 * applyTexParameters() and applyTexImage2D(), which converts or scales the pixels where needed,
 * sends them and reports their size through countBytes(). Dropping the texture gives those bytes
 * back and resets the name to 0, so that a later apply() uploads again. With a manager attached,
 * the setters and countBytes() work under its mutex.
 */
#include "NyxTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <mutex>

#include "AmxTools.h"
#include "NyxGL.h"
#include "NyxScaleImage.h"
#include "NyxTextureManager.h"

NyxTexture::NyxTexture(NyxTextureManager* manager) : anisotropy_(NyxGL::getAnisotropicFilter()) {
    type_ = Type();
    setTextureManager(manager);
}

// Without a manager the name is deleted at once, so the GL context must be current here. With one,
// a name released on another thread waits in doomed_ for cleanup().
NyxTexture::~NyxTexture() {
    if (!manager_) {
        if (gl_name_ != 0) glDeleteTextures(1, &gl_name_);
        return;
    }
    std::lock_guard<KbxMutex> lock(manager_->mutex_);
    if (gl_name_ != 0) {
        // Off the GL thread the context is not ours to call.
        if (manager_->onGLThread())
            glDeleteTextures(1, &gl_name_);
        else
            manager_->doomed_.push_back(gl_name_);
    }
    manager_->used_bytes_ -= bytes_;
    manager_->lru_.erase(lru_pos_);
}

// Joins the manager's list at the front, as the most recently used. It does not leave an earlier
// manager's list: null comes from the manager's destructor, which clears the list itself.
void NyxTexture::setTextureManager(NyxTextureManager* manager) {
    manager_ = manager;
    if (!manager) return;
    std::lock_guard<KbxMutex> lock(manager->mutex_);
    manager->lru_.push_front(this);
    lru_pos_ = manager->lru_.begin();
}

NyxTexture* NyxTexture::updateCachePtr() {
    if (manager_) manager_->touch(this);
    return this;
}

void NyxTexture::noteGLThread() {
    if (manager_) manager_->setGLThread();
}

// GL reports the name of the display list being built, or 0 when there is none.
bool NyxTexture::compilingList() {
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    return list != 0;
}

// Maps an image format to the values GL wants. The DXT cases leave pixel_format and pixel_type
// untouched, since compressed uploads take neither; an unknown format returns false with the
// outputs unchanged.
bool NyxTexture::getGLFormat(NyxImage::Format format, unsigned long& internal_format, unsigned long& pixel_format,
                             unsigned long& pixel_type) {
    (void)NyxGL::hasPackedPixels();  // asked, but every GL we run on has them
    switch (format) {
        case NyxImage::RGB_16:
            internal_format = GL_RGB, pixel_format = GL_RGB, pixel_type = GL_UNSIGNED_SHORT_5_6_5;
            return true;
        case NyxImage::RGB_24:
            internal_format = GL_RGB, pixel_format = GL_RGB, pixel_type = GL_UNSIGNED_BYTE;
            return true;
        case NyxImage::RGBA_32:
            internal_format = GL_RGBA, pixel_format = GL_RGBA, pixel_type = GL_UNSIGNED_BYTE;
            return true;
        case NyxImage::RGBA_16:
            internal_format = GL_RGB5_A1, pixel_format = GL_RGBA, pixel_type = GL_UNSIGNED_SHORT_5_5_5_1;
            return true;
        case NyxImage::MONO_8:
            internal_format = GL_LUMINANCE, pixel_format = GL_LUMINANCE, pixel_type = GL_UNSIGNED_BYTE;
            return true;
        case NyxImage::RGBA_DXT1:
            internal_format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            return true;
        case NyxImage::RGBA_DXT3:
            internal_format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            return true;
        case NyxImage::RGBA_DXT5:
            internal_format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            return true;
        case NyxImage::MONOA_16:
            internal_format = GL_LUMINANCE8_ALPHA8, pixel_format = GL_LUMINANCE_ALPHA, pixel_type = GL_UNSIGNED_BYTE;
            return true;
        default:
            std::fputs("invalid texture format requested!\n", stderr);
            return false;
    }
}

// Each side is clamped by itself, so 8192 x 1024 with a limit of 4096 becomes 4096 x 1024 and the
// proportions change. A max_size of 0 or less means no limit.
void NyxTexture::uploadSize(int w, int h, bool npot, int max_size, int& out_w, int& out_h) {
    out_w = npot ? w : AmxTools::nearestPow2(w);
    out_h = npot ? h : AmxTools::nearestPow2(h);
    if (max_size > 0) {
        if (out_w > max_size) out_w = max_size;
        if (out_h > max_size) out_h = max_size;
    }
}

// The caller keeps the returned lock in a local until its scope ends; with no manager the lock is
// empty and guards nothing. The manager's mutex is recursive, so a thread already holding it may
// come here.
std::unique_lock<KbxMutex> NyxTexture::lockParameters() const {
    return manager_ ? std::unique_lock<KbxMutex>(manager_->mutex_) : std::unique_lock<KbxMutex>();
}

std::uint32_t NyxTexture::minFilter() const {
    auto lock = lockParameters();
    return min_filter_;
}

void NyxTexture::setParameters(std::uint32_t wrap_s, std::uint32_t wrap_t, std::uint32_t mag_filter,
                               std::uint32_t min_filter) {
    auto lock = lockParameters();
    wrap_s_ = wrap_s;
    wrap_t_ = wrap_t;
    mag_filter_ = mag_filter;
    min_filter_ = min_filter;
    params_changed_ = true;
}

void NyxTexture::setWrap(std::uint32_t wrap_s, std::uint32_t wrap_t) {
    auto lock = lockParameters();
    wrap_s_ = wrap_s;
    wrap_t_ = wrap_t;
    params_changed_ = true;
}

void NyxTexture::setMinFilter(std::uint32_t min_filter) {
    auto lock = lockParameters();
    min_filter_ = min_filter;
    params_changed_ = true;
}

// Sends the values to whatever texture is bound to target_, so bind first. The argument is
// ignored.
void NyxTexture::applyTexParameters(std::uint32_t) {
    auto lock = lockParameters();
    // GL_CLAMP would blend in the border colour at the edges under linear filtering. The stored
    // value is replaced too, so later saves write GL_CLAMP_TO_EDGE.
    if (wrap_s_ == GL_CLAMP) wrap_s_ = GL_CLAMP_TO_EDGE;
    if (wrap_t_ == GL_CLAMP) wrap_t_ = GL_CLAMP_TO_EDGE;
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, GLint(wrap_s_));
    if (target_ != GL_TEXTURE_1D) glTexParameteri(target_, GL_TEXTURE_WRAP_T, GLint(wrap_t_));
    if (target_ == GL_TEXTURE_3D) glTexParameteri(target_, GL_TEXTURE_WRAP_R, GLint(wrap_r_));
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GLint(mag_filter_));
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GLint(min_filter_));
    if (NyxGL::hasTextureFilterAnisotropic()) glTexParameterf(target_, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy_);
    params_changed_ = false;
}

namespace {

bool mipmapped(std::uint32_t min_filter) { return min_filter != GL_NEAREST && min_filter != GL_LINEAR; }

int blockSize(NyxImage::Format format) { return format == NyxImage::RGBA_DXT1 ? 8 : 16; }

// DXT stores blocks of 4 x 4 pixels, and a partial block takes full space: 5 x 3 needs 2 blocks,
// 16 bytes in DXT1 and 32 in the others.
GLsizei compressedSize(int w, int h, NyxImage::Format format) {
    return GLsizei(((w + 3) / 4) * ((h + 3) / 4) * blockSize(format));
}

// Sides of the next level: each halved only while it is at least 2.
void halve(int& w, int& h) {
    // 8 x 2 becomes 4 x 1, then 2 x 1, then 1 x 1, and stays there.
    if (w >= 2) w /= 2;
    if (h >= 2) h /= 2;
}

}  // namespace

// Replacing moves the manager's sum by the difference: at 1000 used, a texture going from 300 to
// 500 bytes makes it 1200. Adding serves cube maps, whose faces share one texture.
void NyxTexture::countBytes(std::int64_t bytes, bool replace) {
    int const n = int(bytes);
    if (!manager_) {
        bytes_ = replace ? n : bytes_ + n;
        return;
    }
    std::lock_guard<KbxMutex> lock(manager_->mutex_);
    // A replaced upload gives its old count back, so the manager's sum
    // stays that of its textures.
    if (replace) {
        manager_->used_bytes_ += n - bytes_;
        bytes_ = n;
    } else {
        manager_->used_bytes_ += n;
        bytes_ += n;
    }
}

// Uploads to the texture already bound. target may be one face of a cube map, while parameters go
// to target_. Compressed images are sent as they are, whatever format asks; others are converted
// to format if needed, then scaled to a size the card takes. A return before countBytes() leaves
// the old byte count in place.
void NyxTexture::applyTexImage2D(std::uint32_t target, NyxImage const& image, NyxImage::Format format) {
    bool const replace = target_ != GL_TEXTURE_CUBE_MAP;
    bool const mipmaps = mipmapped(minFilter());
    if (format == NyxImage::UNDEF) format = image.format();
    unsigned long internal_format = 0, pixel_format = 0, pixel_type = 0;
    // Rows are read as unpadded: under GL's default alignment of 4, a row of 5 RGB_24 pixels, 15
    // bytes, would be taken as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (NyxImage::isDXT(image.format())) {
        if (!getGLFormat(image.format(), internal_format, pixel_format, pixel_type) || !image.hasPixels()) return;
        if (NyxGL::hasGenerateMipmaps() && mipmaps && image.numMipmaps() == 1)
            glTexParameteri(target_, GL_GENERATE_MIPMAP, GL_TRUE);
        int w = image.width(), h = image.height();
        width_ = w;
        height_ = h;
        // A chain that stops before 1 x 1 is complete only with its last level named.
        if (image.numMipmaps() >= 2) glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, image.numMipmaps() - 1);
        for (int level = 0; level < image.numMipmaps(); ++level, halve(w, h))
            glCompressedTexImage2D(target, level, GLenum(internal_format), w, h, 0,
                                   compressedSize(w, h, image.format()), image.getData(level));
        countBytes(image.memSize(), replace);
        return;
    }
    if (!getGLFormat(format, internal_format, pixel_format, pixel_type)) return;
    // The pixels go up from the image itself unless they must be converted
    // or scaled first.
    NyxImage converted;
    NyxImage const* src = &image;
    if (format != image.format()) {
        if (!image.convert(format, converted)) {
            std::fputs("NyxImageTexture: error: texture conversion failed!\n", stderr);
            return;
        }
        src = &converted;
    }
    if (!src->hasPixels()) return;
    int w, h;
    uploadSize(src->width(), src->height(), NyxGL::hasNPOTTexture(), NyxGL::getMaxTextureSize(), w, h);
    if (w != src->width() || h != src->height()) {
        // The scaled copy has one level: the levels of the original do not
        // fit it and are built again below.
        NyxScaleImage scale(w, h, Nyx::BOX);
        // image is const, so an unconverted source is scaled into converted; one already there is
        // scaled in place.
        bool const scaled = src == &converted ? converted.transform(scale) : image.transform(scale, converted);
        if (!scaled) {
            std::fputs("NyxImageTexture: error: texture scaling failed!\n", stderr);
            return;
        }
        src = &converted;
    }
    NyxImage const& copy = *src;
    // Records the size on the card, which may differ from the source image's.
    w = width_ = copy.width();
    h = height_ = copy.height();
    GLint const internal = GLint(internal_format);
    if (!mipmaps) {
        glTexImage2D(target, 0, internal, w, h, 0, GLenum(pixel_format), GLenum(pixel_type), copy.getData(0));
    } else if (copy.numMipmaps() >= 2) {
        glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, copy.numMipmaps() - 1);
        for (int level = 0; level < copy.numMipmaps(); ++level, halve(w, h))
            glTexImage2D(target, level, internal, w, h, 0, GLenum(pixel_format), GLenum(pixel_type),
                         copy.getData(level));
    } else if (NyxGL::hasGenerateMipmaps()) {
        // The flag has to be set before level 0 goes up: GL builds the other levels when that one
        // is stored.
        glTexParameteri(target_, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(target, 0, internal, w, h, 0, GLenum(pixel_format), GLenum(pixel_type), copy.getData(0));
    } else {
        gluBuild2DMipmaps(target, internal, w, h, GLenum(pixel_format), GLenum(pixel_type), copy.getData(0));
    }
    countBytes(copy.memSize(), replace);
}

// Overwrites part of the bound texture; its recorded size and byte count stay as they are. No
// scaling happens here, so x and y are positions in the uploaded texture, which applyTexImage2D()
// may have given another size than its source.
void NyxTexture::applyTexSubImage2D(std::uint32_t target, int x, int y, NyxImage const& image,
                                    NyxImage::Format format) {
    unsigned long internal_format = 0, pixel_format = 0, pixel_type = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (NyxImage::isDXT(image.format())) {
        if (!getGLFormat(image.format(), internal_format, pixel_format, pixel_type) || !image.hasPixels()) return;
        int w = image.width(), h = image.height();
        // Later levels sit at the offsets scaled down with them.
        int lx = x, ly = y;
        for (int level = 0; level < image.numMipmaps(); ++level, halve(w, h), lx /= 2, ly /= 2)
            glCompressedTexSubImage2D(target, level, lx, ly, w, h, GLenum(internal_format),
                                      compressedSize(w, h, image.format()), image.getData(level));
        return;
    }
    if (format == NyxImage::UNDEF) format = image.format();
    if (!getGLFormat(format, internal_format, pixel_format, pixel_type)) return;
    NyxImage converted;
    if (format != image.format() && !image.convert(format, converted)) return;
    NyxImage const& copy = format != image.format() ? converted : image;
    if (!copy.hasPixels()) return;
    glTexSubImage2D(target, 0, x, y, copy.width(), copy.height(), GLenum(pixel_format), GLenum(pixel_type),
                    copy.getData(0));
}

// Copies a rectangle of the current read buffer into level 0 of the bound texture. The byte count
// is worked out from format and replaces the old one: 256 x 256 at 4 bytes a pixel is 262144.
void NyxTexture::copyTexImage2D(std::uint32_t target, int x, int y, int w, int h, NyxImage::Format format) {
    if (mipmapped(minFilter())) {
        if (NyxGL::hasGenerateMipmaps()) {
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        } else {
            auto lock = lockParameters();
            min_filter_ = GL_LINEAR;
        }
    }
    if (format == NyxImage::UNDEF) format = NyxImage::RGBA_32;
    unsigned long internal_format = 0, pixel_format = 0, pixel_type = 0;
    if (!getGLFormat(format, internal_format, pixel_format, pixel_type)) return;
    glCopyTexImage2D(target, 0, GLenum(internal_format), x, y, w, h, 0);
    width_ = w;
    height_ = h;
    countBytes(std::int64_t(w) * h * NyxImage::pixelSize(format), true);
}

// Calls GL, so it belongs on the GL thread. With the name at 0, apply() binds without asking the
// unit's record, which may still name this texture. New GL textures start with default parameters,
// hence params_changed_.
void NyxTexture::dropFromCard() {
    if (gl_name_ != 0) {
        glDeleteTextures(1, &gl_name_);
        gl_name_ = 0;
        params_changed_ = true;
    }
    countBytes(0, true);
}

// Pinned textures refuse: their contents did not come through the reader and could not be loaded
// again from it.
bool NyxTexture::unload() {
    if (pinned_) return false;
    dropFromCard();
    return true;
}
