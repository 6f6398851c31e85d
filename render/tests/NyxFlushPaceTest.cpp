// Drawing handed to the renderer mid-frame: never when switched off, not
// again within the interval, not while the renderer is still busy with
// what it was handed last, and a new context's first tick not held up by
// the old context's fence.

#include <cstddef>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxFlushPace.h"
#include "NyxGLContextSerial.h"

namespace {

class NyxFlushPaceTest : public vttest::GLContextTest {
protected:
    void TearDown() override {
        glFinish();
        NyxFlushPace::interval_ms = saved_;
        vttest::GLContextTest::TearDown();
    }
    double const saved_ = NyxFlushPace::interval_ms;
};

// Blended squares over the whole window: milliseconds of raster work.
void fillMany(int squares) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.2f, 0.4f, 0.6f, 0.1f);
    glBegin(GL_QUADS);
    for (int i = 0; i < squares; ++i) {
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
    }
    glEnd();
    glDisable(GL_BLEND);
}

TEST_F(NyxFlushPaceTest, FlushesOncePerIntervalAndNotWhileTheRendererIsBusy) {
    NyxFlushPace::interval_ms = 0.0;
    std::size_t const before = NyxFlushPace::flushes();
    EXPECT_FALSE(NyxFlushPace::tick());
    EXPECT_EQ(NyxFlushPace::flushes(), before);

    // Idle renderer, interval gone by: every tick flushes.
    NyxFlushPace::interval_ms = 1e-9;
    glFinish();
    EXPECT_TRUE(NyxFlushPace::tick());
    glFinish();
    EXPECT_TRUE(NyxFlushPace::tick());
    EXPECT_EQ(NyxFlushPace::flushes(), before + 2);

    // Within the interval: none, however idle.
    NyxFlushPace::interval_ms = 60000.0;
    glFinish();
    EXPECT_FALSE(NyxFlushPace::tick());

    // Handed a long fill, the renderer is still at it a moment later. Tried
    // a few times: the thread may be held up between the two ticks.
    NyxFlushPace::interval_ms = 1e-9;
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        glFinish();
        fillMany(400);
        EXPECT_TRUE(NyxFlushPace::tick());
        held = !NyxFlushPace::tick();
    }
    EXPECT_TRUE(held);
    glFinish();
    EXPECT_TRUE(NyxFlushPace::tick());
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxFlushPaceTest, ANewContextIsNotHeldByTheOldOnesFence) {
    NyxFlushPace::interval_ms = 1e-9;
    glFinish();
    fillMany(400);
    EXPECT_TRUE(NyxFlushPace::tick());
    Nyx::glContextMade();
    EXPECT_TRUE(NyxFlushPace::tick());
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
