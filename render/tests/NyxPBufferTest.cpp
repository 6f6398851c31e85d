// Pixel buffers on a real GL context: a frame buffer of the window's
// context that is drawn into and read back, with the one render context of
// that GL context, and failures reported, not fatal.

#include "OffscreenTestTools.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxPBuffer.h"

using namespace offscreen_test;
using ::testing::ElementsAre;

namespace {

using NyxPBufferTest = NyxOffscreenTest;

}  // namespace

TEST_F(NyxPBufferTest, DrawsIntoItsSurfaceAndReadsBack) {
    clearTo(blue);
    NyxPBuffer pb(32, 16, NyxPBuffer::ALPHA | NyxPBuffer::DEPTH);
    EXPECT_FALSE(pb.isInitialized());
    ASSERT_TRUE(pb.initialize(false, true));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);

    ASSERT_TRUE(pb.enable());
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(pb.getFramebuffer()));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 32, 16}));
    clearTo(red);
    quad(0, 1, 0, green);
    EXPECT_EQ(readPixel(4, 8), red);
    EXPECT_EQ(readPixel(28, 8), green);
    pb.disable();

    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, width, height}));
    EXPECT_EQ(readPixel(4, 8), blue);
    std::vector<Pixel> const picture = texels(pb.getColorTexture(), 0);
    ASSERT_EQ(picture.size(), 32u * 16u);
    EXPECT_EQ(picture[8 * 32 + 4], red);
    EXPECT_EQ(picture[8 * 32 + 28], green);

    // Drawn again after a mode switch, without a set-up of its own.
    pb.handleModeSwitch();
    ASSERT_TRUE(pb.enable());
    clearTo(green);
    pb.disable();
    EXPECT_EQ(texels(pb.getColorTexture(), 0)[0], green);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxPBufferTest, FlagsChooseTheBuffers) {
    struct Case {
        unsigned flags;
        int alpha, depth, stencil;  // depth: at least
    };
    Case const cases[] = {
        {0, 0, 0, 0},
        {NyxPBuffer::ALPHA, 8, 0, 0},
        {NyxPBuffer::DEPTH, 0, 16, 0},
        {NyxPBuffer::ALPHA | NyxPBuffer::DEPTH | NyxPBuffer::STENCIL, 8, 16, 8},
    };
    for (Case const& c : cases) {
        NyxPBuffer pb(8, 8, c.flags);
        ASSERT_TRUE(pb.initialize(false, true)) << c.flags;
        ASSERT_TRUE(pb.enable());
        EXPECT_EQ(integer(GL_ALPHA_BITS), c.alpha) << c.flags;
        if (c.depth == 0)
            EXPECT_EQ(integer(GL_DEPTH_BITS), 0) << c.flags;
        else
            EXPECT_GE(integer(GL_DEPTH_BITS), c.depth) << c.flags;
        EXPECT_EQ(integer(GL_STENCIL_BITS), c.stencil) << c.flags;
        pb.disable();
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The surface belongs to the window's GL context, so the render context
// current there goes on describing GL while drawing goes to the surface. A
// record of the surface's own would not know that blending is on, would
// skip the glDisable and let the quad blend away.
TEST_F(NyxPBufferTest, DrawsThroughTheOneRecordOfTheContext) {
    NyxContext context;
    context.makeCurrent();
    context.enable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);  // blending keeps what is there

    NyxPBuffer pb(16, 16, 0);
    ASSERT_TRUE(pb.initialize(false, true));
    ASSERT_TRUE(pb.enable());
    clearTo(blue);
    // Drawing code reaches the record through getCurrent().
    NyxContext* const drawing = NyxContext::getCurrent();
    drawing->pushState();
    drawing->disable(GL_BLEND);
    quad(-1, 1, 0, red);
    drawing->popState();
    EXPECT_EQ(readPixel(8, 8), red);
    pb.disable();

    EXPECT_EQ(NyxContext::getCurrent(), &context);
    EXPECT_TRUE(context.getRecord().isEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxPBufferTest, GoesBackToTheFramebufferInUse) {
    bindWidgetFramebuffer();
    {
        NyxPBuffer pb(16, 8, NyxPBuffer::DEPTH);
        ASSERT_TRUE(pb.initialize(false, true));
        expectWidgetState("after initialize");
        ASSERT_TRUE(pb.enable());
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 16, 8}));
        pb.disable();
        expectWidgetState("after disable");
        ASSERT_TRUE(pb.enable());
    }
    expectWidgetState("after destroying an enabled pixel buffer");
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxPBufferTest, FailuresAreReportedNotFatal) {
    int const over = maxSize() + 1;
    NyxPBuffer huge(over, 8, 0);
    NyxPBuffer empty(0, 8, 0);
    NyxPBuffer fine(8, 8, 0);
    bindWidgetFramebuffer();
    {
        LogCapture log;
        EXPECT_FALSE(huge.initialize(false, true));
        EXPECT_FALSE(empty.initialize(false, true));
        // A failed enable still saved what to go back to.
        EXPECT_FALSE(huge.enable());
        glViewport(0, 0, 1, 1);
        huge.disable();
        expectWidgetState("after a failed enable and disable");
        EXPECT_TRUE(fine.initialize(true, true));
        std::string const size = "size " + std::to_string(over) + " x 8 outside 1 .. " + std::to_string(over - 1);
        EXPECT_THAT(log.texts(),
                    ElementsAre("NyxPBuffer::initialize() failed: " + size,
                                "NyxPBuffer::initialize() failed: size 0 x 8 outside 1 .. " + std::to_string(over - 1),
                                "NyxPBuffer::enable() failed: not initialized",
                                "Shared context not supported - ignored.", "NyxPBuffer: 8 x 8, flags 0"));
    }
    EXPECT_FALSE(huge.isInitialized());
    EXPECT_EQ(huge.getFramebuffer(), 0u);
    EXPECT_TRUE(fine.isInitialized());
    EXPECT_EQ(glErrors(), 0u);

    // Without a current GL context there is nothing to draw into.
    SDL_GLContext const current = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(window(), nullptr);
    NyxPBuffer orphan(8, 8, 0);
    {
        LogCapture log;
        EXPECT_FALSE(orphan.initialize(false, false));
        EXPECT_THAT(log.texts(), ElementsAre("NyxPBuffer::initialize() failed: no current OpenGL context"));
    }
    SDL_GL_MakeCurrent(window(), current);
}
