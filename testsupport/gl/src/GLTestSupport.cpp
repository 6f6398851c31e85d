/*
 * Gives each test a fresh OpenGL context on a hidden window that its suite shares. The suite's
 * set-up picks the video driver, starts SDL video and makes the window, keeping any failure as
 * text; each test's SetUp reports that text, then makes its own context current. The reading
 * helpers act on whatever context is current, so they are of use only between SetUp and TearDown.
 */
#include "GLTestSupport.h"

#include <cmath>
#include <cstdlib>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "NyxGLContextSerial.h"
#include "NyxGLDrivers.h"

// Findings of the sanitizers in libraries that are not ours: the session bus
// connection SDL opens on X11 lives until the process ends, and llvmpipe's
// worker threads share state with the driver in ways the thread checker
// cannot see through an uninstrumented library.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" char const* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }

namespace vttest {

SDL_Window* GLContextTest::window_ = nullptr;
std::string GLContextTest::setup_error_;

void keepGLDriversLoaded() { nyxKeepGLDriversLoaded(); }

void useTestVideoDriver() {
    keepGLDriversLoaded();
    char const* driver = std::getenv("VT_TEST_VIDEO_DRIVER");
    // An empty variable counts as unset. The final 1 replaces an SDL_VIDEODRIVER already in the
    // environment, while the 0 below keeps an existing LIBGL_ALWAYS_SOFTWARE.
    setenv("SDL_VIDEODRIVER", driver && *driver ? driver : "offscreen", 1);
    // Mesa's software renderer, whatever the machine has.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

bool startTestVideo(std::string* error) {
    useTestVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

void stopTestVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

namespace {

void setContextAttributes() {
    // SDL keeps these attributes globally and reads them for both the window and the context, so
    // they are set anew before each; the reset drops what a test may have changed.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

}  // namespace

void GLContextTest::SetUpTestSuite() {
    setup_error_.clear();
    if (!startTestVideo(&setup_error_)) {
        // TearDownTestSuite looks for this prefix to tell that video never started.
        setup_error_ = "SDL video: " + setup_error_;
        return;
    }
    setContextAttributes();
    window_ = SDL_CreateWindow("GL test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) setup_error_ = std::string("GL test window: ") + SDL_GetError();
}

void GLContextTest::TearDownTestSuite() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // A failed window still leaves video started, so only the "SDL video" failure skips the stop.
    if (setup_error_.rfind("SDL video", 0) != 0) stopTestVideo();
}

void GLContextTest::SetUp() {
    // A failed assertion leaves only this function; a derived SetUp carries on after it unless it
    // checks. TearDown still runs, hence its test of context_.
    ASSERT_NE(window_, nullptr) << setup_error_;
    setContextAttributes();
    context_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(context_, nullptr) << "GL context: " << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
    // What the program kept of the last test's context is not this one's.
    Nyx::glContextMade();
    glViewport(0, 0, width, height);
}

void GLContextTest::TearDown() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
}

std::array<uint8_t, 4> GLContextTest::readPixel(int x, int y) {
    std::array<uint8_t, 4> px{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Values are compared by position between two calls. The texture entries speak for the active unit
// only.
std::vector<int> GLContextTest::drawState() {
    std::vector<int> out;
    for (GLenum name : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_RENDERBUFFER_BINDING,
                        GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA,
                        GL_TEXTURE_BINDING_2D, GL_MATRIX_MODE, GL_ACTIVE_TEXTURE}) {
        GLint v = 0;
        glGetIntegerv(name, &v);
        out.push_back(v);
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    out.insert(out.end(), viewport, viewport + 4);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_TEXTURE_2D, GL_FOG,
                       GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        out.push_back(glIsEnabled(cap));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Kept in thousandths to fit the int list: 0.25 becomes 250.
    for (float c : clear) out.push_back(static_cast<int>(std::lround(c * 1000)));
    return out;
}

// Returns the first error and drains the others, so a later check starts afresh.
unsigned GLContextTest::glErrors() {
    unsigned first = 0;
    // Bounded: a lost context may report errors forever.
    for (int i = 0; i < 32; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (!first) first = e;
    }
    return first;
}

}  // namespace vttest
