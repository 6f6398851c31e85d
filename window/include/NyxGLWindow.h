#pragma once
// Base class of every program window that draws with OpenGL: a window or a
// full-screen display with a compatibility-profile context, the event loop,
// and the translation of keyboard, mouse, window and timer events into the
// virtual event slots below. A program derives from it, sets the members,
// calls initialize and open, then startMessageHandler, and does its work in
// the slots; all of them run on the main thread inside the loop.
//
// SDL2 is the platform: one SDL window (full screen: on the primary display)
// with its GL context. Pointer positions are whole pixels from the top left
// of the drawable (no flip of y).

#include <map>
#include <memory>
#include <string>

#include "KbxTime.h"
#include "NyxIdleTimer.h"

struct SDL_Window;
union SDL_Event;
struct SDL_KeyboardEvent;
struct SDL_WindowEvent;
typedef void* SDL_GLContext;

// A display mode: size in pixels, colour bits per pixel, refresh rate in Hz
// (0: unknown).
struct NyxDisplayMode {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int refresh_rate = 0;
};

class NyxGLWindow {
public:
    // A release within this time of the previous one (of any button) is
    // followed by a double click.
    static constexpr int double_click_ms = 500;
    // The idle timer's period.
    static constexpr std::chrono::microseconds idle_period{1000};
    // resizeWindow's answer when there is no context.
    static constexpr int no_context = -50;

    NyxGLWindow();
    virtual ~NyxGLWindow();
    NyxGLWindow(NyxGLWindow const&) = delete;
    NyxGLWindow& operator=(NyxGLWindow const&) = delete;

    // Event slots, empty here.
    virtual void openWindowEvent() {}
    virtual void closeWindowEvent() {}
    virtual void keyPressEvent(int /*key*/, int /*x*/, int /*y*/) {}
    virtual void keyReleaseEvent(int /*key*/, int /*x*/, int /*y*/) {}
    virtual void mouseClickEvent(int /*button*/, int /*x*/, int /*y*/) {}
    virtual void mouseReleaseEvent(int /*button*/, int /*x*/, int /*y*/) {}
    virtual void mouseDoubleClickEvent(int /*button*/, int /*x*/, int /*y*/) {}
    virtual void mouseMoveEvent(int /*button*/, int /*x*/, int /*y*/) {}
    virtual void mouseWheelEvent(int /*button*/, int /*delta*/, int /*x*/, int /*y*/) {}
    virtual void idleEvent() {}
    virtual void redrawEvent() {}
    virtual void reshapeEvent(int /*width*/, int /*height*/) {}

    // The window constructed last, null once any window is destroyed.
    static NyxGLWindow* getCurrWin() { return curr_win_; }

    // Stores size, colour bits and the title (when not null); the arguments
    // are not used. Full screen, refresh rate, depth bits and samples are
    // members that a derived class sets before open(). True.
    bool initialize(int width, int height, int bpp, char const* title, int argc, char** argv);
    // Opens the window (or the full-screen display) with its context, then
    // sends reshapeEvent(width_, height_) and openWindowEvent(). False, with
    // a log line and no events, when the window or its context cannot be
    // made.
    bool open();
    // Runs the event loop: events go to the slots, and the idle timer calls
    // idleEvent at once and then every millisecond, sleeping in between.
    // Returns when the loop ends: on the quit command (SDL_QUIT, e.g. from
    // SIGINT), on stopMessageHandler(), and after close(), which leaves no
    // window to take commands from.
    void startMessageHandler();
    // Ends the loop once the slot that calls it returns.
    void stopMessageHandler() { quit_ = true; }
    bool handleMessage() { return true; }
    void swapBuffers();
    // Hides (true) or shows the cursor; logs the result at debug level.
    void hideCursor(bool hide);
    // Hides the window, releases the context and the idle timer, switches a
    // changed display mode back, then closeWindowEvent(). True.
    bool close();

    // One platform event through the slots (the loop calls this for each).
    void handleEvent(SDL_Event const& event);
    // The drawable changed size: stores it and sends reshapeEvent, unless
    // the size is the current one (0, nothing sent) or there is no context
    // (no_context, the size kept) or the context cannot be made current
    // (-1, logged).
    int resizeWindow(int width, int height);

protected:
    SDL_GLContext context_ = nullptr;
    SDL_Window* window_ = nullptr;
    // SDL's index of the display used for full screen.
    int display_ = 0;
    // Present while the event loop's idle timer runs.
    std::unique_ptr<NyxIdleTimer> timer_;
    bool mode_switched_ = false;
    NyxDisplayMode saved_mode_;
    // Index of the display the window is on, refreshed on resize.
    int virtual_screen_ = 0;
    bool fullscreen_ = false;
    int width_ = 800;
    int height_ = 600;
    int bpp_ = 16;
    int refresh_rate_ = 0;
    int depth_bits_ = 32;
    // Sent with key events; the window never writes them (a derived class
    // stores the pointer position there).
    int mouse_x_ = 0;
    int mouse_y_ = 0;
    std::string title_ = "NyxTools OpenGL Window";
    int fsaa_samples_ = 0;

    static NyxGLWindow* curr_win_;
    // Time of the last button release (stored time 0 at start).
    static KbxTime click_t;
    // The clock click_t is read by: milliseconds since local midnight
    // (KbxTime::localTime); tests put their own.
    static int (*click_clock_)();

private:
    bool startVideo();
    bool initWindow();
    bool initFullscreen();
    bool checkFSAA(int display);
    // Creates window_ and context_ with the depth asked or, when the
    // platform has none so deep, the nearest shallower one (and without
    // multisampling when that cannot be had), and makes the context current.
    bool createWindowAndContext(unsigned flags, int x, int y, bool multisample);
    void releaseContext();
    void destroyWindow();
    void cleanup();
    void keyDown(SDL_KeyboardEvent const& key);
    void keyUp(SDL_KeyboardEvent const& key);
    void windowEvent(SDL_WindowEvent const& event);
    bool isOurs(unsigned window_id) const;

    bool video_started_ = false;
    bool quit_ = false;
    // The code sent at the press of each held key (by SDL key), so that its
    // release sends that code whatever the modifiers are by then.
    std::map<int, int> held_keys_;
};

namespace Nyx {
// Logs SDL's pending error at error level as "SDL: " and its text, clears it
// and returns -1; 0, and nothing logged, when there is none.
int sdlReportError();
}  // namespace Nyx
