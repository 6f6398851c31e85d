#pragma once
// What the offscreen targets share: their set-up scope, the size GL allows
// and the completeness check.
//
// The frame-buffer calls go by their GL 3.0 names (glBindFramebuffer, ...):
// the GL dispatch library we link exports those, not the EXT ones, and
// they take the same names, enums and objects.

#include <GL/gl.h>

#include "NyxFramebufferBinding.h"

namespace NyxFramebuffer {

// Set-ups bind a frame buffer and a texture of their own. This saves the
// frame buffers, the viewport and the texture bound on target of the
// active unit, and puts them back when it goes, so the render context's
// record of the unit stays true.
class SetupScope {
public:
    explicit SetupScope(GLenum target);
    ~SetupScope();
    SetupScope(SetupScope const&) = delete;
    SetupScope& operator=(SetupScope const&) = delete;

private:
    NyxFramebufferBinding binding_;
    GLenum target_;
    GLenum query_;
    GLint texture_ = 0;
};

// The reason line logged for a status of glCheckFramebufferStatus.
char const* reason(GLenum status);

// Whether the bound frame buffer is complete; if not, logs what (a line
// that begins with what) and the reason at error level.
bool checkComplete(char const* what);

// Whether a width x height target fits GL's texture and render-buffer
// limits; if not, logs it at error level behind what.
bool checkSize(char const* what, int width, int height);

}  // namespace NyxFramebuffer
