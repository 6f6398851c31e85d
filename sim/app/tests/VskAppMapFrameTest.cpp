// The application's map frames on llvmpipe: the flight's HUD over the map
// (a replay's date and time, the front message) and a movie that keeps
// recording while the map is shown, held as the flight holds it.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GLTestSupport.h"
#include "NyxGL.h"
#include "NyxMovieCreator.h"
#include "TestSupport.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskScriptAircraft.h"
#include "flight/VskFlightModule.h"
#include "map/VskAppMap.h"

namespace {

constexpr int win_w = 200, win_h = 150;

class MapApp : public VskApplication {
public:
    using VskApplication::initMap;
    void quit() override {}
    void restart() override {}
};

class VskAppMapFrameTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        saved_opts_ = VskApplication::opts_;
        saved_dir_ = Vsk::data_dir;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        VskOptions& o = VskApplication::opts_;
        o.screen_width = win_w;
        o.screen_height = win_h;
        o.web_output = false;
        o.movie_capture = true;
        o.movie_file = tmp_.file("map.mpg");
        o.movie_codec = "mpeg1video";
        o.movie_fps = 25;
        o.movie_width = -1;
        o.movie_height = -1;
        app_.reshapeEvent(win_w, win_h);
        flight_ = std::make_unique<VskFlightModule>(&app_);
        flight_->resizeEvent(win_w, win_h);
        ASSERT_TRUE(flight_->initialize());
        replay_ = new VskScriptAircraft;  // the flight deletes it
        replay_->lat_ = 44.2;
        replay_->lon_ = 5.9;
        replay_->curr_time_ = 36000.0;
        flight_->addAircraft(replay_);
        flight_->player_aircraft_ = replay_;
        flight_->setCurrentAircraft(replay_);
        flight_->pause(false);
        app_.flight_module_ = flight_.get();
        app_.initMap();
        // The scenery's extent, as its terrain would give it.
        VskMapScreen& map = app_.map_->screen();
        map.min_lat_ = 44.0;
        map.max_lat_ = 44.4;
        map.min_lon_ = 5.6;
        map.max_lon_ = 6.2;
        map.resizeEvent(win_w, win_h);
        map.resetView();
        app_.enterFlightMode();
    }
    void TearDown() override {
        app_.closeMovie();
        app_.curr_screen_ = nullptr;
        app_.map_screen_ = nullptr;
        app_.map_.reset();
        app_.flight_module_ = nullptr;
        flight_.reset();
        VskApplication::opts_ = saved_opts_;
        Vsk::data_dir = saved_dir_;
        vttest::GLContextTest::TearDown();
    }
    VskMapScreen& map() { return app_.map_->screen(); }
    // Pixels of the region that are not black.
    static int lit(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                auto const p = readPixel(x, y);
                n += p[0] || p[1] || p[2] ? 1 : 0;
            }
        return n;
    }
    // A map frame as the main loop draws it, read back before the next.
    void mapFrame() {
        map().redrawEvent();
        glFinish();
    }

    vttest::TempDir tmp_;
    VskOptions saved_opts_;
    std::string saved_dir_;
    MapApp app_;
    std::unique_ptr<VskFlightModule> flight_;
    VskScriptAircraft* replay_ = nullptr;
};

TEST_F(VskAppMapFrameTest, FlightHUDDrawsOverTheMap) {
    app_.enterMapMode(0.0);
    ASSERT_EQ(VskApplication::curr_screen_, &map());
    // The replay's date and time in the top right corner, over the map.
    auto corner = [&] { return lit(win_w - 100, win_h - 24, win_w, win_h); };
    mapFrame();
    EXPECT_GT(corner(), 100);
    // A flown aircraft has none: the corner is the map's own black.
    auto* glider = new VskAircraft;
    glider->lat_ = replay_->lat_;
    glider->lon_ = replay_->lon_;
    flight_->addAircraft(glider);
    flight_->setCurrentAircraft(glider);
    mapFrame();
    EXPECT_EQ(corner(), 0);
    // The front message, centred, left of the aircraft symbol's wing.
    auto message = [&] { return lit(win_w / 2 - 70, win_h / 2 - 4, win_w / 2 - 35, win_h / 2 + 4); };
    EXPECT_EQ(message(), 0);
    flight_->hud_.addMessage("Aircraft shadows altitude dependant", 1.0, 0);
    mapFrame();
    EXPECT_GT(message(), 100);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskAppMapFrameTest, MovieKeepsRecordingOverTheMap) {
    ASSERT_TRUE(app_.openMovie());
    flight_->movie_recording_ = true;
    flight_->movie_frame_time_ = 1.0 / VskApplication::opts_.movie_fps;
    auto frames = [&] { return app_.movie_creator_->framesWritten(); };
    // One second flown, two on the map (half a second of it paused), one
    // flown again: three seconds of running frames at 25 a second.
    for (int i = 0; i < 25; ++i) flight_->redrawEvent();
    EXPECT_EQ(frames(), 25);
    app_.enterMapMode(0.0);
    for (int i = 0; i < 50; ++i) map().redrawEvent();
    EXPECT_EQ(frames(), 75) << "frames over the map";
    flight_->pause(true);
    for (int i = 0; i < 12; ++i) map().redrawEvent();
    flight_->pause(false);
    flight_->quit_pending_ = true;
    for (int i = 0; i < 13; ++i) map().redrawEvent();
    flight_->quit_pending_ = false;
    EXPECT_EQ(frames(), 75) << "held on the map";
    app_.enterFlightMode();
    for (int i = 0; i < 25; ++i) flight_->redrawEvent();
    EXPECT_EQ(frames(), 100);
    // Not recording: the map adds nothing.
    flight_->movie_recording_ = false;
    app_.enterMapMode(0.0);
    for (int i = 0; i < 5; ++i) map().redrawEvent();
    EXPECT_EQ(frames(), 100);
    EXPECT_EQ(glErrors(), 0u);
    ASSERT_TRUE(app_.closeMovie());
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) return;
    std::string const cmd =
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        tmp_.file("map.mpg") + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[64];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    EXPECT_EQ(out, "100\n") << "frames in the file";
}

}  // namespace
