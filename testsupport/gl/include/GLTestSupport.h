#pragma once
// OpenGL in tests: every GL test runs on a compatibility-profile context of
// Mesa's software renderer, without a display.
//
//   class MyGLTest : public vttest::GLContextTest {};
//   TEST_F(MyGLTest, ClearsToRed) { glClearColor(1, 0, 0, 1); ... }

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct SDL_Window;

namespace vttest {

// Chooses SDL's video driver before SDL's video starts: the one named by
// $VT_TEST_VIDEO_DRIVER (e.g. "x11" under Xvfb), else "offscreen", which
// draws through EGL without a display server. Idempotent.
void useTestVideoDriver();

// Keeps Mesa's drivers loaded until the process ends. Drivers that SDL and
// Mesa unload take the addresses of their lasting allocations with them, and
// the sanitizer's leak check then reports those as leaks without a stack.
// useTestVideoDriver calls it; a GL program in a test calls it itself.
void keepGLDriversLoaded();

// Starts SDL's video on the test driver (reference counted by SDL, undone by
// stopTestVideo). False, with SDL's reason in *error, when it cannot start.
bool startTestVideo(std::string* error = nullptr);
void stopTestVideo();

// A test with a current compatibility-profile context, fresh for every test
// (no GL state leaks from one test into the next), on a hidden double-
// buffered window of width x height with 24 depth and 8 stencil bits,
// shared by the tests of one suite.
class GLContextTest : public ::testing::Test {
public:
    static constexpr int width = 256;
    static constexpr int height = 256;

    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    static SDL_Window* window() { return window_; }
    // RGBA of one pixel of the current read buffer (origin bottom left).
    static std::array<uint8_t, 4> readPixel(int x, int y);
    // The pending GL errors, cleared; 0 when none.
    static unsigned glErrors();
    // The GL state a drawing that works around the frame (offscreen
    // targets, its own blending and matrices) must leave as it found:
    // bindings, blend factors, viewport, capabilities, clear colour.
    static std::vector<int> drawState();

private:
    static SDL_Window* window_;
    static std::string setup_error_;
    void* context_ = nullptr;
};

}  // namespace vttest
