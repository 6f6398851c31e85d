// The transport bar over a flight of replayed tracks: speed steps within
// the viewer's range, play and pause, the slider's span with and without
// live tracking, the jump to the end, the label, keys while hidden.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VskPlaybackAircraft.h"
#include "VskPlaybackControls.h"
#include "VskSimClock.h"
#include "VskTrackingAircraft.h"
#include "flight/VskFlightModule.h"
#include "FakeTracking.h"

namespace {

using viewertest::FakeTracking;

// Adds five fixes a quarter of the span apart, both ends included: 1000 to 3000 gives 1000, 1500,
// 2000, 2500 and 3000. The two times must differ, since a step of zero would never end the loop.
void addTrack(VskPlaybackAircraft& a, double from, double to) {
    for (double t = from; t <= to; t += (to - from) / 4.0) {
        VskPlaybackAircraft::PosFix f;
        f.time_ = static_cast<float>(t);
        f.latitude_ = 44.2f;
        f.longitude_ = 5.9f;
        f.altitude_ = 1000.0f;
        a.pos_fixes_.push_back(f);
    }
}

class Replays : public ::testing::Test {
protected:
    void SetUp() override {
        Vsk::time_scale = 1.0;
        first_ = new VskPlaybackAircraft;  // the flight deletes them
        second_ = new VskPlaybackAircraft;
        // The tracks overlap and neither covers the other, so the full span of 1000 to 5000 takes
        // its start from one and its end from the other.
        addTrack(*first_, 1000.0, 3000.0);
        addTrack(*second_, 2000.0, 5000.0);
        flight_.addAircraft(first_);
        flight_.addAircraft(second_);
        controls_ = new VskPlaybackControls(&flight_, 100, 150, 400, 70, nullptr);
    }
    void TearDown() override { Vsk::time_scale = 1.0; }

    VskFlightModule flight_{nullptr};
    VskPlaybackAircraft* first_ = nullptr;
    VskPlaybackAircraft* second_ = nullptr;
    // Declared after flight_ and so released before it, because the controls are built with a
    // pointer to the flight.
    KbxRef<VskPlaybackControls> controls_;
};

}  // namespace

// Each step doubles or halves the factor and then clamps the result to 0.5 to 32: 20 doubles to 40
// and ends at 32, 0.75 halves to 0.375 and ends at 0.5. From 40, slower gives 20, not 16, so the
// starting value is not clamped first.
TEST(VskPlaybackControls, SpeedStepsStayWithinTheViewersRange) {
    struct Case {
        double from;
        bool faster;
        double expected;
    } const cases[] = {
        {1.0, true, 2.0},   {16.0, true, 32.0}, {32.0, true, 32.0}, {20.0, true, 32.0}, {1.0, false, 0.5},
        {0.5, false, 0.5},  {0.75, false, 0.5}, {8.0, false, 4.0},  {40.0, false, 20.0},
    };
    for (auto const& c : cases) {
        Vsk::time_scale = c.from;
        c.faster ? VskPlaybackControls::faster() : VskPlaybackControls::slower();
        EXPECT_DOUBLE_EQ(Vsk::time_scale, c.expected) << c.from << (c.faster ? " faster" : " slower");
    }
    EXPECT_DOUBLE_EQ(Vsk::viewer_time_scale.max, 32.0);
    // No fixture restores the global factor here, so the test does it itself.
    Vsk::time_scale = 1.0;
}

TEST_F(Replays, PlayPauseTwiceRunsAtNormalSpeed) {
    flight_.pause(false);
    // A factor other than 1 shows that resuming resets the speed instead of keeping it.
    Vsk::time_scale = 8.0;
    auto& play = *controls_->play_button_;
    ASSERT_TRUE(play.state_);
    // Released over the button, as a click leaves it.
    for (bool expect_paused : {true, false}) {
        // Set anew for each round, in place of the press that would come before the release.
        play.has_focus_ = true;
        ASSERT_TRUE(play.mouseReleaseEvent(play.getGlobalX(), play.getGlobalY(), 1));
        EXPECT_EQ(flight_.paused(), expect_paused);
    }
    EXPECT_TRUE(play.state_);
    EXPECT_DOUBLE_EQ(Vsk::time_scale, 1.0);

    // The other buttons find the controls they sit in.
    auto& faster = *controls_->faster_button_;
    faster.has_focus_ = true;
    faster.mouseReleaseEvent(faster.getGlobalX(), faster.getGlobalY(), 1);
    EXPECT_DOUBLE_EQ(Vsk::time_scale, 2.0);
}

TEST_F(Replays, SliderSpansEveryTrackAndFollowsTheViewedReplay) {
    first_->active_ = true;
    first_->curr_time_ = 2000.0;
    flight_.setCurrentAircraft(first_);
    controls_->calcLimits();
    EXPECT_FLOAT_EQ(controls_->slider_->min_val_, 1000.0f);
    EXPECT_FLOAT_EQ(controls_->slider_->max_val_, 5000.0f);
    // The viewed replay at 2000 s lies (2000 - 1000) / (5000 - 1000) = 0.25 along the span.
    EXPECT_FLOAT_EQ(controls_->slider_->slider_val_, 0.25f);

    controls_->last();
    EXPECT_DOUBLE_EQ(first_->curr_time_, 5000.0);
    // Both replays go to the end of the common span, the first one past its own last fix at 3000.
    EXPECT_DOUBLE_EQ(second_->curr_time_, 5000.0);
    EXPECT_FLOAT_EQ(controls_->slider_->slider_val_, 1.0f);
}

TEST_F(Replays, LiveTrackingHoldsTheSliderBehindTheDelay) {
    auto tracked = std::make_unique<VskTrackingAircraft>();
    addTrack(*tracked, 1000.0, 9000.0);
    flight_.addAircraft(tracked.get());
    auto client = std::make_unique<FakeTracking>();
    client->server_time_ = 6000.0;
    client->delay_ = 900;
    FakeTracking& fake = *client;
    flight_.tracking_client_ = std::move(client);

    controls_->calcLimits();
    // The live edge is 6000 - 900 = 5100, which is below the track's end at 9000 but above the
    // 5000 of the replays, so only the delay can give this value.
    EXPECT_FLOAT_EQ(controls_->slider_->max_val_, 5100.0f);
    // Archived tracks are not held back.
    fake.live_ = false;
    controls_->calcLimits();
    EXPECT_FLOAT_EQ(controls_->slider_->max_val_, 9000.0f);

    // The flight deletes the aircraft it holds, and this one belongs to the test's unique_ptr, so
    // it has to leave the flight before both would free it.
    flight_.removeAircraft(tracked.get());
}

TEST(VskPlaybackControls, WithoutTracksTheRangeStays) {
    VskFlightModule flight(nullptr);
    auto* empty = new VskPlaybackAircraft;  // no fixes: no span of its own
    flight.addAircraft(empty);
    KbxRef<VskPlaybackControls> controls = new VskPlaybackControls(&flight, 100, 150, 400, 70, nullptr);
    // Set by hand so that a range left alone can be told from one that was recomputed.
    controls->slider_->min_val_ = 100.0f;
    controls->slider_->max_val_ = 200.0f;
    controls->calcLimits();
    EXPECT_FLOAT_EQ(controls->slider_->min_val_, 100.0f);
    EXPECT_FLOAT_EQ(controls->slider_->max_val_, 200.0f);
}

TEST_F(Replays, DraggingTheKnobMovesEveryReplay) {
    controls_->show();
    // Sets the span first, since the drag's far end stands for its upper limit, 5000 s.
    controls_->calcLimits();
    auto& slider = *controls_->slider_;
    // Pressed on the knob, dragged to the far end of the track.
    float const y = slider.getGlobalY();
    controls_->mouseMoveEvent(slider.getGlobalX(), y);
    ASSERT_TRUE(controls_->mouseClickEvent(slider.getGlobalX(), y, 1));
    ASSERT_TRUE(controls_->mouseDragEvent(slider.getGlobalX() + slider.width_, y));
    EXPECT_DOUBLE_EQ(first_->curr_time_, 5000.0);
    EXPECT_DOUBLE_EQ(second_->curr_time_, 5000.0);
    controls_->mouseReleaseEvent(slider.getGlobalX() + slider.width_, y, 1);

    // A drag of the window by its frame moves the window, not the replays.
    first_->curr_time_ = second_->curr_time_ = 1500.0;
    controls_->mouseMoveEvent(controls_->getGlobalX() - 150.0f, controls_->getGlobalY() + 20.0f);
    controls_->mouseClickEvent(controls_->getGlobalX() - 150.0f, controls_->getGlobalY() + 20.0f, 1);
    // Proves that the press took hold of the frame; otherwise unchanged replay times would say
    // nothing about a window drag.
    ASSERT_TRUE(controls_->dragging_);
    EXPECT_TRUE(controls_->mouseDragEvent(controls_->getGlobalX() - 100.0f, controls_->getGlobalY()));
    EXPECT_DOUBLE_EQ(first_->curr_time_, 1500.0);
}

TEST_F(Replays, LabelShowsTheSpeedFactor) {
    // Has to come before the first update: the label starts as x1, and update rewrites it with one
    // decimal, as x1.0.
    EXPECT_EQ(controls_->speed_label_->text_, "x1");
    for (auto [scale, text] : {std::pair{1.0, "x1.0"}, {0.5, "x0.5"}, {32.0, "x32.0"}}) {
        Vsk::time_scale = scale;
        controls_->update(0.02);
        EXPECT_EQ(controls_->speed_label_->text_, text);
    }
}

// The same key is refused while the bar is hidden and taken once it is shown. The closing key
// comes last, because after it the bar is on its way out and a refusal of another key would prove
// little.
TEST_F(Replays, KeysReachOnlyShownControls) {
    controls_->close_key_ = 'b';
    EXPECT_FALSE(controls_->keyPressEvent(0, 0, 'b'));
    controls_->show();
    EXPECT_FALSE(controls_->keyPressEvent(0, 0, 'x'));
    // Escape is the module's, not a way to close the bar.
    EXPECT_FALSE(controls_->keyPressEvent(0, 0, 27));
    EXPECT_TRUE(controls_->keyPressEvent(0, 0, 'b'));
    // Closing may run as a fade or be over at once, and either counts.
    EXPECT_TRUE(controls_->isFadeOut() || !controls_->isVisible());
}
