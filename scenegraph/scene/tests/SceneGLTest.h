#pragma once
// Scene-graph tests that draw: a current render context and a scene, with
// an orthographic view of the square 0..4 x 0..4 filling the window.

#include <GL/gl.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxScene.h"

namespace scenetest {

class SceneGLTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        context_.makeCurrent();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 4, 0, 4, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    NyxContext context_;
    NyxScene scene_;
};

}  // namespace scenetest
