// Before gl.h, which includes glext.h.
#define GL_GLEXT_PROTOTYPES
#include "NyxPBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "KbxLogger.h"
#include "NyxContext.h"
#include "NyxFramebuffer.h"
#include "NyxGL.h"

NyxPBuffer::NyxPBuffer(int width, int height, unsigned flags) : flags_(flags), width_(width), height_(height) {}

// disable goes first, so that the earlier frame buffer is bound again before fb_ is deleted.
NyxPBuffer::~NyxPBuffer() {
    if (enabled_) disable();
    release();
}

void NyxPBuffer::release() {
    if (depth_rb_ != 0) glDeleteRenderbuffers(1, &depth_rb_);
    if (fb_ != 0) glDeleteFramebuffers(1, &fb_);
    if (color_tex_ != 0) glDeleteTextures(1, &color_tex_);
    depth_rb_ = fb_ = color_tex_ = 0;
}

// The checks come before anything is created, and an incomplete frame buffer is released again, so
// a failed call leaves no GL objects behind. Calling it once set up returns true and changes
// nothing.
bool NyxPBuffer::initialize(bool shared_context, bool share_with_current) {
    // The surface is part of the current context, so it shares its textures
    // and display lists whatever share_with_current asks.
    (void)share_with_current;
    if (shared_context) Kbx::logWarning() << "Shared context not supported - ignored." << Kbx::endl;
    if (isInitialized()) return true;

    // glGetString gives null without a current context, so this comes before the other GL queries.
    if (!glGetString(GL_VERSION)) {
        Kbx::logError() << "NyxPBuffer::initialize() failed: no current OpenGL context" << Kbx::endl;
        return false;
    }
    if (!NyxGL::isExtensionSupported("GL_EXT_framebuffer_object")) {
        Kbx::logError() << "NyxPBuffer::initialize() failed: no frame buffer objects" << Kbx::endl;
        return false;
    }
    if (!NyxFramebuffer::checkSize("NyxPBuffer::initialize() failed: ", width_, height_)) return false;

    NyxFramebuffer::SetupScope scope(GL_TEXTURE_2D);
    glGenFramebuffers(1, &fb_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);

    glGenTextures(1, &color_tex_);
    glBindTexture(GL_TEXTURE_2D, color_tex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 is allocated. Saying so keeps the texture complete even if a later user picks a
    // mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    bool const alpha = (flags_ & ALPHA) != 0;
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, width_, height_, 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_tex_, 0);

    // STENCIL alone therefore brings a depth buffer too: one 24 + 8 bit render buffer is attached
    // at both points. DEPTH alone gets 16 bits.
    if (flags_ & (DEPTH | STENCIL)) {
        // Stencil comes only packed with depth.
        bool const stencil = (flags_ & STENCIL) != 0;
        glGenRenderbuffers(1, &depth_rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_rb_);
        glRenderbufferStorage(GL_RENDERBUFFER, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16, width_, height_);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
        if (stencil) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
    }

    // Has to run while scope still keeps fb_ bound. On failure release deletes the bound objects,
    // and scope then binds the caller's again.
    if (!NyxFramebuffer::checkComplete("NyxPBuffer::initialize() failed, frame buffer not complete!")) {
        release();
        return false;
    }
    Kbx::logDebug() << "NyxPBuffer: " << width_ << " x " << height_ << ", flags " << static_cast<int>(flags_)
                    << Kbx::endl;
    return true;
}

// State is saved and enabled_ set even when the surface is not initialized, so disable can follow
// a failed call and put back what was there. While enabled, a further call saves and binds
// nothing.
bool NyxPBuffer::enable() {
    if (enabled_) return isInitialized();
    prev_binding_.save();
    prev_context_ = NyxContext::getCurrent();
    enabled_ = true;
    if (!isInitialized()) {
        Kbx::logError() << "NyxPBuffer::enable() failed: not initialized" << Kbx::endl;
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    glViewport(0, 0, width_, height_);
    return true;
}

// The flush happens even when the surface is not enabled; the restore happens once per enable.
void NyxPBuffer::disable() {
    glFlush();
    if (!enabled_) return;
    enabled_ = false;
    prev_binding_.restore();
    if (prev_context_) prev_context_->makeCurrent();
}
