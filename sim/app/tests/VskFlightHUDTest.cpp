// The flight's HUD: its notices follow the flight's (the pause prompt, the
// start gate's clearing), it draws over the frame and its mode key steps
// through the modes.

#include <GL/gl.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxGL.h"
#include "NyxImage.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "flight/VskTrackingService.h"
#include "hud/VskTextMessage.h"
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
        flight_.player_aircraft_ = flight_.curr_aircraft_ = nullptr;
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        VskApplication::opts_ = saved_opts_;
        vttest::GLContextTest::TearDown();
    }
    // The HUD over the player's glider, seen from outside.
    void flyOutside() {
        flight_.initHUD();
        aircraft_.controls_ = new VskAircraftControls;
        flight_.player_aircraft_ = flight_.curr_aircraft_ = &aircraft_;
        flight_.curr_cam_ = &flight_.spot_cam_;
    }
    // A frame of the HUD alone on black.
    void drawHUDFrame() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        flight_.drawHUD();
        glFinish();
    }
    NyxContext context_;
    VskOptions saved_opts_;
    VskAircraft aircraft_;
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

// The whole window read back, bottom row first.
std::vector<uint8_t> readWindow(int w, int h) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The set-up shows "Initializing..." on the loading screen and leaves the
// flight paused with its prompt on the HUD, in the HUD's font: the first
// frame shows it.
TEST_F(VskFlightHUDTest, SetUpShowsTheLoadingScreenAndStartsPausedWithThePrompt) {
    NyxGL::initExtensions();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(flight_.initialize());
    glFinish();
    std::vector<uint8_t> const set_up = readWindow(width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.hud_.drawLoadingScreen(1.0f, -1.0f, "Initializing...");
    glFinish();
    std::vector<uint8_t> const initializing = readWindow(width, height);
    EXPECT_TRUE(set_up == initializing);
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.hud_.drawLoadingScreen(1.0f, -1.0f, nullptr);
    glFinish();
    EXPECT_FALSE(readWindow(width, height) == initializing) << "the text tells the two apart";
    EXPECT_GT(readPixel(width / 2, 10)[2], 150) << "the loading screen's blue";

    EXPECT_TRUE(flight_.paused_);
    ASSERT_EQ(flight_.hud_.messages_.size(), 1u);
    VskTextMessage const* prompt = flight_.hud_.messages_.front();
    EXPECT_EQ(prompt->text_, VskFlightModule::pause_text);
    EXPECT_TRUE(prompt->font_.valid());
    flight_.hud_.hud_mode_ = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.drawHUD();
    glFinish();
    EXPECT_GT(readPixel(width / 2, height / 2 - 8)[2], 60) << "the prompt's box";
    EXPECT_EQ(glErrors(), 0u);
}

// Each report of the terrain's prefetch draws the loading screen with its
// bar; an empty scenery reports the start.
TEST_F(VskFlightHUDTest, PrefetchShowsItsProgressOnTheLoadingScreen) {
    NyxGL::initExtensions();
    ASSERT_TRUE(flight_.initialize());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.prefetchTerrain(46.0, 8.0);
    glFinish();
    std::vector<uint8_t> const shown = readWindow(width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    flight_.hud_.drawLoadingScreen(1.0f, 0.0f, nullptr);
    glFinish();
    EXPECT_TRUE(shown == readWindow(width, height));
    EXPECT_GT(readPixel(width / 2, 10)[2], 150);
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
    flyOutside();
    FakeVoice voice;
    // Yellow where "TALK" stands, left of the control indicator.
    auto talk = [&] {
        drawHUDFrame();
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
}

// A tracking client whose server has sent the test's banners.
class BannerTracking : public VskTrackingService {
public:
    bool configure(VskSituation const&, VskOptions const&) override { return true; }
    void setDataDelay(int) override {}
    double serverTime() const override { return 0.0; }
    float banners(std::vector<KbxRef<NyxImage>>& images) const override {
        images = images_;
        return 4.0f;
    }
    void addAircraft(VskTrackingAircraft*) override {}
    bool start() override { return true; }
    void stop() override {}
    std::vector<KbxRef<NyxImage>> images_;
};

// The live-tracking server's banners reach the HUD through the flight: in
// the top left corner, fading in over the client's display time.
TEST_F(VskFlightHUDTest, TrackingBannersShowInTheTopLeftCorner) {
    flyOutside();
    // Cyan pixels in the corner after the HUD has run for a second (the
    // flight data's lines there are in another colour).
    auto corner = [&] {
        flight_.hud_.update(1.0);
        drawHUDFrame();
        int n = 0;
        for (int y = height - 16; y < height; ++y)
            for (int x = 0; x < 32; ++x) {
                auto const p = readPixel(x, y);
                n += p[0] < 10 && p[1] > 60 && p[2] > 60 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(corner(), 0) << "no tracking client";
    EXPECT_EQ(flight_.trackingBanners(), nullptr);
    auto tracking = std::make_unique<BannerTracking>();
    BannerTracking* const client = tracking.get();
    flight_.tracking_client_ = std::move(tracking);
    EXPECT_EQ(corner(), 0) << "no banner yet";
    std::vector<unsigned char> cyan(32 * 16 * 3, 255);
    for (std::size_t i = 0; i < cyan.size(); i += 3) cyan[i] = 0;
    client->images_.push_back(new NyxImage(cyan, 32, 16, NyxImage::RGB_24));
    corner();  // the first frame takes it, fully faded out
    EXPECT_GT(corner(), 300);
    EXPECT_FLOAT_EQ(flight_.bannerDisplayTime(), 4.0f);
    ASSERT_NE(flight_.trackingBanners(), nullptr);
    EXPECT_EQ(flight_.trackingBanners()->size(), 1u);
    EXPECT_EQ(glErrors(), 0u);
    flight_.tracking_client_.reset();
}

}  // namespace
