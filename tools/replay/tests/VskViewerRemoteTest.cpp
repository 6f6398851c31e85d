// The viewer's remote words: the controls of the viewed aircraft (not a
// player's), views, windows, the replay time, and lines whose argument is
// missing or not a number.

#include <gtest/gtest.h>

#include <string>

#include "FlightUITest.h"
#include "LogCapture.h"
#include "NyxGroup.h"
#include "ViewerRig.h"
#include "results/VskResultsMenu.h"
#include "results/VskStandingsPlot.h"
#include "task/VskTask.h"

using viewertest::ViewerTest;

namespace {

// Each test sends lines through parseRemoteControl() and reads the state they left; the viewer
// starts on a_, so c() is the viewed aircraft's until an AC word.
class ViewerRemoteTest : public ViewerTest {
protected:
    void run(std::string const& line) { viewer_->parseRemoteControl(line + "\n"); }
    VskAircraftControls& c() { return *a_->controls_; }
};

}  // namespace

TEST_F(ViewerRemoteTest, ControlWordsSetTheViewedAircraft) {
    using C = VskAircraftControls;
    // Coupled brakes are set before the table runs, because its ABK and WBK rows depend on them:
    // ABK 0.9 also puts the wheel brake at 0.5, while ABK 0.5 brings it to 0.
    c().wheelbrakes_on_airbrakes_ = true;
    // The highest valve position is one above this limit, so FUV 7 and FUT 9 both have to end at
    // 3.
    c().fuel_valve_limit_ = 2;
    struct Case {
        char const* line;
        double C::*member;
        double expected;
    } const reals[] = {
        {"AIL 2.5", &C::ailerons_, 1.0},       {"AIL -3", &C::ailerons_, -1.0},
        {"ail 0.5", &C::ailerons_, -1.0},      // words are upper case
        {"ABK 0.9", &C::airbrakes_, 0.9f},     {"ABK 0.9", &C::wheel_brake_, 0.5},
        {"ABK 0.5", &C::wheel_brake_, 0.0},    {"WBK 0.7", &C::wheel_brake_, 0.0},  // coupled: left alone
        {"TRM 4", &C::elevator_trim_, 4.0},
    };
    // The rows share one aircraft and must stay in order. The lower-case "ail 0.5" expects the -1
    // left by "AIL -3", and WBK 0.7 expects the 0 that ABK 0.5 set.
    for (auto const& k : reals) {
        run(k.line);
        EXPECT_NEAR(c().*k.member, k.expected, 1e-6) << k.line;
    }
    // Set by hand so that its release is seen. Even while the coupling keeps WBK off the wheel
    // brake, the word still lets go of the parking brake.
    c().parking_brake_ = true;
    run("WBK 0.7");
    EXPECT_FALSE(c().parking_brake_);

    struct IntCase {
        char const* line;
        int C::*member;
        int expected;
    } const ints[] = {
        {"MAG 5", &C::magnetos_, 3}, {"MAG -2", &C::magnetos_, 0}, {"FUV 7", &C::fuel_valve_, 3},
        {"FUV 1", &C::fuel_valve_, 1}, {"FUT 9", &C::fuel_valve_, 3},  // no tank past the last
    };
    // FUV 1 takes the valve off 3 before FUT 9 runs, so the last row can only pass if FUT itself
    // sets it.
    for (auto const& k : ints) {
        run(k.line);
        EXPECT_EQ(c().*k.member, k.expected) << k.line;
    }
    // Another aircraft's controls are not touched.
    EXPECT_DOUBLE_EQ(b_->controls_->ailerons_, 0.0);
}

TEST_F(ViewerRemoteTest, BadArgumentsAreIgnoredAndLogged) {
    LogCapture log;
    // Neither start value is 0, so a bad argument read as 0 would show up as a change.
    c().ailerons_ = 0.25;
    viewer_->hud_.hud_mode_ = 1;
    for (char const* line : {"AIL", "AIL abc", "HUD", "HUD x", "OFS", "OFS later", "MAG", "AC one"}) run(line);
    EXPECT_DOUBLE_EQ(c().ailerons_, 0.25);
    EXPECT_EQ(viewer_->hud_.hud_mode_, 1);
    EXPECT_DOUBLE_EQ(a_->curr_time_, 50.0);
    EXPECT_EQ(viewer_->viewedAircraft(), a_);
    // An OFS read as 0 would also leave the time at 50, so this message is what tells a refused
    // word from a move by nothing.
    EXPECT_NE(log.text().find("bad or missing argument in \"OFS\""), std::string::npos);
}

TEST_F(ViewerRemoteTest, DisplayWordsAreClamped) {
    // A -1 in a column means that value is not checked: {"HUD 7", 2, -1} wants HUD mode 2 and says
    // nothing of the labels.
    struct Case {
        char const* line;
        int hud, labels;
    } const cases[] = {{"HUD 7", 2, -1}, {"HUD -1", 0, -1}, {"LAB 5", -1, 2}, {"LAB -3", -1, 0}, {"LAB 1", -1, 1}};
    for (auto const& k : cases) {
        run(k.line);
        if (k.hud >= 0) {
            EXPECT_EQ(viewer_->hud_.hud_mode_, k.hud) << k.line;
        }
        if (k.labels >= 0) {
            EXPECT_EQ(VskAircraftLabel::labelMode, k.labels) << k.line;
        }
    }
}

TEST_F(ViewerRemoteTest, ViewsZoomAndTheViewedAircraft) {
    LogCapture log;
    run("VIEW 4");
    EXPECT_EQ(viewer_->currentCamera(), &viewer_->free_flight_cam_);
    run("VIEW 7");
    run("VIEW -1");
    EXPECT_EQ(viewer_->currentCamera(), &viewer_->free_flight_cam_);
    viewer_->currentCamera()->zoom_latched_ = true;
    run("ZOOM 0");
    EXPECT_FALSE(viewer_->currentCamera()->zoom_latched_);

    // AC counts from 1: with two aircraft, 2 is b_, and 0 and 3 lie just outside the range.
    run("AC 2");
    EXPECT_EQ(viewer_->viewedAircraft(), b_);
    for (char const* line : {"AC 0", "AC 3", "AC -4"}) {
        run(line);
        EXPECT_EQ(viewer_->viewedAircraft(), b_) << line;
    }
    std::string const text = log.text();
    // The second search starts one character past the first hit, so the test wants two messages,
    // one for VIEW 7 and one for VIEW -1.
    std::size_t const first = text.find("Unknown camera mode for VIEW command");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Unknown camera mode for VIEW command", first + 1), std::string::npos);
}

TEST_F(ViewerRemoteTest, OffsetMovesEveryReplayAndStopsAtTheLiveEdge) {
    a_->curr_time_ = 1000.0;
    b_->curr_time_ = 3000.0;
    run("OFS -120");
    EXPECT_DOUBLE_EQ(a_->curr_time_, 880.0);
    EXPECT_DOUBLE_EQ(b_->curr_time_, 2880.0);

    auto* tracked = viewertest::addReplay<VskTrackingAircraft>(*viewer_, 0.0, 7200.0, 4000.0);
    // Server time 6000 less the 900 s delay puts the live edge at 5100. The tracked replay would
    // reach 4000 + 3600 = 7600 and is stopped there; a_ goes from 880 to 4480, short of the edge.
    liveTracking(6000.0, 900);
    run("OFS 3600");
    EXPECT_DOUBLE_EQ(tracked->curr_time_, 5100.0);
    EXPECT_DOUBLE_EQ(a_->curr_time_, 4480.0);
}

TEST_F(ViewerRemoteTest, PlaybackAndRibbonWords) {
    auto& controls = *viewer_->playback_controls_;
    run("PLB 0");
    EXPECT_TRUE(controls.isFadeOut());
    controls.visible_ = controls.fade_out_ = false;
    run("PLB 1");
    EXPECT_TRUE(controls.isVisible());

    viewer_->track_group_ = new NyxGroup(nullptr);
    run("TRK 1");
    EXPECT_FALSE(viewer_->track_group_->hidden_);
    run("TRK 0");
    EXPECT_TRUE(viewer_->track_group_->hidden_);
}

TEST_F(ViewerRemoteTest, WordsOfTheFlightAloneDoNothing) {
    viewer_->force_arrows_ = new NyxGroup(nullptr);
    // Both flags start opposite to what VEC 1 and JOY 1 ask for, so a word that acted would show.
    // CHAT and APHDG are only run, with no state checked.
    viewer_->force_arrows_->hidden_ = true;
    viewer_->joystick_.enabled_ = false;
    for (char const* line : {"VEC 1", "JOY 1", "CHAT hello", "APHDG 1 90"}) run(line);
    EXPECT_TRUE(viewer_->force_arrows_->hidden_);
    EXPECT_FALSE(viewer_->joystick_.enabled_);
}

class ViewerWindowsTest : public FlightUITest {
protected:
    void SetUp() override {
        FlightUITest::SetUp();
        ASSERT_TRUE(app_.keyboard_.readConfig("keyboard.dat"));
        viewer_.resizeEvent(1024, 768);
        a_ = viewertest::addReplay<VskScriptAircraft>(viewer_, 0.0, 3600.0, 100.0);
        viewer_.setCurrentAircraft(a_);
    }
    void TearDown() override {
        VskApplication::s_app_ptr_ = nullptr;
        FlightUITest::TearDown();
    }
    template <class W>
    std::size_t count() {
        std::size_t n = 0;
        for (auto const& w : viewer_.windows_.windows_) n += dynamic_cast<W*>(w.get()) != nullptr;
        return n;
    }
    viewertest::RecordingApp app_;
    // Takes the address of app_, so it must be declared after it; members are destroyed in reverse
    // order, and the viewer goes first.
    viewertest::TestViewer viewer_{&app_};
    VskScriptAircraft* a_ = nullptr;
};

TEST_F(ViewerWindowsTest, ResultsOpenOnceStandingsEachTime) {
    viewer_.parseRemoteControl("RSLT 1\n");
    viewer_.parseRemoteControl("RSLT 1\n");
    EXPECT_EQ(count<VskResultsMenu>(), 1u);
    // Standings only for a viewed aircraft with a task; each word opens one.
    viewer_.parseRemoteControl("SPLT 1\n");
    EXPECT_EQ(count<VskStandingsPlot>(), 0u);
    a_->task_ = new VskTask;
    viewer_.parseRemoteControl("SPLT 1\n");
    viewer_.parseRemoteControl("SPLT 1\n");
    EXPECT_EQ(count<VskStandingsPlot>(), 2u);
}
