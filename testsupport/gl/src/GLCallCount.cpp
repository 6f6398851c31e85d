// Wrappers that take the place of the GL library's functions in programs
// that link this object: each counts, then calls the next definition.

#include "GLCallCount.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Not atomic, so the count is exact only while one thread at a time makes the counted calls. It is
// never reset; a GLCallCounter subtracts its starting value.
std::uint64_t calls = 0;

template <class F>
F next(char const* name) {
    // RTLD_NEXT searches the objects after this one in load order. A default lookup could find the
    // wrapper itself, which would then call itself without end.
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "GLCallCount: no %s in the GL library\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

std::uint64_t vttest::glStateCalls() { return calls; }

// params and args carry their own parentheses, so they paste in as a parameter list and a call:
// the glEnable entry defines glEnable(GLenum cap) and ends in real(cap). The static looks the
// function up once, on the first call. C linkage gives the wrapper the plain symbol name that
// callers link against.
#define VT_COUNTED(name, params, args)                                        \
    extern "C" void GLAPIENTRY name params {                                  \
        using Fn = void(GLAPIENTRY*) params;                                  \
        static Fn const real = next<Fn>(#name);                               \
        ++calls;                                                              \
        real args;                                                            \
    }

// Each signature must match the prototype in gl.h, and only functions returning void fit, since
// the macro passes no result back.
VT_COUNTED(glEnable, (GLenum cap), (cap))
VT_COUNTED(glDisable, (GLenum cap), (cap))
VT_COUNTED(glActiveTexture, (GLenum unit), (unit))
VT_COUNTED(glBindTexture, (GLenum target, GLuint name), (target, name))
VT_COUNTED(glBlendFunc, (GLenum s, GLenum d), (s, d))
VT_COUNTED(glAlphaFunc, (GLenum f, GLclampf r), (f, r))
VT_COUNTED(glDepthMask, (GLboolean flag), (flag))
VT_COUNTED(glColor4fv, (GLfloat const* v), (v))
VT_COUNTED(glMaterialf, (GLenum face, GLenum p, GLfloat v), (face, p, v))
VT_COUNTED(glMaterialfv, (GLenum face, GLenum p, GLfloat const* v), (face, p, v))
VT_COUNTED(glTexEnvi, (GLenum t, GLenum p, GLint v), (t, p, v))
VT_COUNTED(glTexEnvfv, (GLenum t, GLenum p, GLfloat const* v), (t, p, v))
VT_COUNTED(glTexGeni, (GLenum c, GLenum p, GLint v), (c, p, v))
VT_COUNTED(glTexGenfv, (GLenum c, GLenum p, GLfloat const* v), (c, p, v))
VT_COUNTED(glEnableClientState, (GLenum array), (array))
VT_COUNTED(glDisableClientState, (GLenum array), (array))
VT_COUNTED(glClientActiveTexture, (GLenum unit), (unit))
VT_COUNTED(glVertexPointer, (GLint size, GLenum type, GLsizei stride, void const* p), (size, type, stride, p))
VT_COUNTED(glNormalPointer, (GLenum type, GLsizei stride, void const* p), (type, stride, p))
VT_COUNTED(glColorPointer, (GLint size, GLenum type, GLsizei stride, void const* p), (size, type, stride, p))
VT_COUNTED(glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, void const* p), (size, type, stride, p))
