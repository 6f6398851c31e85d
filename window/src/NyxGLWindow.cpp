/*
 * Creates a GL window through SDL, windowed or full screen, and turns SDL's events into calls of
 * the class's own event methods. initialize stores the wanted size and title; open starts video,
 * builds window and context and reports the size reached; startMessageHandler then delivers events
 * and idle ticks until quit_ is set. close gives up the context but only hides the window, which
 * lives on until the next open or the destructor. Handlers may close the window, so the loop looks
 * at quit_ and timer_ again after they have run.
 */
#include "NyxGLWindow.h"

#include <thread>
#include <vector>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include "KbxLogger.h"
#include "NyxGLContextSerial.h"
#include "NyxGLDrivers.h"
#include "NyxGLVersion.h"
#include "NyxKeyCodes.h"

NyxGLWindow* NyxGLWindow::curr_win_ = nullptr;
KbxTime NyxGLWindow::click_t;
int (*NyxGLWindow::click_clock_)() = &KbxTime::localTime;

namespace Nyx {

// The result rests on SDL's error text alone: 0 when there is none, else -1. The text is cleared
// after logging, since SDL keeps it until then and a later call would report it again.
int sdlReportError() {
    char const* text = SDL_GetError();
    if (!text || !*text) return 0;
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "SDL: %s", text);
    SDL_ClearError();
    return -1;
}

}  // namespace Nyx

namespace {

// SDL's pixel format for a display mode of the given colour depth; 0 (the
// desktop's) when the depth names none.
Uint32 pixelFormatForBpp(int bpp) {
    switch (bpp) {
        case 15: return SDL_PIXELFORMAT_RGB555;
        case 16: return SDL_PIXELFORMAT_RGB565;
        case 24: return SDL_PIXELFORMAT_RGB24;
        case 32: return SDL_PIXELFORMAT_RGB888;
        default: return 0;
    }
}

NyxDisplayMode toDisplayMode(SDL_DisplayMode const& m) {
    // SDL counts only the colour bits of a format, so a mode in SDL_PIXELFORMAT_RGB888 is recorded
    // with 24 bits although each pixel takes 32.
    return {m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

void setContextAttributes(int depth_bits, int samples) {
    // These must be set before the window is created, because SDL chooses the window's pixel
    // format from them. The reset drops what an earlier attempt or the FSAA probe asked for.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}

}  // namespace

NyxGLWindow::NyxGLWindow() { curr_win_ = this; }

NyxGLWindow::~NyxGLWindow() {
    // Runs even when the window was closed before, so the steps of close must bear repetition. The
    // video subsystem goes last, after the window that depends on it.
    close();
    curr_win_ = nullptr;
    destroyWindow();
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool NyxGLWindow::initialize(int width, int height, int bpp, char const* title, int, char**) {
    width_ = width;
    height_ = height;
    bpp_ = bpp;
    if (title) title_ = title;
    return true;
}

bool NyxGLWindow::startVideo() {
    if (video_started_) return true;
    nyxKeepGLDriversLoadedForLeakCheck();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "SDL: no video: %s", SDL_GetError());
        SDL_ClearError();
        return false;
    }
    // SDL counts the starts of a subsystem; this flag keeps it to one start, matched by the one
    // quit in the destructor.
    video_started_ = true;
    return true;
}

bool NyxGLWindow::open() {
    // A second open starts from scratch instead of leaking the first window.
    cleanup();
    // Has to follow cleanup, which needs the old window to leave full screen.
    destroyWindow();
    if (!startVideo()) return false;
    if (!(fullscreen_ ? initFullscreen() : initWindow())) return false;
    // The init methods have replaced width_ and height_ with the size really obtained, so the
    // handler gets that and not the size asked for.
    reshapeEvent(width_, height_);
    openWindowEvent();
    return true;
}

bool NyxGLWindow::createWindowAndContext(unsigned flags, int x, int y, bool multisample) {
    // Depth is lowered before multisampling is given up. Asked for 32 bits and 4 samples, the
    // attempts run 32/4, 24/4, 16/4, then 32/0, 24/0, 16/0; asked for 16 bits, no other depth is
    // tried.
    std::vector<int> depths{depth_bits_};
    for (int d : {24, 16})
        if (d < depth_bits_) depths.push_back(d);
    std::vector<int> sample_counts{multisample ? fsaa_samples_ : 0};
    if (multisample) sample_counts.push_back(0);

    std::string reason;
    for (int samples : sample_counts) {
        for (int depth : depths) {
            setContextAttributes(depth, samples);
            window_ = SDL_CreateWindow(title_.c_str(), x, y, width_, height_, flags);
            if (window_) {
                context_ = SDL_GL_CreateContext(window_);
                if (context_) {
                    if (depth != depth_bits_ || (multisample && samples == 0)) {
                        int got = depth;
                        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &got);
                        Kbx::log.logPrintf(Kbx::LOG_INFO, "GL window: %d bits Z buffer, %d samples (asked %d, %d)",
                                           got, samples, depth_bits_, multisample ? fsaa_samples_ : 0);
                    }
                    // A failure here ends the search with false; weaker formats are tried only
                    // when the window or context cannot be created.
                    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
                        Kbx::log.logPrintf(Kbx::LOG_ERROR, "SDL: cannot make the GL context current: %s",
                                           SDL_GetError());
                        SDL_ClearError();
                        destroyWindow();
                        return false;
                    }
                    Nyx::glContextMade();
                    return true;
                }
                // The pixel format belongs to the window, so another format needs a new window and
                // not just a new context.
                SDL_DestroyWindow(window_);
                window_ = nullptr;
            }
            // Copied into a string because SDL_ClearError empties SDL's own buffer. After the
            // loops it holds the reason of the last attempt.
            reason = SDL_GetError();
            SDL_ClearError();
        }
    }
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "SDL: cannot create the GL window: %s", reason.c_str());
    return false;
}

bool NyxGLWindow::initWindow() {
    mode_switched_ = false;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "initWindow(%d, %d)", width_, height_);
    unsigned const flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (!createWindowAndContext(flags, 100, 100, false)) return false;
    // No wait for the vertical retrace; a platform without the setting
    // still draws.
    if (SDL_GL_SetSwapInterval(0) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "SDL: swap interval 0: %s", SDL_GetError());
        SDL_ClearError();
    }
    // Remembered so that resizeWindow can notice a move to another display.
    virtual_screen_ = SDL_GetWindowDisplayIndex(window_);
    SDL_ShowWindow(window_);
    // The drawable size is in pixels and can exceed the window size on a high-density display;
    // from here on width_ and height_ count pixels.
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    return true;
}

bool NyxGLWindow::initFullscreen() {
    display_ = 0;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "initFullscreen(%d, %d, %d, %d)", width_, height_, bpp_, refresh_rate_);
    // Probed before the real window exists, because the sample count must be settled when that
    // window is created.
    bool const fsaa = checkFSAA(display_);

    SDL_DisplayMode wanted{pixelFormatForBpp(bpp_), width_, height_, refresh_rate_, nullptr};
    SDL_DisplayMode mode{};
    SDL_DisplayMode current{};
    bool const have_mode = SDL_GetClosestDisplayMode(display_, &wanted, &mode) != nullptr;
    if (have_mode && SDL_GetCurrentDisplayMode(display_, &current) == 0) {
        saved_mode_ = toDisplayMode(current);
        mode_switched_ = true;
        // A driver without real modes answers 0 for "any size".
        if (mode.w > 0 && mode.h > 0) {
            width_ = mode.w;
            height_ = mode.h;
        } else {
            // The mode is handed to SDL_SetWindowDisplayMode below, so zeros are replaced with the
            // size asked for.
            mode.w = width_;
            mode.h = height_;
        }
    }
    // Without a matching mode the display keeps its own.
    unsigned const flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                           (mode_switched_ ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    int const pos = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display_));
    if (!createWindowAndContext(flags, pos, pos, fsaa && fsaa_samples_ != 0)) return false;
    // Done while the window is still hidden, so it is first shown in the chosen mode. On failure
    // window and context stay until the next open or the destructor removes them.
    if (mode_switched_ && SDL_SetWindowDisplayMode(window_, &mode) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "SDL: display mode %dx%d: %s", mode.w, mode.h, SDL_GetError());
        SDL_ClearError();
        return false;
    }
    if (SDL_GL_SetSwapInterval(0) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "SDL: swap interval 0: %s", SDL_GetError());
        SDL_ClearError();
    }
    SDL_ShowWindow(window_);
    virtual_screen_ = SDL_GetWindowDisplayIndex(window_);
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    return true;
}

// Makes a hidden 16 by 16 window with its own context, as GL's strings can be read only with a
// context current. The answer stays false when window or context cannot be made.
bool NyxGLWindow::checkFSAA(int display) {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Check for FSAA");
    SDL_Window* prev_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext prev_context = SDL_GL_GetCurrentContext();
    bool answer = false;

    setContextAttributes(16, 0);
    int const pos = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display));
    SDL_Window* probe = SDL_CreateWindow("FSAA check", pos, pos, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = probe ? SDL_GL_CreateContext(probe) : nullptr;
    if (context && SDL_GL_MakeCurrent(probe, context) == 0) {
        auto str = [](GLenum name) {
            GLubyte const* s = glGetString(name);
            // glGetString gives null on error; the empty string then packs to version 0.
            return s ? reinterpret_cast<char const*>(s) : "";
        };
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "GL_RENDERER: %s", str(GL_RENDERER));
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "GL_VENDOR:   %s", str(GL_VENDOR));
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "GL_VERSION:  %s", str(GL_VERSION));
        answer = Nyx::multisampleSupported(Nyx::packGLVersion(str(GL_VERSION)), str(GL_EXTENSIONS));
    }
    // Drops any error of the probe, which would otherwise turn up in a later sdlReportError.
    SDL_ClearError();
    if (context) SDL_GL_DeleteContext(context);
    if (probe) SDL_DestroyWindow(probe);
    // Puts back the context that was current before; with none, both arguments are null and
    // nothing stays current.
    SDL_GL_MakeCurrent(prev_window, prev_context);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Multisample = %s", answer ? "true" : "false");
    return answer;
}

void NyxGLWindow::startMessageHandler() {
    if (!startVideo()) return;
    // close leaves quit_ set and cleanup deletes the timer, so both are made anew for each run of
    // the loop.
    quit_ = false;
    timer_ = std::make_unique<NyxIdleTimer>(idle_period, NyxIdleTimer::Clock::now());
    SDL_Event event;
    while (!quit_) {
        // One look at the platform per pass; X11 pays system calls for each.
        SDL_PumpEvents();
        // quit_ is tested before each event, so nothing more is delivered once a handler has
        // closed the window.
        while (!quit_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            handleEvent(event);
        if (quit_) break;
        if (!timer_) {
            // Closed: nothing to tick; wait for events.
            if (SDL_WaitEventTimeout(&event, 100)) handleEvent(event);
            continue;
        }
        auto now = NyxIdleTimer::Clock::now();
        if (timer_->due(now)) {
            // Must come before idleEvent, which may close the window and with it delete the timer.
            timer_->fired(now);
            idleEvent();
            now = NyxIdleTimer::Clock::now();
        }
        // The time was read again because idleEvent may have run past the next tick; then there is
        // no sleep and the loop goes straight back to the events. Input arriving during a sleep
        // waits until it ends.
        if (!quit_ && timer_ && !timer_->due(now)) std::this_thread::sleep_until(timer_->next());
    }
    timer_.reset();
}

void NyxGLWindow::swapBuffers() {
    if (window_ && context_) SDL_GL_SwapWindow(window_);
}

void NyxGLWindow::hideCursor(bool hide) {
    int rc = SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    // SDL_ShowCursor returns the cursor state or a negative error; success is logged as 0 either
    // way.
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "%s cursor = %d", hide ? "hide" : "show", rc < 0 ? rc : 0);
}

bool NyxGLWindow::close() {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "NyxGLWindow::close()");
    if (window_) SDL_HideWindow(window_);
    cleanup();
    quit_ = true;
    held_keys_.clear();
    // The context is already gone at this point, so a handler cannot make GL calls for this
    // window.
    closeWindowEvent();
    return true;
}

void NyxGLWindow::releaseContext() {
    // Both cleanup and destroyWindow come through here, often one after the other; the null test
    // makes the second call do nothing.
    if (!context_) return;
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
}

void NyxGLWindow::cleanup() {
    releaseContext();
    timer_.reset();
    if (fullscreen_ && mode_switched_ && window_) {
        // Leaving full screen gives the display its saved mode back.
        SDL_SetWindowFullscreen(window_, 0);
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "display mode back to %dx%d", saved_mode_.width, saved_mode_.height);
    }
    mode_switched_ = false;
}

void NyxGLWindow::destroyWindow() {
    releaseContext();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

int NyxGLWindow::resizeWindow(int width, int height) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "resizeWindow(%d, %d)", width, height);
    // SDL also sends size events for a size already known; these end here without another
    // reshapeEvent.
    if (width == width_ && height == height_) return 0;
    width_ = width;
    height_ = height;
    // The new size is kept even without a context, and the next open asks for it.
    if (!context_) return no_context;
    int result = 0;
    if (SDL_GL_MakeCurrent(window_, context_) != 0) result = Nyx::sdlReportError();
    int const screen = SDL_GetWindowDisplayIndex(window_);
    if (screen >= 0 && screen != virtual_screen_) virtual_screen_ = screen;
    // A failed display query leaves an error text behind that is of no interest here.
    SDL_ClearError();
    if (result == 0) reshapeEvent(width, height);
    return result;
}

bool NyxGLWindow::isOurs(unsigned window_id) const {
    // SDL uses id 0 for events tied to no window. Those are accepted, as is everything while there
    // is no window to compare with.
    return window_id == 0 || !window_ || window_id == SDL_GetWindowID(window_);
}

void NyxGLWindow::handleEvent(SDL_Event const& event) {
    switch (event.type) {
        case SDL_QUIT:
            // Only ends the loop; the context and window are left for close or the destructor.
            quit_ = true;
            break;
        case SDL_KEYDOWN:
            if (isOurs(event.key.windowID)) keyDown(event.key);
            break;
        case SDL_KEYUP:
            if (isOurs(event.key.windowID)) keyUp(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (isOurs(event.button.windowID))
                mouseClickEvent(Nyx::buttonCode(event.button.button, SDL_GetModState()), event.button.x,
                                event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (isOurs(event.button.windowID)) {
                int const now = click_clock_();
                bool const doubled = KbxTime::interval(click_t.ms_, now) < double_click_ms;
                // The second release of a pair opens none: a third quick
                // one starts a new pair, so a triple click toggles once.
                int const back = now - double_click_ms;
                // Moving the stored time back by the limit makes the next interval too long. With
                // a limit of 500, releases at 10000 and 10200 form a pair and store 9700, so one
                // at 10400 is 700 away. Times are milliseconds of the day: at 200 the result -300
                // wraps to 86399700.
                click_t.ms_ = !doubled ? now : back < 0 ? back + 24 * 3600 * 1000 : back;
                int const button = Nyx::buttonCode(event.button.button, SDL_GetModState());
                mouseReleaseEvent(button, event.button.x, event.button.y);
                if (doubled) mouseDoubleClickEvent(button, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (isOurs(event.motion.windowID))
                mouseMoveEvent(Nyx::dragButtonCode(event.motion.state, SDL_GetModState()), event.motion.x,
                               event.motion.y);
            break;
        case SDL_MOUSEWHEEL:
            // One event per turned axis, the delta as SDL gives it.
            if (isOurs(event.wheel.windowID)) {
                if (event.wheel.y != 0) mouseWheelEvent(0, event.wheel.y, event.wheel.mouseX, event.wheel.mouseY);
                if (event.wheel.x != 0) mouseWheelEvent(0, event.wheel.x, event.wheel.mouseX, event.wheel.mouseY);
            }
            break;
        case SDL_WINDOWEVENT:
            if (isOurs(event.window.windowID)) windowEvent(event.window);
            break;
        default:
            break;
    }
}

void NyxGLWindow::windowEvent(SDL_WindowEvent const& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (!fullscreen_) redrawEvent();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = event.data1;
            int h = event.data2;
            // The event carries window units, while width_ and height_ count pixels, so the
            // drawable size replaces them when there is a window.
            if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
            resizeWindow(w, h);
            break;
        }
        default:
            break;
    }
}

void NyxGLWindow::keyDown(SDL_KeyboardEvent const& key) {
    int const code = Nyx::keyCode(key.keysym.sym, key.keysym.mod);
    if (code < 0) return;
    auto held = held_keys_.find(key.keysym.sym);
    if (held != held_keys_.end() && held->second != code) {
        // A repeat whose modifiers changed: the old code is let go first, so
        // every code pressed is released once.
        int const old = held->second;
        // Stored before the handler is called: a handler that closes the window clears held_keys_,
        // after which held may not be used. Example: a is held (97) and Shift goes down; the
        // repeat releases 97 and then presses 65.
        held->second = code;
        keyReleaseEvent(old, mouse_x_, mouse_y_);
    } else {
        held_keys_[key.keysym.sym] = code;
    }
    keyPressEvent(code, mouse_x_, mouse_y_);
}

void NyxGLWindow::keyUp(SDL_KeyboardEvent const& key) {
    int code;
    auto held = held_keys_.find(key.keysym.sym);
    if (held != held_keys_.end()) {
        // The release repeats the code of the press, whatever the modifiers are now: Shift+a gives
        // 65, and if Shift is let go first, the release is still 65 and not 97. The entry is
        // erased before the handler runs, which may clear the map.
        code = held->second;
        held_keys_.erase(held);
    } else {
        // Reached for a key with no recorded press, such as one held while close emptied the map;
        // its code comes from the present modifiers.
        code = Nyx::keyCode(key.keysym.sym, key.keysym.mod);
    }
    if (code >= 0) keyReleaseEvent(code, mouse_x_, mouse_y_);
}
