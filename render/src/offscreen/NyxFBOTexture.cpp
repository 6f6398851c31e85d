// Before gl.h, which includes glext.h.
#define GL_GLEXT_PROTOTYPES
#include "NyxFBOTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "KbxLogger.h"
#include "NyxFramebuffer.h"
#include "NyxGL.h"
#include "NyxTextureUnit.h"

namespace {

void deleteRenderbuffer(std::uint32_t& name) {
    if (name != 0) glDeleteRenderbuffers(1, &name);
    name = 0;
}

void deleteFramebuffer(std::uint32_t& name) {
    if (name != 0) glDeleteFramebuffers(1, &name);
    name = 0;
}

}  // namespace

NyxFBOTexture::NyxFBOTexture(NyxTextureManager* manager) : NyxTexture(manager) {
    target_ = GL_TEXTURE_2D;
    pinned_ = true;
}

NyxFBOTexture::NyxFBOTexture(NyxTextureManager* manager, int width, int height, int depth_bits, NyxImage::Format format,
                             unsigned long target)
    : NyxTexture(manager), depth_bits_(depth_bits), format_(format) {
    Kbx::logDebug() << "NyxFBOTexture(" << width << ", " << height << ", " << depth_bits << ")" << Kbx::endl;
    width_ = width;
    height_ = height;
    target_ = static_cast<std::uint32_t>(target);
    pinned_ = true;
}

// Order matters: disableBuffers may still resolve samples from fb_ into tex_fb_, so both frame
// buffers must exist until it is done.
NyxFBOTexture::~NyxFBOTexture() {
    Kbx::logDebug() << "~NyxFBOTexture()" << Kbx::endl;
    // Deleting the bound frame buffer would leave frame buffer 0 bound, not
    // the one drawing went to before.
    if (enabled_) disableBuffers();
    deleteRenderbuffer(ms_color_rb_);
    deleteRenderbuffer(depth_rb_);
    deleteRenderbuffer(ms_depth_rb_);
    deleteFramebuffer(fb_);
    deleteFramebuffer(tex_fb_);
}

// Counts how often the shorter side can be halved before it drops below 2. For 1024 x 256 that is
// 256 down to 1, so level 8, where the image is 4 x 1; the longer side alone would allow 10. A
// side of 1 or less gives 0.
int NyxFBOTexture::maxMipLevel(int width, int height) {
    int n = height < width ? height : width;
    int level = 0;
    while (n >= 2) {
        n /= 2;
        ++level;
    }
    return level;
}

// True means refuse. Each init method generates gl_name_, so a set-up of one kind blocks the
// others, and one that ended with an incomplete frame buffer blocks a retry too, since its names
// are kept.
bool NyxFBOTexture::setUpBefore(char const* what) const {
    if (fb_ == 0 && tex_fb_ == 0 && gl_name_ == 0) return false;
    // A second set-up would make fresh names over the old ones.
    Kbx::logError() << what << "already set up" << Kbx::endl;
    return true;
}

// The tests run in order and stop at the first refusal, so the three out values may be unset on
// false; callers read them only after true.
bool NyxFBOTexture::colorSetUpAllowed(char const* what, unsigned long& internal_format, unsigned long& pixel_format,
                                      unsigned long& pixel_type) const {
    // Set-up binds a frame buffer of its own.
    if (s_curr_fb_ != 0) {
        Kbx::logError() << what << "already bound to FBO " << static_cast<int>(s_curr_fb_) << Kbx::endl;
        return false;
    }
    return !setUpBefore(what) && getGLFormat(format_, internal_format, pixel_format, pixel_type) &&
           NyxFramebuffer::checkSize(what, width_, height_);
}

bool NyxFBOTexture::usesMipmaps() const { return min_filter_ != GL_NEAREST && min_filter_ != GL_LINEAR; }

// Builds the texture part for both colour set-ups: fb is fb_ for initBuffers and tex_fb_ for
// initMultisampleBuffers. It leaves its frame buffer and texture bound, so the caller must hold a
// SetupScope.
bool NyxFBOTexture::initColorTexture(std::uint32_t fb, unsigned long internal_format, unsigned long pixel_format,
                                     unsigned long pixel_type) {
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glBindTexture(target_, gl_name_);
    applyTexParameters(target_);

    int const level = maxMipLevel(width_, height_);
    Kbx::logDebug() << "NyxFBOTexture: Max mipmap level = " << level << ", size = " << width_ << " x " << height_
                    << Kbx::endl;
    // With a mipmap filter, a texture that lacks a level up to its maximum is incomplete. The
    // chain ends where the shorter side reaches 1, so GL has to be told that last level.
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, level);
    glTexImage2D(target_, 0, static_cast<GLint>(internal_format), width_, height_, 0, static_cast<GLenum>(pixel_format),
                 static_cast<GLenum>(pixel_type), nullptr);

    if (usesMipmaps()) {
        // GL_TEXTURE_2D is not switched on around this, as old drivers
        // wanted: the render context's record would not know of it.
        Kbx::logDebug() << (multisample_ ? "NyxFBOTexture: Enable automatic Mipmap generation (glGenerateMipmapEXT)"
                                         : "NyxFBOTexture: Enable automatic Mipmap generation")
                        << Kbx::endl;
        // Level 0 has storage but no image yet. This makes the smaller levels exist; apply fills
        // them again after drawing.
        glGenerateMipmap(target_);
        Kbx::logDebug() << " - ok" << Kbx::endl;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_, gl_name_, 0);

    if (depth_bits_ > 0) {
        Kbx::logDebug() << "NyxFBOTexture: Set up depth render buffer: z = " << depth_bits_ << Kbx::endl;
        glBindRenderbuffer(GL_RENDERBUFFER, depth_rb_);
        // The bit count only says whether there is a depth buffer.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
    }
    return checkFBOStatus();
}

bool NyxFBOTexture::initBuffers() {
    Kbx::logDebug() << "NyxFBOTexture: initBuffers(): " << width_ << " x " << height_ << ", " << depth_bits_ << "bpp"
                    << Kbx::endl;
    unsigned long internal_format, pixel_format, pixel_type;
    if (!colorSetUpAllowed("NyxFBOTexture: initBuffers(): ", internal_format, pixel_format, pixel_type)) return false;

    // Lives until the return, so the caller's bindings come back on failure as well as success,
    // but only after the status check has seen fb_ bound.
    NyxFramebuffer::SetupScope scope(target_);
    glGenFramebuffers(1, &fb_);
    glGenTextures(1, &gl_name_);
    if (depth_bits_ > 0) glGenRenderbuffers(1, &depth_rb_);
    Kbx::logDebug() << "NyxFBOTexture::initBuffers(): handle = " << static_cast<int>(gl_name_) << Kbx::endl;

    bool const ok = initColorTexture(fb_, internal_format, pixel_format, pixel_type);
    if (ok) Kbx::logDebug() << "NyxFBOTexture: OK" << Kbx::endl;
    return ok;
}

// Makes two frame buffers: tex_fb_ holds the texture, while fb_ holds the multisampled render
// buffers and is the one enableBuffers binds.
bool NyxFBOTexture::initMultisampleBuffers(int samples) {
    Kbx::logDebug() << "NyxFBOTexture: initMultisampleBuffers(" << samples << "): " << width_ << " x " << height_
                    << ", " << depth_bits_ << "bpp" << Kbx::endl;
    if (!NyxGL::hasMultisampleFBO()) {
        Kbx::logError() << "NyxFBOTexture: initMultisampleBuffers(): Multisample FBO not supported" << Kbx::endl;
        return false;
    }
    unsigned long internal_format, pixel_format, pixel_type;
    if (!colorSetUpAllowed("NyxFBOTexture: initMultisampleBuffers(): ", internal_format, pixel_format, pixel_type))
        return false;

    NyxFramebuffer::SetupScope scope(target_);
    // Set before initColorTexture, which picks its log text by it. If that call fails, the flag
    // stays true with fb_ still 0.
    multisample_ = true;
    glGenFramebuffers(1, &tex_fb_);
    glGenTextures(1, &gl_name_);
    if (!initColorTexture(tex_fb_, internal_format, pixel_format, pixel_type)) return false;

    // Drawing goes to render buffers with the samples; disableBuffers
    // resolves them into the texture.
    glGenFramebuffers(1, &fb_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    glGenRenderbuffers(1, &ms_color_rb_);
    glBindRenderbuffer(GL_RENDERBUFFER, ms_color_rb_);
    // Takes the texture's internal format and size, because a multisample resolve cannot scale and
    // wants matching colour formats.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, static_cast<GLenum>(internal_format), width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms_color_rb_);
    if (depth_bits_ > 0) {
        glGenRenderbuffers(1, &ms_depth_rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_depth_rb_);
        // The sample count must equal the colour buffer's, or GL calls the frame buffer
        // incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ms_depth_rb_);
    }
    return checkFBOStatus();
}

bool NyxFBOTexture::initDepthBuffer(int width, int height, int depth) {
    // Refusals come before anything is created or bound.
    GLenum internal_format;
    switch (depth) {
    case 16:
        internal_format = GL_DEPTH_COMPONENT16;
        break;
    case 24:
        internal_format = GL_DEPTH_COMPONENT24;
        break;
    case 32:
        internal_format = GL_DEPTH_COMPONENT32;
        break;
    default:
        Kbx::logError() << "NyxFBOTexture::initDepthBuffer() Unsupported depth = " << depth << Kbx::endl;
        return false;
    }
    if (setUpBefore("NyxFBOTexture::initDepthBuffer() ")) return false;
    if (!NyxFramebuffer::checkSize("NyxFBOTexture::initDepthBuffer() ", width, height)) return false;

    NyxFramebuffer::SetupScope scope(target_);
    glGenTextures(1, &gl_name_);
    glBindTexture(target_, gl_name_);
    width_ = width;
    height_ = height;
    glTexImage2D(target_, 0, static_cast<GLint>(internal_format), width, height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_BYTE, nullptr);
    if (target_ == GL_TEXTURE_2D) {
        // Lookups compare r with the stored depth: the shadow test.
        glTexParameteri(target_, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(target_, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    // applyTexParameters sends these members to GL, so they are set first. A filter without
    // mipmaps suits a texture with level 0 alone and keeps disableBuffers from asking for
    // regeneration.
    wrap_s_ = wrap_t_ = GL_CLAMP;
    mag_filter_ = min_filter_ = GL_LINEAR;
    applyTexParameters(target_);

    glGenFramebuffers(1, &fb_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target_, gl_name_, 0);
    // There is no colour attachment, and older GL rules call a frame buffer incomplete if its draw
    // or read buffer names a missing one. Both settings belong to the bound frame buffer, not to
    // the caller's.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);

    bool const ok = checkFBOStatus();
    if (ok) Kbx::logDebug() << "NyxFBOTexture: OK" << Kbx::endl;
    return ok;
}

// A repeated call only binds fb_ again: saving twice would record fb_ itself as the place to
// return to. The viewport is saved but not set, so the caller must fit it to the texture. Targets
// may nest if they are disabled in reverse order.
void NyxFBOTexture::enableBuffers() {
    if (!enabled_) {
        prev_binding_.save();
        prev_curr_fb_ = s_curr_fb_;
        enabled_ = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    s_curr_fb_ = fb_;
}

void NyxFBOTexture::disableBuffers() {
    if (enabled_) {
        // fb_ is still 0 if the multisample set-up stopped after its texture part; then there are
        // no samples to resolve.
        if (multisample_ && fb_ != 0 && tex_fb_ != 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fb_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tex_fb_);
            glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        enabled_ = false;
        prev_binding_.restore();
        s_curr_fb_ = prev_curr_fb_;
    }
    // Drawing to level 0 leaves the smaller levels stale. The work is put off to apply, so several
    // passes before the next use cost one regeneration. The flag is set even if the buffers were
    // not enabled.
    if (usesMipmaps()) regen_mipmaps_ = true;
}

bool NyxFBOTexture::checkFBOStatus() const {
    return NyxFramebuffer::checkComplete("NyxFBOTexture: initBuffers() failed, FBO not complete!: ");
}

void NyxFBOTexture::apply(NyxTextureUnit& unit) {
    if (gl_name_ != 0) {
        if (unit.texture_.get() != this) glBindTexture(target_, gl_name_);
        if (params_changed_) applyTexParameters(target_);
    } else {
        glBindTexture(target_, 0);
    }
    unit.texture_ = this;
    // Comes after the bind, because glGenerateMipmap works on the bound texture. Clearing the flag
    // lets one regeneration serve until the next disableBuffers.
    if (regen_mipmaps_) {
        regen_mipmaps_ = false;
        if (gl_name_ != 0) glGenerateMipmap(target_);
    }
    if (getTextureManager()) updateCachePtr();
}
