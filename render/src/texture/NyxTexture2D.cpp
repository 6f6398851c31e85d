/*
 * Feeds a 2D texture from an image file, from pixels handed over or copied from the read buffer,
 * or from the colour texture of a pbuffer. File textures go through setImageReader() and are
 * loaded by a later apply() or prepare(), and again after being unloaded. The other sources go
 * through beginPinnedUpload(), which needs the GL context at once, and end as a pinned texture
 * that the manager does not evict. forFile() shares one texture per path through the manager.
 */
#include "NyxTexture2D.h"

#include <GL/gl.h>

#include <cstdio>
#include <mutex>

#include "KbxLogger.h"
#include "NyxContext.h"
#include "NyxObjectIO.h"
#include "NyxPBuffer.h"
#include "NyxTextureManager.h"
#include "NyxTextureUnit.h"

NyxTexture2D::NyxTexture2D(NyxTextureManager* manager, NyxImage::Format format)
    : NyxTexture(manager), format_(format) {
    type_ = Type();
    target_ = GL_TEXTURE_2D;
}

void NyxTexture2D::setImageReader(NyxImageIO* reader) {
    reader_ = reader;
    pbuffer_ = nullptr;
    reload_pending_ = true;
    // Clearing the time lets a new reader be tried at once, even if the old one had just failed.
    next_read_ = {};
}

void NyxTexture2D::reloadIfPending() {
    if (!reload_pending_) return;
    // dropFromCard() has no check for pinned_, as unload() has, so a pinned texture gives way to
    // the new reader as well.
    dropFromCard();
    reload_pending_ = false;
}

// Reads the file before making a GL name, so a failure leaves gl_name_ at 0. It also sets
// next_read_, or each apply() would go back to the bad file.
bool NyxTexture2D::readAndUpload() {
    auto const now = std::chrono::steady_clock::now();
    if (now < next_read_) return false;
    NyxImage image;
    if (!image.load(*reader_)) {
        next_read_ = now + read_retry_delay;
        return false;
    }
    noteGLThread();
    glGenTextures(1, &gl_name_);
    glBindTexture(target_, gl_name_);
    applyTexParameters(target_);
    applyTexImage2D(target_, image, format_);
    return true;
}

void NyxTexture2D::apply(NyxTextureUnit& unit) {
    reloadIfPending();
    if (pbuffer_) {
        if (unit.texture_.get() != this) glBindTexture(target_, pbuffer_->getColorTexture());
        if (params_changed_) applyTexParameters(target_);
    } else if (gl_name_ != 0) {
        if (unit.texture_.get() != this) glBindTexture(target_, gl_name_);
        if (params_changed_) applyTexParameters(target_);
    } else {
        // Commands of an upload made now would be recorded into the list
        // being compiled, not executed; such lists are built after prepare().
        if (reader_ && !compilingList()) readAndUpload();
        glBindTexture(target_, gl_name_);
    }
    unit.texture_ = this;
    updateCachePtr();
}

bool NyxTexture2D::prepare() {
    reloadIfPending();
    if (pbuffer_) return true;
    if (gl_name_ != 0 || !reader_ || compilingList()) return gl_name_ != 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    readAndUpload();
    glBindTexture(target_, GLuint(bound));
    return gl_name_ != 0;
}

// Readies unit n for new contents: the old texture goes, and the new one is bound with its
// parameters set. With a foreign_name gl_name_ stays 0, so dropFromCard() will not delete the
// pbuffer's texture.
void NyxTexture2D::beginPinnedUpload(int n, std::uint32_t foreign_name) {
    // unload() refuses while the texture is pinned.
    pinned_ = false;
    unload();
    pbuffer_ = nullptr;
    NyxContext* context = NyxContext::getCurrent();
    if (context)
        context->setActiveTextureUnit(n);
    else
        glActiveTexture(GL_TEXTURE0 + GLenum(n));
    noteGLThread();
    if (foreign_name == 0) glGenTextures(1, &gl_name_);
    glBindTexture(target_, foreign_name != 0 ? foreign_name : gl_name_);
    // The unit now holds this texture: a record naming another one would
    // skip that one's next bind.
    if (context) context->setUnitTexture(n, this);
    applyTexParameters(target_);
}

void NyxTexture2D::setImage(NyxImage const& image, int n) {
    beginPinnedUpload(n);
    applyTexImage2D(target_, image, format_);
    // A reload left pending would make the next apply() throw these pixels away.
    reload_pending_ = false;
    pinned_ = true;
}

bool NyxTexture2D::loadImage(char const* path, int n) {
    KbxRef<NyxImageIO> reader = NyxImageIO::create(path, nullptr);
    if (!reader) {
        std::fputs("NyxTexture2D: Create loader failed!\n", stderr);
        return false;
    }
    // The image is read in full before setImage() drops anything, so a failed load keeps the
    // current texture.
    NyxImage image;
    if (!image.load(*reader)) {
        std::fputs("NyxTexture2D: Load image failed!\n", stderr);
        return false;
    }
    setImage(image, n);
    return true;
}

void NyxTexture2D::setOffscreenImage(int x, int y, int width, int height, int n) {
    beginPinnedUpload(n);
    copyTexImage2D(target_, x, y, width, height, format_);
    reload_pending_ = false;
    pinned_ = true;
}

void NyxTexture2D::bindPBuffer(NyxPBuffer& pbuffer, int n) {
    if (!pbuffer.isInitialized()) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxTexture2D::bindPBuffer() failed: PBuffer is NULL");
        return;
    }
    beginPinnedUpload(n, pbuffer.getColorTexture());
    // Set only now, since beginPinnedUpload() clears it.
    pbuffer_ = &pbuffer;
    width_ = pbuffer.getWidth();
    height_ = pbuffer.getHeight();
    reload_pending_ = false;
    pinned_ = true;
}

// Both kinds of slash count: "a/b\c.png" gives "c.png". A path ending in a slash, "." and ".."
// give an empty name, which load() takes as no reader.
std::string NyxTexture2D::bareFileName(std::string const& name) {
    size_t const cut = name.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
    return bare == "." || bare == ".." ? std::string() : bare;
}

KbxRef<NyxTexture2D> NyxTexture2D::forFile(std::string const& path, NyxImage::Format format,
                                           NyxTextureManager* manager) {
    auto make = [&] {
        KbxRef<NyxTexture2D> texture = new NyxTexture2D(manager, format);
        if (NyxImageIO* reader = NyxImageIO::create(path.c_str(), nullptr)) texture->setImageReader(reader);
        return texture;
    };
    if (!manager) return make();
    // Held from lookup to insertion, so two threads asking for one path cannot each make a
    // texture. The calls below lock again, which needs the recursive mutex. A texture found here
    // keeps its own format, whatever was asked for.
    std::lock_guard<KbxMutex> lock(manager->mutex());
    if (KbxRef<NyxTexture2D> known = manager->findTexture(path)) return known;
    return manager->addTexture(path, make().get());
}

bool NyxTexture2D::save(NyxObjectIO& stream) const {
    stream.write(static_cast<std::uint32_t>(format_));
    stream.writeString(reader_ ? bareFileName(reader_->fileName()) : std::string());
    stream.write(wrap_s_);
    stream.write(wrap_t_);
    stream.write(mag_filter_);
    stream.write(min_filter_);
    stream.write(anisotropy_);
    return true;
}

// Reads the fields in the order save() wrote them. If the stream ends early it returns false, and
// fields read before that may already have changed.
bool NyxTexture2D::load(NyxObjectIO& stream) {
    std::uint32_t format;
    std::string name;
    if (!stream.read(format) || !stream.readString(name)) return false;
    format_ = static_cast<NyxImage::Format>(format);
    std::string const bare = bareFileName(name);
    setImageReader(bare.empty() ? nullptr : NyxImageIO::create(bare.c_str(), nullptr));
    params_changed_ = true;
    return stream.read(wrap_s_) && stream.read(wrap_t_) && stream.read(mag_filter_) && stream.read(min_filter_) &&
           stream.read(anisotropy_);
}
