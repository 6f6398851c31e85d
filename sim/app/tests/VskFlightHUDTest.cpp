// The flight's HUD: its notices follow the flight's (the pause prompt, the
// start gate's clearing), it draws over the frame and its mode key steps
// through the modes.

#include <GL/gl.h>

#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "flight/VskFlightModule.h"
#include "voice/VskPushToTalk.h"

namespace {

class VskFlightHUDTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        flight_.resizeEvent(width, height);
    }
    void TearDown() override {
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        VskApplication::opts_ = saved_opts_;
        vttest::GLContextTest::TearDown();
    }
    NyxContext context_;
    VskOptions saved_opts_;
    VskFlightModule flight_{nullptr};
};

TEST_F(VskFlightHUDTest, PausePromptShowsUntilResumedAndOutlivesClearing) {
    flight_.initHUD();
    EXPECT_EQ(flight_.hud_.getWidth(), width);
    flight_.hud_.hud_mode_ = 0;
    flight_.pause(true);
    ASSERT_NE(flight_.hud_.messages_.front(), nullptr);
    EXPECT_EQ(flight_.hud_.messages_.front()->text_, VskFlightModule::pause_text);
    flight_.clearNotices(0);
    EXPECT_EQ(flight_.hud_.messages_.size(), 1u);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.drawHUD();
    glFinish();
    // The prompt's box in the middle of the screen.
    EXPECT_GT(readPixel(width / 2, height / 2 - 8)[2], 60);

    flight_.pause(false);
    EXPECT_TRUE(flight_.hud_.messages_.empty());
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.drawHUD();
    glFinish();
    EXPECT_EQ(readPixel(width / 2, height / 2 - 8)[2], 0);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskFlightHUDTest, ModeKeyStepsThroughTheModes) {
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        flight_.stepHUDMode();
        seen.push_back(flight_.hud_.hud_mode_);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, 2}));
    // A mode the remote control set out of range goes to 0.
    flight_.hud_.hud_mode_ = 9;
    flight_.stepHUDMode();
    EXPECT_EQ(flight_.hud_.hud_mode_, 0);
    // Without an application no key is bound.
    EXPECT_FALSE(flight_.hudModeKey('h'));
    EXPECT_EQ(flight_.hud_.hud_mode_, 0);
}

// A voice radio that captures while told to.
class FakeVoice : public VskPushToTalk {
public:
    bool capturing() const override { return on_; }
    void startCapture() override { on_ = true; }
    void stopCapture() override { on_ = false; }
    bool on_ = false;
};

TEST_F(VskFlightHUDTest, TalkShowsWhileTheVoiceChatCaptures) {
    flight_.initHUD();
    VskAircraft aircraft;
    aircraft.controls_ = new VskAircraftControls;
    flight_.player_aircraft_ = flight_.curr_aircraft_ = &aircraft;
    flight_.curr_cam_ = &flight_.spot_cam_;
    FakeVoice voice;
    // Yellow where "TALK" stands, left of the control indicator.
    auto talk = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        flight_.drawHUD();
        glFinish();
        int n = 0;
        for (int y = 18; y < 40; ++y)
            for (int x = width - 158; x < width - 100; ++x) {
                auto const p = readPixel(x, y);
                n += p[0] > 60 && p[1] > 60 && p[2] < 10 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(talk(), 0) << "no voice chat";
    flight_.push_to_talk_ = &voice;
    EXPECT_EQ(talk(), 0);
    voice.startCapture();
    EXPECT_GT(talk(), 30);
    voice.stopCapture();
    EXPECT_EQ(talk(), 0);
    flight_.push_to_talk_ = nullptr;
    flight_.player_aircraft_ = flight_.curr_aircraft_ = nullptr;
}

}  // namespace
