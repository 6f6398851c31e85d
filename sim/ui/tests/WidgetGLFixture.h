#pragma once
// The widget tests' GL fixture: the data tree's fonts through the style, a
// widget clock the test sets (now_), and the screen mapped 1:1 onto the
// test window's pixels, cleared to black.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxFontManager.h"
#include "VskDataDir.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"

namespace uitest {

class WidgetGLFixture : public vttest::GLContextTest {
protected:
    explicit WidgetGLFixture(double start = 0) : now_(start) {}

    void SetUp() override {
        vttest::GLContextTest::SetUp();
        Vsk::data_dir = VT_TEST_DATA_DIR;
        ASSERT_TRUE(VskStyle::init(12));
        VskWidgetClock::setSource([this] { return now_; });
        showScreenFrom(0, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        VskWidgetClock::setSource(nullptr);
        VskStyle::cleanup();
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        vttest::GLContextTest::TearDown();
    }
    // Screen pixel (x0, y0) lands on the test window's pixel (0, 0).
    static void showScreenFrom(float x0, float y0) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(x0, x0 + width, y0, y0 + height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    double now_;
};

}  // namespace uitest
