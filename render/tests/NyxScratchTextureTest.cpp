// The scratch texture pictures are drawn in: grown only when a larger one
// is asked for, sizes GL cannot hold refused with a line, and the copy into
// a texture of its own taking the lower-left corner of what was drawn, the
// caller's bindings left as found.

#include "OffscreenTestTools.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "NyxScratchTexture.h"

using namespace offscreen_test;
using ::testing::ElementsAre;

namespace {

using NyxScratchTextureTest = NyxOffscreenTest;

GLint levelWidth(GLuint texture) {
    GLint w = 0, previous = integer(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return w;
}

TEST_F(NyxScratchTextureTest, GrowsOnlyForALargerPictureAndRefusesWhatGLCannotHold) {
    bindWidgetFramebuffer();
    NyxScratchTexture scratch;
    GLuint const name = scratch.texture(64);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(levelWidth(name), 64);
    EXPECT_EQ(scratch.texture(32), name);
    EXPECT_EQ(levelWidth(name), 64);
    EXPECT_EQ(scratch.texture(128), name);
    EXPECT_EQ(levelWidth(name), 128);
    expectWidgetState("after growing");
    {
        LogCapture log;
        GLint const over = maxSize() + 1;
        EXPECT_EQ(scratch.texture(over), 0u);
        EXPECT_EQ(scratch.texture(0), 0u);
        EXPECT_THAT(log.texts(), ElementsAre("NyxScratchTexture: size " + std::to_string(over) + " x " +
                                             std::to_string(over) + " outside 1 .. " + std::to_string(over - 1)));
    }
    // The one made before is still there.
    EXPECT_EQ(scratch.texture(16), name);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxScratchTextureTest, CopyTakesTheLowerLeftCornerIntoTheTarget) {
    NyxScratchTexture scratch;
    GLuint const name = scratch.texture(32);
    ASSERT_NE(name, 0u);
    GLuint fb = 0, target = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // A 16 x 16 picture in the 32 x 32 scratch: green at its left half.
    glViewport(0, 0, 16, 16);
    clearTo(blue);
    glDisable(GL_TEXTURE_2D);
    quad(-1, 0, 0, green);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint const other = 0;
    glBindTexture(GL_TEXTURE_2D, other);
    NyxScratchTexture::copyInto(target, 16);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(other));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(fb));
    // A rectangle: its width and height, not a square of either.
    GLuint strip = 0;
    glGenTextures(1, &strip);
    glBindTexture(GL_TEXTURE_2D, strip);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 12, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, other);
    NyxScratchTexture::copyInto(strip, 12, 4);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(other));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<Pixel> const t = texels(target, 0);
    ASSERT_EQ(t.size(), 256u);
    EXPECT_EQ(t[8 * 16 + 2], green);
    EXPECT_EQ(t[8 * 16 + 13], blue);
    std::vector<Pixel> const r = texels(strip, 0);
    ASSERT_EQ(r.size(), 48u);
    EXPECT_EQ(r[2 * 12 + 1], green);
    EXPECT_EQ(r[2 * 12 + 10], blue);
    glDeleteTextures(1, &strip);
    glDeleteTextures(1, &target);
    glDeleteFramebuffers(1, &fb);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
