#pragma once
// What the tests of offscreen targets share: drawing a quad, reading back
// texels and GL integers, and a fixture that stands for a Qt widget's
// window frame buffer.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"

namespace offscreen_test {

using Pixel = std::array<uint8_t, 4>;
inline Pixel const red{255, 0, 0, 255};
inline Pixel const green{0, 255, 0, 255};
inline Pixel const blue{0, 0, 255, 255};

// A quad over x0 .. x1 of normalised device coordinates at depth z (window
// depth (z + 1) / 2), with identity matrices.
inline void quad(float x0, float x1, float z, Pixel const& c, float r = 0) {
    glColor4ub(c[0], c[1], c[2], c[3]);
    glBegin(GL_QUADS);
    glTexCoord3f(0, 0, r);
    glVertex3f(x0, -1, z);
    glTexCoord3f(1, 0, r);
    glVertex3f(x1, -1, z);
    glTexCoord3f(1, 1, r);
    glVertex3f(x1, 1, z);
    glTexCoord3f(0, 1, r);
    glVertex3f(x0, 1, z);
    glEnd();
}

inline void clearTo(Pixel const& c) {
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// RGBA texels of one level of the texture bound on GL_TEXTURE_2D.
inline std::vector<Pixel> texels(GLuint texture, int level) {
    GLint w = 0, h = 0, previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<Pixel> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return out;
}

inline GLint integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

inline std::array<GLint, 4> viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

inline GLint maxSize() { return std::min(integer(GL_MAX_TEXTURE_SIZE), integer(GL_MAX_RENDERBUFFER_SIZE)); }

class NyxOffscreenTest : public vttest::GLContextTest {
protected:
    // Stands for the window frame buffer of a Qt GL widget: not 0, with a
    // viewport of its own and a texture bound on the active unit, all of
    // which the targets must leave as they found them.
    void bindWidgetFramebuffer() {
        glGenFramebuffers(1, &widget_fb_);
        glGenRenderbuffers(1, &widget_rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, widget_rb_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, widget_fb_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, widget_rb_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(3, 4, 50, 60);
        glGenTextures(1, &unit_texture_);
        glBindTexture(GL_TEXTURE_2D, unit_texture_);
    }

    // What bindWidgetFramebuffer set up, as GL has it now.
    void expectWidgetState(char const* when) {
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(widget_fb_)) << when;
        EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), GLint(widget_fb_)) << when;
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{3, 4, 50, 60})) << when;
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(unit_texture_)) << when;
    }

    GLuint widget_fb_ = 0;
    GLuint widget_rb_ = 0;
    GLuint unit_texture_ = 0;
};

}  // namespace offscreen_test
