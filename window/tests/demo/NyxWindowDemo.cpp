// A small demo of the window: opens 800x600 with a compatibility-profile
// context, logs the GL version, draws frames from the idle timer, takes a
// key and a resize through the event loop, and checks what it drew. Exit
// status 0 when everything arrived; bounded to a few seconds.

#include <chrono>
#include <cstdio>
#include <cstring>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include "GLTestSupport.h"
#include "KbxLogger.h"
#include "NyxAlert.h"
#include "NyxGLWindow.h"
#include "NyxKeyCodes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the whole check from idleEvent, which counts frames, triggers the key and the resize, and
// ends the message loop. The event handlers only set flags, and main reads these once the loop has
// returned.
class DemoWindow : public NyxGLWindow {
public:
    int frames = 0;
    long ticks = 0;
    bool got_key = false;
    bool got_reshape = false;
    bool pixel_ok = false;
    bool compatibility = false;
    // Taken at construction, so the time limit and the logged duration include opening the window.
    Clock::time_point start = Clock::now();

    void openWindowEvent() override {
        auto str = [](GLenum name) {
            // glGetString can return null, for example without a current context, and a null must
            // not reach the %s in the log call.
            GLubyte const* s = glGetString(name);
            return s ? reinterpret_cast<char const*>(s) : "?";
        };
        Kbx::log.logPrintf(Kbx::LOG_INFO, "GL version: %s", str(GL_VERSION));
        Kbx::log.logPrintf(Kbx::LOG_INFO, "GL renderer: %s (%s)", str(GL_RENDERER), str(GL_VENDOR));
        GLint profile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        compatibility = (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Window %d x %d, %s profile", width_, height_,
                           compatibility ? "compatibility" : "core");
    }

    void reshapeEvent(int w, int h) override {
        glViewport(0, 0, w, h);
        // Only the size requested at frame 10 counts. A reshape to the opening 800x600 sets the
        // viewport but leaves the flag alone.
        if (w == 640 && h == 480) got_reshape = true;
    }

    void keyPressEvent(int key, int, int) override {
        if (key == 'g') got_key = true;
    }

    void idleEvent() override {
        ++ticks;
        draw();
        ++frames;
        // Equality makes this happen once, with ten frames already drawn. SDL copies the pushed
        // event, so the local variable may go out of scope.
        if (frames == 10) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = SDLK_g;
            SDL_PushEvent(&e);
            SDL_SetWindowSize(window_, 640, 480);
        }
        // At least 60 frames are drawn even if both events come early. If one of them does not
        // come, the five-second limit ends the loop and its flag stays false.
        bool const done = frames >= 60 && got_key && got_reshape;
        if (done || Clock::now() - start > std::chrono::seconds(5)) {
            // The pixels are read here because the GL context is still open, and on the timeout
            // path as well, so the final log line reports them in either case.
            pixel_ok = checkPixel();
            stopMessageHandler();
        }
    }

private:
    // A red triangle over the whole view on blue, in fixed function.
    void draw() {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Turns one degree per frame about the origin. The origin lies inside the triangle and no
        // vertex is more than 0.3 from it, so the centre stays red and the corners blue at any
        // angle.
        glRotatef(static_cast<float>(frames), 0, 0, 1);
        glColor3f(1, 0, 0);
        glBegin(GL_TRIANGLES);
        glVertex2f(-0.2f, -0.2f);
        glVertex2f(0.2f, -0.2f);
        glVertex2f(0.0f, 0.3f);
        glEnd();
    }

    bool checkPixel() {
        // Draws afresh and reads before swapBuffers, because the back buffer's contents are
        // undefined after a swap.
        draw();
        glFinish();
        unsigned char centre[4] = {}, corner[4] = {};
        glReadPixels(width_ / 2, height_ / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        // glReadPixels counts from the lower left, so this point lies close to that corner, well
        // away from the triangle.
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        swapBuffers();
        return centre[0] == 255 && centre[2] == 0 && corner[0] == 0 && corner[2] == 255;
    }
};

void printAlert(char const* title, char const* message) { std::fprintf(stderr, "%s: %s\n", title, message); }

}  // namespace

int main(int argc, char** argv) {
    // No modal box in a test run.
    Nyx::setAlertHandler(printAlert);
    vttest::keepGLDriversLoaded();
    DemoWindow win;
    win.initialize(800, 600, 32, "Ventara window demo", argc, argv);
    if (!win.open()) {
        Nyx::showAlert("Initialization failed", "Failed to open graphics window!");
        return 1;
    }
    // Asked only after open has succeeded, since SDL has no current driver name until its video
    // part is running.
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Video driver: %s", SDL_GetCurrentVideoDriver());
    // Returns after idleEvent has called stopMessageHandler, so the results below are final.
    win.startMessageHandler();
    double const secs = std::chrono::duration<double>(Clock::now() - win.start).count();
    Kbx::log.logPrintf(Kbx::LOG_INFO, "%d frames, %ld idle ticks in %.2f s; key %s, resize %s, pixels %s", win.frames,
                       win.ticks, secs, win.got_key ? "ok" : "missing", win.got_reshape ? "ok" : "missing",
                       win.pixel_ok ? "ok" : "wrong");
    win.close();
    // The flags are plain members of win and remain readable after close.
    return win.compatibility && win.got_key && win.got_reshape && win.pixel_ok ? 0 : 1;
}
