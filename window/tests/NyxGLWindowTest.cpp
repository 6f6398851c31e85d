/*
 * Drives NyxGLWindow through its opening, closing, event loop, key, mouse and resize paths and
 * compares the slot calls it makes with expected text. RecordingWindow overrides the slots and
 * stores the calls as strings, so an expectation covers their order as well as their arguments.
 * Input reaches the window in two ways: handleEvent takes a hand-built SDL event directly, which
 * needs no open window, while the loop tests push events into SDL's queue from on_idle and let
 * startMessageHandler fetch them. Environment, log level, modifier state and the click clock are
 * shared by the whole process, so tests that change them put them back.
 */
#include "NyxGLWindow.h"

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "KbxLogger.h"
#include "NyxGLVersion.h"
#include "TestSupport.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Records every slot call as text, e.g. "press 97 0 0".
class RecordingWindow : public NyxGLWindow {
public:
    // Opening a window already records a reshape and an open, so tests interested in later events
    // clear this first.
    std::vector<std::string> calls;
    // Slots not recorded: a real display (VT_TEST_VIDEO_DRIVER=x11 under
    // Xvfb) sends exposes and pointer moves of its own.
    std::set<std::string> ignore;
    int idle_count = 0;
    // Runs at each idle tick; the loop ends once it returns false.
    std::function<bool(RecordingWindow&)> on_idle;

    void openWindowEvent() override { add("open"); }
    void closeWindowEvent() override { add("close"); }
    void keyPressEvent(int key, int x, int y) override { add("press", key, x, y); }
    void keyReleaseEvent(int key, int x, int y) override { add("release", key, x, y); }
    void mouseClickEvent(int b, int x, int y) override { add("click", b, x, y); }
    void mouseReleaseEvent(int b, int x, int y) override { add("up", b, x, y); }
    void mouseDoubleClickEvent(int b, int x, int y) override { add("double", b, x, y); }
    void mouseMoveEvent(int b, int x, int y) override { add("move", b, x, y); }
    void mouseWheelEvent(int b, int d, int x, int y) override { add("wheel", b, d, x, y); }
    void redrawEvent() override { add("redraw"); }
    void reshapeEvent(int w, int h) override { add("reshape", w, h); }
    // Without on_idle a tick is only counted and nothing here ends the loop, so a test that runs
    // the loop must set on_idle or send a quit or close event.
    void idleEvent() override {
        ++idle_count;
        if (on_idle && !on_idle(*this)) stopMessageHandler();
    }

    // Members the tests set or read.
    using NyxGLWindow::click_clock_;
    using NyxGLWindow::click_t;
    using NyxGLWindow::context_;
    using NyxGLWindow::depth_bits_;
    using NyxGLWindow::fsaa_samples_;
    using NyxGLWindow::fullscreen_;
    using NyxGLWindow::height_;
    using NyxGLWindow::mode_switched_;
    using NyxGLWindow::mouse_x_;
    using NyxGLWindow::mouse_y_;
    using NyxGLWindow::timer_;
    using NyxGLWindow::title_;
    using NyxGLWindow::width_;
    using NyxGLWindow::window_;

private:
    template <class... Args>
    void add(char const* what, Args... args) {
        // The set holds bare slot names and is checked before the arguments are added, so "move"
        // drops moves at any position.
        if (ignore.count(what)) return;
        std::string s = what;
        ((s += " " + std::to_string(args)), ...);
        calls.push_back(s);
    }
};

// Zero-initialized, so the window ID and timestamp stay 0. The scancode is derived from the
// keycode, so a press and a release built for one key agree in both fields whatever modifiers they
// carry.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Here state is a mask of the buttons held during the move, such as SDL_BUTTON_LMASK, and not a
// button number; 0 means that none is held.
SDL_Event motionEvent(Uint32 state, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event windowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The name is kept as a pointer and must outlive the object, as string literals do. The old
    // value is copied, because setenv may invalidate the text that getenv returned.
    ScopedEnv(char const* name, char const* value) : name_(name) {
        char const* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that did not exist is removed again; setting it to an empty string would
        // leave it defined.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    char const* name_;
    bool had_;
    std::string old_;
};

// Logs at debug level for one scope.
class ScopedDebugLog {
public:
    ScopedDebugLog() : saved_(Kbx::log.getLogLevel()) { Kbx::log.setLogLevel(Kbx::LOG_DEBUG); }
    ~ScopedDebugLog() { Kbx::log.setLogLevel(saved_); }

private:
    Kbx::LogLevel saved_;
};

// SetUp picks the test video driver ahead of each test body, and so before a window opens. A test
// that needs another driver declares a ScopedEnv in front of its window.
class NyxGLWindowTest : public ::testing::Test {
protected:
    void SetUp() override { vttest::useTestVideoDriver(); }
    // Restores the modifier state that a test may have set.
    void TearDown() override { SDL_SetModState(KMOD_NONE); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Opening and closing

TEST_F(NyxGLWindowTest, OpensAWindowWithACurrentCompatibilityContext) {
    RecordingWindow win;
    EXPECT_EQ(win.title_, "NyxTools OpenGL Window");
    ASSERT_TRUE(win.initialize(640, 480, 32, "Test window", 0, nullptr));
    ASSERT_TRUE(win.open());
    // The reshape comes before the open event, so a window knows its drawing size by the time
    // openWindowEvent runs.
    EXPECT_THAT(win.calls, ElementsAre("reshape 640 480", "open"));
    ASSERT_NE(win.window_, nullptr);
    ASSERT_NE(win.context_, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), win.context_);
    EXPECT_STREQ(SDL_GetWindowTitle(win.window_), "Test window");

    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << profile;
    // The packed form has one hex digit per version digit, so 0x210 stands for version 2.1.
    EXPECT_GE(Nyx::packGLVersion(reinterpret_cast<char const*>(glGetString(GL_VERSION))), 0x210);
    // Fixed function and display lists work in it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    // The triangle reaches beyond the clip square: its long side runs through the corner (1, 1),
    // so it covers the whole viewport. The centre pixel, 320 240 of 640 by 480, must therefore
    // change from the blue of the clear to red.
    glVertex2f(-1, -1);
    glVertex2f(3, -1);
    glVertex2f(-1, 3);
    glEnd();
    glEndList();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glCallList(list);
    unsigned char px[4] = {};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint depth = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    EXPECT_EQ(depth, 32);
}

TEST_F(NyxGLWindowTest, WindowOrContextThatCannotBeMadeFailsOpenWithoutEvents) {
    {
        // A video driver without OpenGL: the window cannot have a context.
        ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
        // Declared after the ScopedEnv, so the driver name is set before open reads it and is
        // restored only after the window is destroyed.
        RecordingWindow win;
        vttest::StderrCapture err;
        EXPECT_FALSE(win.open());
        EXPECT_THAT(err.text(), HasSubstr("cannot create the GL window"));
        EXPECT_TRUE(win.calls.empty());
        EXPECT_EQ(win.window_, nullptr);
        EXPECT_EQ(win.context_, nullptr);
        // The loop of a window that never opened still runs and ends.
        win.on_idle = [](RecordingWindow& w) { return w.idle_count < 3; };
        win.startMessageHandler();
        // The callback returns true at ticks 1 and 2 and false at tick 3, which is counted before
        // the callback runs.
        EXPECT_EQ(win.idle_count, 3);
    }
    {
        // SDL has no driver of this name, so video itself fails to start, and the message differs
        // from the one for a window without a context.
        ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
        RecordingWindow win;
        win.fullscreen_ = true;
        vttest::StderrCapture err;
        EXPECT_FALSE(win.open());
        EXPECT_THAT(err.text(), HasSubstr("SDL: no video"));
        EXPECT_TRUE(win.calls.empty());
    }
}

TEST_F(NyxGLWindowTest, DepthBufferFallsBackToTheNearestThePlatformHas) {
    RecordingWindow win;
    win.depth_bits_ = 64;
    vttest::StderrCapture err;
    ASSERT_TRUE(win.open());
    // The text starts after the obtained depth, which varies by platform; the brackets hold the
    // depth and samples that were asked for.
    EXPECT_THAT(err.text(), HasSubstr("bits Z buffer, 0 samples (asked 64, 0)"));
    // 24 bits asked next; a platform may give more, never the 64 it lacks.
    GLint depth = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    EXPECT_GE(depth, 24);
    EXPECT_LT(depth, 64);
}

TEST_F(NyxGLWindowTest, FullScreenAsksForMultisamplingOnlyWithSamples) {
    for (int samples : {0, 4}) {
        RecordingWindow win;
        // Both fields are set ahead of initialize and must survive it, for open reads them.
        win.fullscreen_ = true;
        win.fsaa_samples_ = samples;
        ASSERT_TRUE(win.initialize(800, 600, 32, nullptr, 0, nullptr));
        ASSERT_TRUE(win.open()) << samples;
        EXPECT_TRUE(SDL_GetWindowFlags(win.window_) & SDL_WINDOW_FULLSCREEN);
        EXPECT_TRUE(win.mode_switched_);
        // GL leaves these untouched if a query fails, and -1 matches neither expected value.
        GLint buffers = -1, got = -1;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        glGetIntegerv(GL_SAMPLES, &got);
        EXPECT_EQ(buffers, samples ? 1 : 0) << samples;
        EXPECT_EQ(got, samples) << samples;
        int w = 0, h = 0;
        // The full-screen drawable need not be 800 by 600, so the expected reshape is built from
        // the size SDL reports.
        SDL_GL_GetDrawableSize(win.window_, &w, &h);
        EXPECT_THAT(win.calls, ElementsAre("reshape " + std::to_string(w) + " " + std::to_string(h), "open"));

        EXPECT_TRUE(win.close());
        EXPECT_FALSE(win.mode_switched_);
        // Closing keeps the SDL window, so its flags can still be read here.
        EXPECT_FALSE(SDL_GetWindowFlags(win.window_) & SDL_WINDOW_FULLSCREEN);
    }
}

TEST_F(NyxGLWindowTest, CloseReleasesContextAndTimerAndCanRunTwice) {
    RecordingWindow win;
    ASSERT_TRUE(win.open());
    ASSERT_TRUE(win.close());
    EXPECT_EQ(win.context_, nullptr);
    EXPECT_EQ(win.timer_, nullptr);
    EXPECT_NE(win.window_, nullptr);  // hidden, not destroyed
    EXPECT_FALSE(SDL_GetWindowFlags(win.window_) & SDL_WINDOW_SHOWN);
    // A second close finds nothing to free and still sends the event.
    ASSERT_TRUE(win.close());
    // open ran without initialize, so 800 by 600 is the size a window starts with.
    EXPECT_THAT(win.calls, ElementsAre("reshape 800 600", "open", "close", "close"));
    // Drawing after close is harmless.
    win.swapBuffers();
}

TEST_F(NyxGLWindowTest, DestroyingAnyWindowClearsTheCurrentWindow) {
    // Allocated on the heap so that it can be destroyed while the second window lives.
    auto* first = new RecordingWindow;
    EXPECT_EQ(NyxGLWindow::getCurrWin(), first);
    RecordingWindow second;
    EXPECT_EQ(NyxGLWindow::getCurrWin(), &second);
    // The second window is the current one, yet destroying the first clears the pointer too. Code
    // that calls getCurrWin must expect null even while a window exists.
    delete first;
    EXPECT_EQ(NyxGLWindow::getCurrWin(), nullptr);
}

// ---------------------------------------------------------------------------
// The event loop

TEST_F(NyxGLWindowTest, LoopDeliversEventsBetweenIdleTicksUntilStopped) {
    RecordingWindow win;
    ASSERT_TRUE(win.open());
    win.calls.clear();
    win.ignore = {"redraw", "move"};
    win.on_idle = [](RecordingWindow& w) {
        if (w.idle_count == 1) {
            SDL_Event e = keyEvent(SDL_KEYDOWN, SDLK_g, KMOD_NONE);
            // SDL copies the event into its queue, so the local may go out of scope at once.
            SDL_PushEvent(&e);
        }
        // Ends on the tick after the key arrived.
        return w.calls.empty() || w.calls.back() != "press 103 0 0" || w.idle_count < 3;
    };
    win.startMessageHandler();
    EXPECT_THAT(win.calls, ElementsAre("press 103 0 0"));
    EXPECT_GE(win.idle_count, 3);
    // The loop frees its timer when it ends, even though the window is still open.
    EXPECT_EQ(win.timer_, nullptr);
}

TEST_F(NyxGLWindowTest, QuitCommandAndWindowCloseEndTheLoop) {
    {
        RecordingWindow win;
        ASSERT_TRUE(win.open());
        win.on_idle = [](RecordingWindow& w) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            if (w.idle_count == 2) SDL_PushEvent(&e);
            // The high limit only bounds the run: if the quit were missed, the loop would still
            // end and the count check would fail instead of the test hanging.
            return w.idle_count < 1000000;
        };
        win.startMessageHandler();
        // The quit pushed in tick 2 is handled before a third tick can run.
        EXPECT_EQ(win.idle_count, 2);
        EXPECT_NE(win.context_, nullptr);  // quitting is not closing
    }
    {
        RecordingWindow win;
        ASSERT_TRUE(win.open());
        win.calls.clear();
        win.ignore = {"redraw", "move"};
        win.on_idle = [](RecordingWindow& w) {
            SDL_Event e = windowEvent(SDL_WINDOWEVENT_CLOSE);
            if (w.idle_count == 1) SDL_PushEvent(&e);
            return w.idle_count < 1000000;
        };
        win.startMessageHandler();
        // Unlike a quit, the window's close event goes through close, so the slot is called and
        // the context is released before the loop ends.
        EXPECT_THAT(win.calls, ElementsAre("close"));
        EXPECT_EQ(win.idle_count, 1);
        EXPECT_EQ(win.context_, nullptr);
    }
}

TEST(NyxIdleTimer, FiresAtOnceThenOnAFixedGridWithoutBursts) {
    using namespace std::chrono_literals;
    // The timer takes the time as an argument, so the test names exact instants and never waits.
    NyxIdleTimer::Clock::time_point const t0{};
    NyxIdleTimer timer(1ms, t0);
    EXPECT_TRUE(timer.due(t0));
    timer.fired(t0);
    EXPECT_FALSE(timer.due(t0 + 999us));
    EXPECT_TRUE(timer.due(t0 + 1ms));
    // A late wake-up keeps the grid: the next tick is still at 2 ms.
    timer.fired(t0 + 1300us);
    EXPECT_EQ(timer.next(), t0 + 2ms);
    // The tick of 2 ms fired 1.5 periods late: the one of 3 ms is due at once.
    timer.fired(t0 + 3500us);
    // One call moves the grid by one period, from 2 ms to 3 ms, even though the time is already
    // 3.5 ms. This is why the tick is due at once.
    EXPECT_EQ(timer.next(), t0 + 3ms);
    EXPECT_TRUE(timer.due(t0 + 3500us));
    // A wake-up several periods late is caught up tick by tick.
    timer.fired(t0 + 10ms);
    EXPECT_EQ(timer.next(), t0 + 4ms);
    timer.fired(t0 + 10ms);
    EXPECT_EQ(timer.next(), t0 + 5ms);
    // Falling too far behind: the grid starts again one period after now.
    auto const late = t0 + 5ms + NyxIdleTimer::max_behind * 1ms + 2ms;
    // The next tick stood at 5 ms and would move to 6 ms, which is max_behind + 1 periods before
    // this instant. That is beyond the limit, so the missed ticks are dropped.
    timer.fired(late);
    EXPECT_EQ(timer.next(), late + 1ms);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(NyxGLWindowTest, KeysCarryTheStoredMousePosition) {
    RecordingWindow win;
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_NONE));
    win.mouse_x_ = 12;
    win.mouse_y_ = 34;
    win.handleEvent(keyEvent(SDL_KEYUP, SDLK_a, KMOD_NONE));
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_F1, KMOD_LSHIFT));
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LCTRL | KMOD_LALT));
    // The modifiers are added to the key's own code: F1 is 1001, and 10000 for Shift makes 11001;
    // a is 97, and Ctrl with Alt adds 200000. The first press shows 0 0 because no position was
    // stored yet.
    EXPECT_THAT(win.calls, ElementsAre("press 97 0 0", "release 97 12 34", "press 11001 12 34", "press 200097 12 34"));
}

TEST_F(NyxGLWindowTest, ReleaseSendsTheCodeOfThePressWhateverTheModifiersDid) {
    RecordingWindow win;
    // Shift down, F1 down, Shift up, F1 up: F1's release is Shift+F1's.
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT));
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_F1, KMOD_LSHIFT));
    win.handleEvent(keyEvent(SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE));
    win.handleEvent(keyEvent(SDL_KEYUP, SDLK_F1, KMOD_NONE));
    // Super (Control) released before the letter.
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LGUI));
    win.handleEvent(keyEvent(SDL_KEYUP, SDLK_a, KMOD_NONE));
    // A release without its press (the press went to another window).
    win.handleEvent(keyEvent(SDL_KEYUP, SDLK_b, KMOD_LSHIFT));
    // The Shift key itself sends nothing. Control with a gives 1000000 + 1, the letter's control
    // code and not 97. The lone release of b has no stored press, so its code comes from the
    // modifiers at that moment: Shift makes it 66, a capital B.
    EXPECT_THAT(win.calls, ElementsAre("press 11001 0 0", "release 11001 0 0", "press 1000001 0 0",
                                       "release 1000001 0 0", "release 66 0 0"));
}

TEST_F(NyxGLWindowTest, RepeatsPressAgainAndAChangedCodeReleasesTheOldOne) {
    RecordingWindow win;
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_NONE));
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_NONE, true));
    // Shift changes the code from 97 to 65 in mid-repeat. The old code is released before the new
    // one is pressed, so 97 does not stay down for good.
    win.handleEvent(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, true));
    win.handleEvent(keyEvent(SDL_KEYUP, SDLK_a, KMOD_NONE));
    EXPECT_THAT(win.calls, ElementsAre("press 97 0 0", "press 97 0 0", "release 97 0 0", "press 65 0 0",
                                       "release 65 0 0"));
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(NyxGLWindowTest, ButtonsMovesAndWheel) {
    RecordingWindow win;
    // Puts the last release 5 seconds back, far outside the double-click time, so the button-up
    // below sends no double click.
    win.click_t.ms_ = KbxTime::localTime() - 5000;
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6));
    win.handleEvent(motionEvent(SDL_BUTTON_MMASK, 7, 8));
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 7, 8));
    win.handleEvent(motionEvent(0, 9, 10));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    // The wheel event brings its own position, which differs from the last move at 9 10 and must
    // be the one that is sent.
    wheel.wheel.mouseX = 11;
    wheel.wheel.mouseY = 12;
    win.handleEvent(wheel);
    EXPECT_THAT(win.calls, ElementsAre("click 2 5 6", "move 2 7 8", "up 2 7 8", "move 0 9 10", "wheel 0 -2 11 12"));

    // Super (Control) with the left button is the secondary click, all the way.
    win.calls.clear();
    win.click_t.ms_ = KbxTime::localTime() - 5000;
    // SDL's mouse events carry no modifiers, so the state is set globally; TearDown clears it.
    SDL_SetModState(KMOD_LGUI);
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2));
    win.handleEvent(motionEvent(SDL_BUTTON_LMASK, 3, 4));
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 4));
    win.handleEvent(motionEvent(0, 5, 5));
    // The left button becomes 4, the number the right button has, and stays so for the held move
    // and the release.
    EXPECT_THAT(win.calls, ElementsAre("click 4 1 2", "move 4 3 4", "up 4 3 4", "move 0 5 5"));
}

TEST_F(NyxGLWindowTest, AReleaseSoonAfterTheLastOneIsADoubleClick) {
    RecordingWindow win;
    // Well inside and well outside the double-click time.
    win.click_t.ms_ = KbxTime::localTime() - 200;
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1));
    win.click_t.ms_ = KbxTime::localTime() - 1500;
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 2, 2));
    // The second release of a quick pair, whatever button.
    win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 3));
    // The double click follows the up event of the same release and carries the same button. The
    // right button's release comes too late to form a pair, but it restarts the clock, so the left
    // one after it does.
    EXPECT_THAT(win.calls, ElementsAre("up 1 1 1", "double 1 1 1", "up 4 2 2", "up 1 3 3", "double 1 3 3"));
}

// The double-click clock, set by the test.
int fake_now_ms = 0;
int fakeClock() { return fake_now_ms; }

TEST_F(NyxGLWindowTest, DoubleClickOnlyWithinLessThan500Ms) {
    struct Case {
        int last, now;  // ms since midnight
        bool doubled;
    };
    // Times wrap at 86400000 ms, one day. From 86399800 to 299 is 200 + 299 = 499 ms, still a
    // pair, while 300 makes 500 ms and is not.
    Case const cases[] = {
        {10000, 10000, true},  {10000, 10499, true},       {10000, 10500, false},
        {10000, 10501, false}, {86399800, 299, true},      {86399800, 300, false},  // across midnight
        {0, 499, true},        {0, 86399999, false},       // the stored time 0 at start
    };
    // The clock is a static member shared by all windows, so the real one is saved here and put
    // back at the end.
    int (*const saved)() = RecordingWindow::click_clock_;
    RecordingWindow::click_clock_ = &fakeClock;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.now));
        RecordingWindow win;
        win.click_t.ms_ = c.last;
        fake_now_ms = c.now;
        // A pair at 299 sets the stored time to 299 - 500, wrapped to 86399799; the expectation
        // adds a day before the modulo to keep it from going negative.
        win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1));
        if (c.doubled)
            EXPECT_THAT(win.calls, ElementsAre("up 1 1 1", "double 1 1 1"));
        else
            EXPECT_THAT(win.calls, ElementsAre("up 1 1 1"));
        // The release restarts the clock; a pair's second sets it back by
        // the double-click time, so that it opens no pair of its own.
        EXPECT_EQ(win.click_t.ms_, c.doubled ? (c.now + 86400000 - 500) % 86400000 : c.now);
    }

    // Releases 60 ms apart: a triple click is one double click and a
    // first click, a quadruple one two double clicks.
    RecordingWindow win;
    win.click_t.ms_ = 1000;
    for (int k = 0; k < 4; ++k) {
        // The releases fall at 10000, 10060, 10120 and 10180. The second makes a pair and sets the
        // clock back to 9560, so the third is 560 ms away and counts as a first click; the fourth,
        // 60 ms after it, makes the next pair.
        fake_now_ms = 10000 + 60 * k;
        win.handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, k, 1));
    }
    EXPECT_THAT(win.calls, ElementsAre("up 1 0 1", "up 1 1 1", "double 1 1 1", "up 1 2 1", "up 1 3 1", "double 1 3 1"));
    RecordingWindow::click_clock_ = saved;
}

// ---------------------------------------------------------------------------
// Window events, resize, cursor

TEST_F(NyxGLWindowTest, ReshapeOnlyOnARealSizeChange) {
    RecordingWindow win;
    // Without a context the size is kept and nothing is sent.
    EXPECT_EQ(win.resizeWindow(320, 200), NyxGLWindow::no_context);
    EXPECT_EQ(win.width_, 320);
    EXPECT_EQ(win.height_, 200);
    EXPECT_TRUE(win.calls.empty());

    ASSERT_TRUE(win.open());
    win.calls.clear();
    // The size kept before opening is the one the window opened with, so asking for it again
    // succeeds without a reshape.
    EXPECT_EQ(win.resizeWindow(320, 200), 0);
    EXPECT_TRUE(win.calls.empty());
    EXPECT_EQ(win.resizeWindow(400, 300), 0);
    EXPECT_THAT(win.calls, ElementsAre("reshape 400 300"));

    // The platform's size-changed event asks the drawable's real size.
    win.calls.clear();
    win.ignore = {"redraw", "move"};
    SDL_SetWindowSize(win.window_, 500, 250);
    SDL_Event e;
    while (SDL_PollEvent(&e)) win.handleEvent(e);
    // SDL may already have queued its own size event, drained by the loop above. Whichever arrives
    // first sends the reshape, and the other finds the size unchanged, so exactly one is expected.
    win.handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 250));
    EXPECT_THAT(win.calls, ElementsAre("reshape 500 250"));
    win.calls.clear();
    win.ignore.clear();
    win.handleEvent(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    EXPECT_THAT(win.calls, ElementsAre("redraw"));
}

TEST_F(NyxGLWindowTest, HideCursorLogsTheResult) {
    RecordingWindow win;
    ASSERT_TRUE(win.open());
    ScopedDebugLog debug;
    vttest::StderrCapture err;
    win.hideCursor(true);
    win.hideCursor(false);
    std::string const text = err.text();
    // Hiding and showing both log 0, so the number is the result of the call and not the cursor's
    // visibility.
    EXPECT_THAT(text, HasSubstr("hide cursor = 0"));
    EXPECT_THAT(text, HasSubstr("show cursor = 0"));
}

TEST_F(NyxGLWindowTest, FullScreenSetUpLogsTheMultisampleCheck) {
    RecordingWindow win;
    // The multisample check runs inside open, so full screen must be chosen and the capture
    // started before it.
    win.fullscreen_ = true;
    ScopedDebugLog debug;
    vttest::StderrCapture err;
    ASSERT_TRUE(win.open());
    std::string const text = err.text();
    EXPECT_THAT(text, HasSubstr("Check for FSAA"));
    EXPECT_THAT(text, HasSubstr("GL_VERSION:  "));
    // Mesa has the extension.
    EXPECT_THAT(text, HasSubstr("Multisample = true"));
    // The check leaves the window's own context current.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), win.context_);
}
