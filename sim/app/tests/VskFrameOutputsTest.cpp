// The frame as files: numbered screenshots under the installation root,
// the web image's name, scaling, and the refusals; the flight's screenshot
// key and the notice it shows.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <sys/stat.h>
#include <string>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxGL.h"
#include "NyxImage.h"
#include "TestSupport.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"

namespace {

// Checks how the application turns the current frame into image files, from choosing the name to
// the pixels stored. The name rules are tested on their own; the other tests run against a real GL
// window and a temporary folder that VT2_HOME points to, so that the files already in that folder
// decide which screenshot number is free. The last test follows the whole path of a screenshot: a
// key press leaves a request pending, the next redraw carries it out, and the HUD reports it only
// on success.
bool exists(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A trailing ".jpg" in either case is cut off, then "3d", "map" or "standings" and a lower-case
// ".jpg" are added: "live.JPG" with standings becomes "livestandings.jpg". An empty base still
// gives a usable relative name.
TEST(VskFrameOutputs, WebImageNames) {
    struct {
        char const* base;
        bool map, standings;
        char const* name;
    } const cases[] = {
        {"/srv/out/live.jpg", false, false, "/srv/out/live3d.jpg"},
        {"/srv/out/live.jpg", true, false, "/srv/out/livemap.jpg"},
        {"/srv/out/live.JPG", false, true, "/srv/out/livestandings.jpg"},
        {"/srv/out/", false, false, "/srv/out/3d.jpg"},
        {"", false, false, "3d.jpg"},
        // Only a trailing ".jpg" is the file's: one inside a folder stays.
        {"/srv/a.jpg.d/live", false, false, "/srv/a.jpg.d/live3d.jpg"},
        {"/srv/a.jpg.d/live.jpg", false, false, "/srv/a.jpg.d/live3d.jpg"},
    };
    for (auto const& c : cases) EXPECT_EQ(VskApplication::webImageName(c.base, c.map, c.standings), c.name) << c.base;
}

class VskFrameOutputsTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        char const* home = std::getenv("VT2_HOME");
        // The value is copied because setenv may invalidate the pointer from getenv. had_home_
        // keeps an unset variable apart from an empty one, so that TearDown can put back either
        // state.
        saved_home_ = home ? home : "";
        had_home_ = home != nullptr;
        setenv("VT2_HOME", root_.path().c_str(), 1);
        app_.reshapeEvent(width, height);
        // In bytes this colour is 51, 153 and 229.5; three different channels also expose a
        // swapped red and blue in the saved file.
        glClearColor(0.2f, 0.6f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        if (had_home_)
            setenv("VT2_HOME", saved_home_.c_str(), 1);
        else
            unsetenv("VT2_HOME");
        VskApplication::opts_ = saved_opts_;
        vttest::GLContextTest::TearDown();
    }
    vttest::TempDir root_;
    VskApplication app_;
    VskOptions saved_opts_;
    std::string saved_home_;
    bool had_home_ = false;
};

TEST_F(VskFrameOutputsTest, ScreenshotsTakeTheFirstFreeNumber) {
    for (int n = 0; n < 5; ++n) root_.write("screenshot00" + std::to_string(n) + ".jpg", "x");
    // With 000 to 004 written and 002 removed, the grab must fill the gap rather than go on to
    // 005.
    std::remove(root_.file("screenshot002.jpg").c_str());
    std::string saved;
    ASSERT_TRUE(app_.grabScreenshot(&saved));
    EXPECT_EQ(saved, root_.file("screenshot002.jpg"));
    NyxImage shot;
    ASSERT_TRUE(shot.load(saved.c_str()));
    EXPECT_EQ(shot.width(), width);
    EXPECT_EQ(shot.height(), height);
    // The clear colour, within JPEG's error.
    unsigned char const* p = shot.getData();
    int const stride = shot.info().bits_per_pixel / 8;
    // Rows are taken as packed without padding, so the offset is (row * width + column) * bytes
    // per pixel.
    unsigned char const* mid = p + (static_cast<std::size_t>(height / 2) * width + width / 2) * stride;
    EXPECT_NEAR(mid[0], 51, 4);
    EXPECT_NEAR(mid[1], 153, 4);
    EXPECT_NEAR(mid[2], 230, 4);

    // Width alone set: the window's size is kept; both set: scaled.
    VskApplication::opts_.screenshot_width = 64;
    VskApplication::opts_.screenshot_height = -1;
    // The gap at 002 is filled by now, so this shot goes to 005 and the next to 006; saved is
    // overwritten by each grab.
    ASSERT_TRUE(app_.grabScreenshot(&saved));
    ASSERT_TRUE(shot.load(saved.c_str()));
    EXPECT_EQ(shot.width(), width);
    VskApplication::opts_.screenshot_height = 32;
    ASSERT_TRUE(app_.grabScreenshot(&saved));
    ASSERT_TRUE(shot.load(saved.c_str()));
    EXPECT_EQ(shot.width(), 64);
    EXPECT_EQ(shot.height(), 32);
}

TEST_F(VskFrameOutputsTest, AllNamesTakenWritesNothing) {
    // Three digits allow 000 to 999, so these thousand empty files use up every name; a file's
    // mere existence makes its number taken.
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot%03d.jpg", n);
        root_.write(name, "");
    }
    LogCapture log(Kbx::LOG_ERROR);
    EXPECT_FALSE(app_.grabScreenshot());
    EXPECT_EQ(log.texts().front(), "grabScreenshot(): Couldn't get free filename, remove some old screenshots!");
}

TEST_F(VskFrameOutputsTest, WebImageAtItsIntervalWithoutALockLeft) {
    VskApplication::opts_.web_output = true;
    VskApplication::opts_.web_output_interval = 10.0;
    VskApplication::opts_.web_image_path = root_.file("live.jpg");
    std::string const image = root_.file("live3d.jpg");
    // 79 frames add up to 9.875 s, just short of the interval. 0.125 is a power of two, so the sum
    // is exact and the 80th frame reaches 10.0 without rounding error.
    for (int frame = 1; frame < 80; ++frame) app_.webOutput(0.125);
    EXPECT_FALSE(exists(image));
    app_.webOutput(0.125);  // the 80th frame: 10 s
    EXPECT_TRUE(exists(image));
    EXPECT_FALSE(exists(image + ".lock"));
}

// The key in a flight: the shot is taken from the next frame drawn, and the
// HUD says so only when it was saved.
TEST_F(VskFrameOutputsTest, ScreenshotKeyShowsItsNoticeOnTheHUD) {
    NyxGL::initExtensions();
    // The fixture restores the options and VT2_HOME but not the data directory, so this test keeps
    // the old value itself.
    std::string const saved_dir = Vsk::data_dir;
    Vsk::data_dir = VT_TEST_DATA_DIR;
    ASSERT_TRUE(app_.keyboard_.readConfig("keyboard.dat"));
    VskApplication::opts_.web_output = false;
    struct Case {
        char const* what;
        // The order of the cases matters: both share root_, and once the second has filled it no
        // free name would remain for the first.
        bool names_left;
    } const cases[] = {{"a free name", true}, {"every name taken", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.names_left)
            for (int n = 0; n < 1000; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "screenshot%03d.jpg", n);
                root_.write(name, "");
            }
        // A new flight for each case starts with an empty HUD and no pending request, so the first
        // case's notice can't be counted in the second.
        VskFlightModule flight(&app_);
        flight.resizeEvent(width, height);
        ASSERT_TRUE(flight.initialize());
        flight.pause(false);
        // The key is looked up in the configuration read above, so the test still holds if
        // keyboard.dat binds another one.
        int const key = app_.keyboard_.binding(VskKeyboard::Function::screenshot);
        flight.keyPressEvent(0, 0, key);
        flight.keyReleaseEvent(0, 0, key);
        // Rebuilds the list on each call, so that the same lambda serves before and after the
        // frame.
        auto shown = [&] {
            std::vector<std::string> texts;
            for (auto const& m : flight.hud_.messages_.messages()) texts.push_back(m->text_);
            return texts;
        };
        EXPECT_TRUE(shown().empty()) << "not before the frame";
        {
            vttest::StderrCapture quiet;
            flight.redrawEvent();
        }
        if (c.names_left) {
            EXPECT_TRUE(exists(root_.file("screenshot000.jpg")));
            EXPECT_EQ(shown(), std::vector<std::string>{"Screen shot saved"});
        } else {
            EXPECT_TRUE(shown().empty());
        }
        // The request is cleared after a failed grab too, so a full folder doesn't cause a new
        // attempt on every frame.
        EXPECT_FALSE(flight.screenshot_pending_);
    }
    Vsk::data_dir = saved_dir;
}

}  // namespace
