// Frame-buffer textures on a real GL context: drawing lands in the texture,
// a depth texture answers the shadow test, the frame buffer and viewport in
// use come back (not 0: a Qt widget's window frame buffer is not), and
// refused or incomplete set-ups are reported.

#include "OffscreenTestTools.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KbxRef.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFBOTexture.h"
#include "NyxPBuffer.h"
#include "NyxState.h"
#include "NyxTextureManager.h"
#include "NyxTextureUnit.h"

using namespace offscreen_test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using NyxFBOTextureTest = NyxOffscreenTest;

}  // namespace

// The level is the whole part of log2 of the smaller side: 200 lies between 128 and 256, so 300 x
// 200 gives 7. The larger side may still be longer than one texel there, as with 64 x 32, which
// ends at 2 x 1.
TEST(NyxFBOTextureMipTest, LastLevelFollowsTheSmallerSide) {
    struct Case {
        int width, height, level;
    };
    Case const cases[] = {{1, 1, 0}, {512, 256, 8}, {256, 512, 8}, {300, 200, 7}, {2, 4096, 1}, {64, 32, 5}};
    for (Case const& c : cases)
        EXPECT_EQ(NyxFBOTexture::maxMipLevel(c.width, c.height), c.level) << c.width << " x " << c.height;
}

TEST_F(NyxFBOTextureTest, DrawsIntoTheTextureAndRebuildsMipLevelsAtFirstUse) {
    NyxTextureManager manager;
    KbxRef<NyxFBOTexture> tex = new NyxFBOTexture(&manager, 64, 32, 24, NyxImage::RGBA_32, GL_TEXTURE_2D);
    ASSERT_TRUE(tex->initBuffers());
    EXPECT_NE(tex->gl_name_, 0u);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);

    tex->enableBuffers();
    EXPECT_EQ(NyxFBOTexture::currentFramebuffer(), tex->fb_);
    // The caller sets the viewport to the target's size after enabling it; disableBuffers() brings
    // back the previous one, as checked below.
    glViewport(0, 0, 64, 32);
    clearTo(red);
    quad(0, 1, 0, green);
    tex->disableBuffers();
    EXPECT_EQ(NyxFBOTexture::currentFramebuffer(), 0u);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, width, height}));
    // Drawing changes level 0 alone, so disabling marks the smaller levels as out of date.
    EXPECT_TRUE(tex->regen_mipmaps_);

    std::vector<Pixel> level0 = texels(tex->gl_name_, 0);
    ASSERT_EQ(level0.size(), 64u * 32u);
    // Texels are indexed row * 64 + column. The quad covers x from 0 to 1, the right half, so
    // column 8 keeps the cleared red and column 56 is green.
    EXPECT_EQ(level0[16 * 64 + 8], red);
    EXPECT_EQ(level0[16 * 64 + 56], green);

    // The last level (2 x 1) is rebuilt by the first apply, not before.
    NyxTextureUnit record;
    tex->apply(record);
    EXPECT_EQ(record.texture_.get(), tex.get());
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(tex->gl_name_));
    EXPECT_FALSE(tex->regen_mipmaps_);
    EXPECT_THAT(texels(tex->gl_name_, 5), ElementsAre(red, green));

    // Pinned: the manager neither counts nor evicts it.
    EXPECT_FALSE(tex->unload());
    EXPECT_EQ(manager.getUsedBytes(), 0);
    EXPECT_EQ(glErrors(), 0u);

    // Without mip levels nothing is marked for rebuilding.
    KbxRef<NyxFBOTexture> plain = new NyxFBOTexture(nullptr, 8, 8, 0, NyxImage::RGB_24, GL_TEXTURE_2D);
    // A minifying filter that reads no mip levels is what turns the rebuilding off.
    plain->min_filter_ = GL_LINEAR;
    ASSERT_TRUE(plain->initBuffers());
    plain->enableBuffers();
    plain->disableBuffers();
    EXPECT_FALSE(plain->regen_mipmaps_);
    record.texture_ = nullptr;
}

TEST_F(NyxFBOTextureTest, DepthBufferKeepsTheNearerQuad) {
    struct Case {
        int depth_bits;
        Pixel expected;  // green is drawn first and nearer
    };
    // With a depth buffer the later, farther blue quad is rejected. With 0 bits there is nothing
    // to test against, even with GL_DEPTH_TEST enabled, so the quad drawn last wins.
    Case const cases[] = {{24, green}, {0, blue}};
    for (Case const& c : cases) {
        KbxRef<NyxFBOTexture> tex = new NyxFBOTexture(nullptr, 16, 16, c.depth_bits, NyxImage::RGBA_32, GL_TEXTURE_2D);
        ASSERT_TRUE(tex->initBuffers()) << c.depth_bits;
        tex->enableBuffers();
        glViewport(0, 0, 16, 16);
        clearTo(red);
        glEnable(GL_DEPTH_TEST);
        quad(-1, 1, -0.5f, green);
        quad(-1, 1, 0.5f, blue);
        glDisable(GL_DEPTH_TEST);
        // Checked twice: here in the bound frame buffer, and after disabling in the texture
        // itself, to show that the drawing really ended up there.
        EXPECT_EQ(readPixel(8, 8), c.expected) << c.depth_bits;
        tex->disableBuffers();
        EXPECT_EQ(texels(tex->gl_name_, 0)[8 * 16 + 8], c.expected) << c.depth_bits;
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxFBOTextureTest, DepthTextureAnswersTheShadowTest) {
    KbxRef<NyxFBOTexture> shadow = new NyxFBOTexture(nullptr);
    ASSERT_TRUE(shadow->initDepthBuffer(64, 64, 24));
    glBindTexture(GL_TEXTURE_2D, shadow->gl_name_);
    GLint format = 0, compare = 0, func = 0, wrap = 0, filter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &func);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    // Unbinds the texture before it becomes a render target below.
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT24);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(filter, GL_LINEAR);

    // The occluder covers the left half at window depth 0.25; the right
    // half keeps the cleared 1.0.
    shadow->enableBuffers();
    // There is no colour attachment to write to, so colour output must be switched off for this
    // frame buffer.
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_NONE);
    glViewport(0, 0, 64, 64);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    quad(-1, 0, -0.5f, red);
    glDisable(GL_DEPTH_TEST);
    shadow->disableBuffers();

    // Sampled through a render state: r is the receiver's depth, lit (1)
    // where r <= the stored depth.
    NyxContext context;
    // The context has to be current before a state is applied through it.
    context.makeCurrent();
    NyxState state;
    state.enableTexture(GL_TEXTURE_2D, 0);
    state.setTexture(shadow.get(), 0);
    context.apply(state);
    struct Case {
        float r;
        uint8_t left, right;
    };
    // The left half stores 0.25 and the right 1.0. r = 0.1 passes on both sides and 0.5 fails
    // against 0.25. r = 1.0 still passes on the right because the comparison is less-or-equal.
    Case const cases[] = {{0.1f, 255, 255}, {0.5f, 0, 255}, {1.0f, 0, 255}};
    for (Case const& c : cases) {
        clearTo(red);
        quad(-1, 1, 0, {255, 255, 255, 255}, c.r);
        // Samples the middle of each half, away from the boundary, where linear filtering could
        // mix lit and shadowed results.
        EXPECT_EQ(readPixel(width / 4, height / 2)[0], c.left) << "r " << c.r;
        EXPECT_EQ(readPixel(3 * width / 4, height / 2)[0], c.right) << "r " << c.r;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Starts from a frame buffer other than 0, so code that simply bound 0 when finished would fail
// here.
TEST_F(NyxFBOTextureTest, GoesBackToTheFramebufferInUse) {
    bindWidgetFramebuffer();
    KbxRef<NyxFBOTexture> a = new NyxFBOTexture(nullptr, 32, 32, 24, NyxImage::RGBA_32, GL_TEXTURE_2D);
    ASSERT_TRUE(a->initBuffers());
    expectWidgetState("after the colour set-up");
    KbxRef<NyxFBOTexture> b = new NyxFBOTexture(nullptr);
    ASSERT_TRUE(b->initDepthBuffer(32, 32, 16));
    expectWidgetState("after the depth set-up");

    // Enabled twice, disabled once: back where it started.
    a->enableBuffers();
    glViewport(0, 0, 32, 32);
    a->enableBuffers();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(a->fb_));
    a->disableBuffers();
    expectWidgetState("after enable, enable, disable");
    // currentFramebuffer() reports the target enabled through this class, not GL's binding: it is
    // 0 here even though the widget's frame buffer is bound.
    EXPECT_EQ(NyxFBOTexture::currentFramebuffer(), 0u);

    // Nested targets unwind one by one.
    a->enableBuffers();
    b->enableBuffers();
    EXPECT_EQ(NyxFBOTexture::currentFramebuffer(), b->fb_);
    b->disableBuffers();
    // Disabling the inner target returns to the one enabled before it, not straight to the
    // widget's frame buffer.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(a->fb_));
    EXPECT_EQ(NyxFBOTexture::currentFramebuffer(), a->fb_);
    {
        // A different kind of off-screen target nested inside must also return to a's frame
        // buffer. The scope destroys it while a is still enabled.
        NyxPBuffer pb(16, 16, 0);
        ASSERT_TRUE(pb.initialize(false, true));
        ASSERT_TRUE(pb.enable());
        pb.disable();
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(a->fb_));
    }
    // A target destroyed while enabled hands the frame buffer back first.
    a = nullptr;
    expectWidgetState("after destroying an enabled target");
    EXPECT_EQ(NyxFBOTexture::currentFramebuffer(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxFBOTextureTest, RefusedSetUpsAreReportedAndCreateNothing) {
    // One past the largest size accepted, so the checks sit right on the limit whatever the driver
    // supports.
    int const over = maxSize() + 1;
    KbxRef<NyxFBOTexture> wide = new NyxFBOTexture(nullptr, over, 16, 24, NyxImage::RGBA_32, GL_TEXTURE_2D);
    KbxRef<NyxFBOTexture> unsized = new NyxFBOTexture(nullptr);
    KbxRef<NyxFBOTexture> depth = new NyxFBOTexture(nullptr);
    KbxRef<NyxFBOTexture> other = new NyxFBOTexture(nullptr, 16, 16, 0, NyxImage::RGBA_32, GL_TEXTURE_2D);
    KbxRef<NyxFBOTexture> enabled = new NyxFBOTexture(nullptr, 16, 16, 0, NyxImage::RGBA_32, GL_TEXTURE_2D);
    ASSERT_TRUE(enabled->initBuffers());

    // Capture starts after the valid set-up above, so its messages stay out of the list.
    LogCapture log;
    EXPECT_FALSE(wide->initBuffers());
    EXPECT_FALSE(unsized->initBuffers());  // no size given
    EXPECT_FALSE(depth->initDepthBuffer(16, over, 24));
    EXPECT_FALSE(depth->initDepthBuffer(64, 64, 8));
    EXPECT_FALSE(other->initMultisampleBuffers(4));
    // Setting up a target while another is enabled is refused, and the message names the frame
    // buffer in use. The same object succeeds later, once nothing is enabled.
    enabled->enableBuffers();
    EXPECT_FALSE(other->initBuffers());
    enabled->disableBuffers();
    std::vector<std::string> const lines = log.texts();
    std::string const size = "size " + std::to_string(over) + " x 16 outside 1 .. " + std::to_string(over - 1);
    // Contains() rather than an exact list, because initBuffers() also logs lines that aren't
    // refusals, such as the size line seen further down.
    EXPECT_THAT(lines, Contains("NyxFBOTexture: initBuffers(): " + size));
    EXPECT_THAT(lines, Contains(HasSubstr("NyxFBOTexture: initBuffers(): size -1 x -1")));
    EXPECT_THAT(lines, Contains(HasSubstr("NyxFBOTexture::initDepthBuffer() size 16 x ")));
    EXPECT_THAT(lines, Contains("NyxFBOTexture::initDepthBuffer() Unsupported depth = 8"));
    EXPECT_THAT(lines, Contains("NyxFBOTexture: initMultisampleBuffers(): Multisample FBO not supported"));
    EXPECT_THAT(lines, Contains("NyxFBOTexture: initBuffers(): already bound to FBO " + std::to_string(enabled->fb_)));
    for (NyxFBOTexture* t : {wide.get(), unsized.get(), depth.get(), other.get()}) {
        EXPECT_EQ(t->gl_name_, 0u);
        EXPECT_EQ(t->fb_, 0u);
    }
    EXPECT_EQ(glErrors(), 0u);

    // Refusals leave the object usable for a later attempt; a second set-up
    // is refused and keeps the first one's objects.
    EXPECT_TRUE(other->initBuffers());
    EXPECT_TRUE(depth->initDepthBuffer(64, 64, 32));
    // Remembered so that the refused second set-up can be shown to have replaced neither object.
    std::uint32_t const name = depth->gl_name_, fb = depth->fb_;
    LogCapture again;
    EXPECT_FALSE(depth->initDepthBuffer(64, 64, 32));
    EXPECT_FALSE(other->initBuffers());
    // Order and count matter here: initBuffers() logs the requested size first and then refuses,
    // giving two lines for the one call.
    EXPECT_THAT(again.texts(), ElementsAre("NyxFBOTexture::initDepthBuffer() already set up",
                                           "NyxFBOTexture: initBuffers(): 16 x 16, 0bpp",
                                           "NyxFBOTexture: initBuffers(): already set up"));
    EXPECT_EQ(depth->gl_name_, name);
    EXPECT_EQ(depth->fb_, fb);
}

TEST_F(NyxFBOTextureTest, IncompleteFramebufferIsReportedWithItsReason) {
    // Never set up itself: checkFBOStatus() looks at whichever frame buffer is bound, so a bare
    // one made by hand is enough to trigger the report.
    KbxRef<NyxFBOTexture> tex = new NyxFBOTexture(nullptr);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    LogCapture log;
    // A newly generated frame buffer has no attachments, which GL reports as a missing attachment.
    EXPECT_FALSE(tex->checkFBOStatus());
    EXPECT_THAT(log.texts(), ElementsAre("NyxFBOTexture: initBuffers() failed, FBO not complete!: ",
                                         "Reason: FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    // With the default frame buffer bound again, the same object reports success, so the earlier
    // failure wasn't stored in it.
    EXPECT_TRUE(tex->checkFBOStatus());
}
