// Movie capture: the configured movie gets one frame per drawn frame of a
// running flight at the movie's size, as ffprobe counts them; nothing while
// the flight is held; rates and files that cannot work leave no movie.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxGL.h"
#include "NyxMovieCreator.h"
#include "TestSupport.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"

namespace {

// ffprobe's frame count and size of the video stream: "frames,width,height".
std::string probe(std::string const& file) {
    std::string const cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=nb_read_frames,width,height -of csv=p=0 '" + file + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool haveFFprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// A "window" of 200 x 150 inside the test's drawable: the movie is 160 wide
// and takes the window's height.
constexpr int win_w = 200, win_h = 150;

class VskMovieCaptureTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        VskOptions& o = VskApplication::opts_;
        o.movie_capture = true;
        o.movie_file = tmp_.file("flight.mpg");
        o.movie_codec = "mpeg1video";
        o.movie_fps = 25;
        o.movie_width = 160;
        o.movie_height = -1;
        o.web_output = false;
        app_.reshapeEvent(win_w, win_h);
    }
    void TearDown() override {
        app_.closeMovie();
        VskApplication::opts_ = saved_opts_;
        vttest::GLContextTest::TearDown();
    }
    vttest::TempDir tmp_;
    VskOptions saved_opts_;
    VskApplication app_;
};

TEST_F(VskMovieCaptureTest, TenSecondsOfRunningFlightAtTheMovieRate) {
    if (!haveFFprobe()) GTEST_SKIP() << "ffprobe not installed";
    NyxGL::initExtensions();
    std::string const saved_dir = Vsk::data_dir;
    Vsk::data_dir = VT_TEST_DATA_DIR;
    {
        VskFlightModule flight(&app_);
        flight.resizeEvent(win_w, win_h);
        ASSERT_TRUE(flight.initialize());
        ASSERT_TRUE(app_.openMovie());
        flight.movie_recording_ = true;
        flight.movie_frame_time_ = 1.0 / VskApplication::opts_.movie_fps;

        // Held at the start and at the quit question: frames drawn, none
        // recorded.
        flight.pause(true);
        for (int i = 0; i < 5; ++i) flight.redrawEvent();
        flight.pause(false);
        flight.quit_pending_ = true;
        for (int i = 0; i < 5; ++i) flight.redrawEvent();
        flight.quit_pending_ = false;
        EXPECT_EQ(app_.movie_creator_->framesWritten(), 0);

        // Ten seconds of frame time at the fixed rate, each second of the
        // movie said once its last frame is in.
        LogCapture log(Kbx::LOG_INFO);
        double flown = 0.0;
        while (flown < 10.0 - 1e-9) {
            flight.frame_time_ = flight.fixedRateFrameTime(flight.movie_frame_time_);
            flown += flight.frame_time_;
            flight.redrawEvent();
        }
        std::vector<std::string> said, want;
        for (auto const& t : log.texts())
            if (t.find("of flight recorded") != std::string::npos) said.push_back(t);
        for (int i = 1; i <= 10; ++i) want.push_back("movie capture: " + std::to_string(i) + " s of flight recorded");
        EXPECT_EQ(said, want);
        EXPECT_EQ(glErrors(), 0u);
    }
    Vsk::data_dir = saved_dir;
    ASSERT_TRUE(app_.closeMovie());
    EXPECT_FALSE(app_.movieOpen());
    EXPECT_EQ(probe(tmp_.file("flight.mpg")), "160,150,250");
}

TEST_F(VskMovieCaptureTest, FramesTakeTheMovieSize) {
    if (!haveFFprobe()) GTEST_SKIP() << "ffprobe not installed";
    struct {
        int w, h;
        char const* probed;
    } const cases[] = {
        {160, -1, "160,150,3"},  // 640 x -1 in 800 x 600, a quarter the size
        {-1, -1, "200,150,3"},   // the window's own size, unscaled
        {100, 50, "100,50,3"},
    };
    glClearColor(0.8f, 0.3f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    for (auto const& c : cases) {
        VskApplication::opts_.movie_width = c.w;
        VskApplication::opts_.movie_height = c.h;
        ASSERT_TRUE(app_.openMovie()) << c.w << " x " << c.h;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(app_.grabMovieFrame());
        ASSERT_TRUE(app_.closeMovie());
        EXPECT_EQ(probe(VskApplication::opts_.movie_file), c.probed) << c.w << " x " << c.h;
    }
}

TEST_F(VskMovieCaptureTest, NoMovieWhenItCannotWork) {
    VskOptions& o = VskApplication::opts_;
    // Not configured: nothing opens and frames are refused.
    o.movie_capture = false;
    EXPECT_FALSE(app_.openMovie());
    EXPECT_FALSE(app_.grabMovieFrame());
    o.movie_capture = true;
    o.movie_file.clear();
    EXPECT_FALSE(app_.openMovie());

    struct {
        int fps;
        std::string file;
        char const* line;
    } const cases[] = {
        {0, tmp_.file("a.mpg"), "movie capture: frame rate 0 refused, no movie"},
        {-20, tmp_.file("a.mpg"), "movie capture: frame rate -20 refused, no movie"},
        // The writer's open fails: it is dropped, not fed.
        {25, tmp_.file("no/such/dir/a.mpg"), "movie capture: couldn't open "},
    };
    for (auto const& c : cases) {
        o.movie_fps = c.fps;
        o.movie_file = c.file;
        LogCapture log(Kbx::LOG_ERROR);
        EXPECT_FALSE(app_.openMovie()) << c.fps;
        EXPECT_FALSE(app_.movieOpen());
        EXPECT_FALSE(app_.grabMovieFrame());
        EXPECT_NE(log.text().find(c.line), std::string::npos) << c.fps << " " << c.file;
    }
}

}  // namespace
