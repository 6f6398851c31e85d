// The viewer's frame and keys over replayed tracks: held keys that step by
// their repeat time, jumps through the replay time (live tracking held at
// its delay), the quit question, the HUD key, frames without time, their
// timing, and where the playback controls sit.

#include <gtest/gtest.h>

#include "ViewerRig.h"
#include "windows/VskHelpWindow.h"

using viewertest::ViewerTest;
using F = VskKeyboard::Function;

TEST_F(ViewerTest, HeldPanKeyStepsByItsRepeatTime) {
    VskApplication::opts_.cam_horiz_speed = 40.0;
    viewer_->setSpotView();
    VskCamera& cam = *viewer_->currentCamera();
    viewer_->frame_time_ = 0.02;
    struct Step {
        double clock;  // simulated seconds of the press
        double pan;    // degrees turned by it
    } const steps[] = {
        {100.0, 0.02 * 40.0},   // first press: one frame's worth
        {100.05, 0.05 * 40.0},  // auto-repeat: the time since the last
        {100.10, 0.05 * 40.0},
        {100.40, 0.02 * 40.0},  // a pause longer than 0.1 s: a frame again
    };
    for (auto const& s : steps) {
        viewer_->clock_.time_of_day_ = s.clock;
        double const before = cam.pan_hor_;
        press(F::pan_left);
        EXPECT_NEAR(before - cam.pan_hor_, s.pan, 1e-9) << "at " << s.clock;
    }
}

TEST_F(ViewerTest, ReplayKeysJumpThroughTime) {
    struct Case {
        F key;
        double a, b;  // replay times of the two aircraft after the key (a viewed)
    } const cases[] = {
        {F::backward_key, 50.0, 10.0},         // 50 s is not above 60 s: stays
        {F::forward_key, 110.0, 70.0},
        {F::forward_single_key, 170.0, 70.0},  // the viewed aircraft alone
        {F::backward_single_key, 110.0, 70.0},
        {F::forward_10_key, 710.0, 670.0},
        {F::backward_10_key, 110.0, 70.0},
        {F::backward_10_key, 110.0, 70.0},     // neither above 600 s
    };
    for (auto const& c : cases) {
        press(c.key);
        EXPECT_DOUBLE_EQ(a_->curr_time_, c.a) << VskKeyboard::functionName(c.key);
        EXPECT_DOUBLE_EQ(b_->curr_time_, c.b) << VskKeyboard::functionName(c.key);
    }
}

TEST_F(ViewerTest, ForwardStopsALiveTrackAtTheLiveEdge) {
    auto* tracked = viewertest::addReplay<VskTrackingAircraft>(*viewer_, 0.0, 7200.0, 5070.0);
    liveTracking(6000.0, 900);  // the edge at 5100 s, 30 s ahead of it
    press(F::forward_key);
    EXPECT_DOUBLE_EQ(tracked->curr_time_, 5100.0);
    EXPECT_DOUBLE_EQ(a_->curr_time_, 110.0);  // files are not held back
}

TEST_F(ViewerTest, QuitQuestionAnsweredByTheNextKey) {
    press(F::quit);
    ASSERT_TRUE(viewer_->quitPending());
    EXPECT_EQ(viewer_->notices().back().text, "Really quit? [Y/N]");
    // 'n' clears it; so does any key, which then acts as usual.
    viewer_->keyPressEvent(0, 0, 'n');
    EXPECT_FALSE(viewer_->quitPending());
    EXPECT_TRUE(viewer_->notices().empty());
    press(F::quit);
    viewer_->hud_.hud_mode_ = 1;
    press(F::hud_mode);
    EXPECT_FALSE(viewer_->quitPending());
    EXPECT_EQ(viewer_->hud_.hud_mode_, 0);
    EXPECT_EQ(app_.quits_, 0);
    press(F::quit);
    viewer_->keyPressEvent(0, 0, 'y');
    EXPECT_EQ(app_.quits_, 1);
}

TEST_F(ViewerTest, HudKeyTogglesBetweenOffAndInfoBar) {
    viewer_->hud_.hud_mode_ = 1;
    for (int expected : {0, 2, 0, 2}) {
        press(F::hud_mode);
        EXPECT_EQ(viewer_->hud_.hud_mode_, expected);
    }
}

TEST_F(ViewerTest, SpeedKeysStayWithinTheViewersRange) {
    for (double expected : {2.0, 4.0, 8.0, 16.0, 32.0, 32.0}) {
        press(F::time_scale_up);
        EXPECT_DOUBLE_EQ(Vsk::time_scale, expected);
    }
    EXPECT_EQ(viewer_->notices().back().text, "Time speedup: x32.0");
    Vsk::time_scale = 0.75;
    press(F::time_scale_down);
    EXPECT_DOUBLE_EQ(Vsk::time_scale, 0.5);
}

TEST_F(ViewerTest, PlaybackControlsKeyShowsThemAndTheyHideOnIt) {
    auto& controls = *viewer_->playback_controls_;
    controls.close_key_ = code(F::playback_controls);
    press(F::playback_controls);  // shown: they take it and hide
    EXPECT_TRUE(controls.isFadeOut());
    controls.visible_ = false;
    controls.fade_out_ = false;
    press(F::playback_controls);
    EXPECT_TRUE(controls.isVisible());
    EXPECT_FALSE(controls.isFadeOut());
}

TEST_F(ViewerTest, FrameWithoutTimeRunsNoLinesAndDrawsNothing) {
    viewer_->remote_control_ = std::make_unique<VskRemoteControl>(VskRemoteControl::UDP, 0);
    std::string const line = "HUD 0\n";
    viewer_->remote_control_->receiveBytes(line.data(), line.size());
    viewer_->hud_.hud_mode_ = 1;
    viewer_->frame(0.0);
    EXPECT_EQ(viewer_->hud_.hud_mode_, 1);
    EXPECT_EQ(viewer_->redraws_, 0);
    EXPECT_DOUBLE_EQ(a_->curr_time_, 50.0);

    viewer_->frame(0.5);
    EXPECT_EQ(viewer_->hud_.hud_mode_, 0);
    EXPECT_EQ(viewer_->redraws_, 1);
    EXPECT_DOUBLE_EQ(a_->curr_time_, 50.5);
    EXPECT_DOUBLE_EQ(b_->curr_time_, 70.5);

    // Held, lines still run and the frame is drawn; the replays stand.
    viewer_->pause(true);
    viewer_->remote_control_->receiveBytes(line.data(), line.size());
    viewer_->hud_.hud_mode_ = 2;
    viewer_->frame(0.0);
    EXPECT_EQ(viewer_->hud_.hud_mode_, 0);
    EXPECT_EQ(viewer_->redraws_, 2);
    EXPECT_DOUBLE_EQ(a_->curr_time_, 50.5);
}

// The benchmarks read the viewer's frames as they read the flight's: a
// frame that runs starts the timing, which reads the environment then.
TEST_F(ViewerTest, FramesThatRunAreTimed) {
    setenv("VT_FRAME_PASSES", "1", 1);
    viewer_->frame(0.0);
    EXPECT_FALSE(viewer_->frame_timing_.passesOn()) << "a frame without time is not one";
    viewer_->frame(0.5);
    unsetenv("VT_FRAME_PASSES");
    EXPECT_TRUE(viewer_->frame_timing_.passesOn());
    viewer_->frame_timing_.setPasses(false);
}

TEST_F(ViewerTest, FrameFollowsTheViewedReplaysTimeOfDay) {
    a_->active_ = true;
    a_->utc_offset_ = 2;
    a_->curr_time_ = 36000.0;  // 10:00 UTC
    viewer_->frame(1.0);
    EXPECT_EQ(Vsk::sim_time, (2u * 3600u + 36000u) * 1000u);
}

TEST_F(ViewerTest, PlaybackControlsSitByTheCamera) {
    auto& controls = *viewer_->playback_controls_;
    viewer_->setSpotView();
    viewer_->frame(0.1);
    EXPECT_FLOAT_EQ(controls.x_, 512.0f);
    EXPECT_FLOAT_EQ(controls.y_, 90.0f);
    viewer_->setOverviewMode();
    viewer_->frame(0.1);
    EXPECT_FLOAT_EQ(controls.y_, 50.0f);
    // Once the user has put them somewhere, they stay there.
    controls.moved_ = true;
    controls.y_ = 300.0f;
    viewer_->setSpotView();
    viewer_->frame(0.1);
    viewer_->resizeEvent(800, 600);
    EXPECT_FLOAT_EQ(controls.y_, 300.0f);
}

TEST_F(ViewerTest, RecordMovieKeyOnlyWithMovieCapture) {
    // Bound to the help key, the only row after it: without movie capture
    // the key goes on and opens the help.
    app_.keyboard_.setBinding(F::record_movie, code(F::help));
    viewer_->help_window_ = new VskHelpWindow(512, 384, 400, 300);
    VskApplication::opts_.movie_capture = false;
    press(F::help);
    EXPECT_FALSE(viewer_->movie_recording_);
    EXPECT_TRUE(viewer_->help_window_->isVisible());

    viewer_->help_window_->visible_ = false;
    VskApplication::opts_.movie_capture = true;
    press(F::help);
    EXPECT_TRUE(viewer_->movie_recording_);
    EXPECT_FALSE(viewer_->help_window_->isVisible());
}
