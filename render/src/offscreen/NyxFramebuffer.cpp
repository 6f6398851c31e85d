// Before gl.h, which includes glext.h.
#define GL_GLEXT_PROTOTYPES
#include "NyxFramebuffer.h"

#include <GL/glext.h>

#include <algorithm>

#include "KbxLogger.h"
#include "NyxFramebufferBinding.h"

// Holds one state, not a stack: a second save before restore overwrites the first, so callers that
// may be enabled twice guard this with a flag.
void NyxFramebufferBinding::save() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &draw_);
    // A GL without split bindings leaves read_ as draw_.
    read_ = draw_;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
}

void NyxFramebufferBinding::restore() const {
    // GL_FRAMEBUFFER sets the draw and read bindings together, so the read binding has to be put
    // back after it; the other order would lose it.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(draw_));
    // Only split bindings need the second call.
    if (read_ != draw_) glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
}

// For a target other than these two, query_ is 0 and the texture binding is neither saved nor
// restored.
NyxFramebuffer::SetupScope::SetupScope(GLenum target)
    : target_(target),
      query_(target == GL_TEXTURE_2D              ? GL_TEXTURE_BINDING_2D
             : target == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB
                                                  : 0) {
    binding_.save();
    if (query_) glGetIntegerv(query_, &texture_);
}

NyxFramebuffer::SetupScope::~SetupScope() {
    // Acts on the unit active now, so a set-up must not leave another unit active.
    if (query_) glBindTexture(target_, static_cast<GLuint>(texture_));
    binding_.restore();
}

char const* NyxFramebuffer::reason(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "Reason: FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "Reason: FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        return "Reason: FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        return "Reason: FRAMEBUFFER_INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "Reason: FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "Reason: FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "Reason: FRAMEBUFFER_UNSUPPORTED";
    default:  // 0x8CD8 (a status retired from the extension) among them
        return "Reason: Unknown";
    }
}

// Judges the frame buffer bound at the time, so set-ups call it before their SetupScope ends.
bool NyxFramebuffer::checkComplete(char const* what) {
    GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    Kbx::logError() << what << Kbx::endl;
    Kbx::logError() << reason(status) << Kbx::endl;
    return false;
}

bool NyxFramebuffer::checkSize(char const* what, int width, int height) {
    // A target may pair a texture with a render buffer, so the smaller limit counts: with 16384
    // and 8192, a side of 8192 passes and 8193 or 0 is refused.
    GLint tex = 0, rb = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    int const limit = std::min(tex, rb);
    if (width >= 1 && height >= 1 && width <= limit && height <= limit) return true;
    Kbx::logError() << what << "size " << width << " x " << height << " outside 1 .. " << limit << Kbx::endl;
    return false;
}
