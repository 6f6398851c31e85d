// The comm radio: tuning and its text, keyboard entry, the volume knob and
// the voice volume, following the flight's channel, its screen read back on
// the software renderer, and random input that must keep it in the band.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "GlassFixtures.h"
#include "VskDataDir.h"
#include "LogCapture.h"
#include "NyxLinearControl.h"
#include "base/VskDigitalScreen.h"
#include "VskKeyboardListener.h"
#include "glass/VskCommRadio.h"

namespace {

using glasstest::Image;

class VskCommRadioTest : public glasstest::GlassTest {
protected:
    void SetUp() override {
        GlassTest::SetUp();
        makeData();
    }
    KbxRef<VskCommRadio> make(char const* file = "radio.nyx") {
        KbxRef<VskCommRadio> r = new VskCommRadio(scene_.get());
        EXPECT_TRUE(r->initialize(model(file).c_str(), {0, 0, 0}, 0.1, 0.1, {-0.001f, -0.015f, 0}, 0.06, 0.03,
                                  &view_, view_.options_));
        return r;
    }
    void type(VskCommRadio& r, char const* keys) {
        for (char const* k = keys; *k; ++k) EXPECT_TRUE(r.keyPressEvent(*k, 0, 0)) << *k;
    }
    NyxNode* screenNode(VskCommRadio& r) { return r.screen_.get(); }
};

TEST_F(VskCommRadioTest, TunesToTheBandsStepsAndSetsTheChannel) {
    KbxRef<VskCommRadio> r = make();
    EXPECT_EQ(r->screen_->name_, "screen");
    EXPECT_EQ(r->screen_->res_x_, 128);
    EXPECT_EQ(r->screen_->res_y_, 64);
    struct Case {
        double mhz;
        double tuned;
        char const* text;
        int channel;
    } const cases[] = {
        {117.3, 118.0, "118.00", 0},       {137.0, 136.975, "136.975", 759}, {122.71, 122.7, "122.70", 188},
        {122.725, 122.725, "122.725", 189}, {122.75, 122.75, "122.75", 190},  {-5.0, 118.0, "118.00", 0},
        {NAN, 118.0, "118.00", 0},          {1e300, 136.975, "136.975", 759},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.mhz);
        view_.comm_channel_ = 999;
        r->dirty_ = false;
        r->setFrq(k.mhz);
        EXPECT_NEAR(r->frequency_, k.tuned, 1e-9);
        EXPECT_STREQ(r->frq_text_, k.text);
        EXPECT_EQ(view_.comm_channel_, k.channel);
        EXPECT_TRUE(r->dirty_);
    }
    r->setFrq("  123.456xyz");
    EXPECT_STREQ(r->frq_text_, "123.45");
    r->setFrq("abc");
    EXPECT_STREQ(r->frq_text_, "118.00");
    EXPECT_EQ(view_.comm_channel_, 0);
}

TEST_F(VskCommRadioTest, KeyboardEntry) {
    struct Case {
        char const* keys;  // '\r' Return, '\x1b' Escape
        char const* text;  // shown afterwards
        double tuned;
        bool editing;
    } const cases[] = {
        {"122.725", "122.725", 122.725, false},  // the '.' is the automatic one
        {"123456", "123.45", 123.45, false},     // the seventh character commits
        {"1234\r", "123.40", 123.4, false},      // typed over 122.70
        {"13", "132.70", 122.7, true},           // still typing
        {"13\x1b", "122.70", 122.7, false},      // restored
        {"12,\r", "118.00", 118.0, false},       // a comma ends the number
        {"1\r", "122.70", 122.7, false},         // what is shown is tuned
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.keys);
        KbxRef<VskCommRadio> r = make();
        r->setFrq(122.7);
        r->mouseClick(10, 10, 1, screenNode(*r));
        ASSERT_TRUE(r->editing_);
        type(*r, k.keys);
        EXPECT_STREQ(r->frq_text_, k.text);
        EXPECT_NEAR(r->frequency_, k.tuned, 1e-9);
        EXPECT_EQ(r->editing_, k.editing);
        if (!k.editing) {
            EXPECT_EQ(r->entry_len_, 0);
            EXPECT_EQ(view_.comm_channel_, std::lround((k.tuned - 118) * 40));
        }
    }
}

TEST_F(VskCommRadioTest, KeysItDoesNotTake) {
    KbxRef<VskCommRadio> r = make();
    // Idle: every key goes on to the simulator.
    EXPECT_FALSE(r->keyPressEvent('1', 0, 0));
    EXPECT_FALSE(VskKeyboardListener::dispatchKeyPress('1', 0, 0));
    r->mouseClick(0, 0, 1, screenNode(*r));
    EXPECT_FALSE(r->keyPressEvent(256 + '1', 0, 0));
    EXPECT_FALSE(r->keyPressEvent('a', 0, 0));
    EXPECT_EQ(r->entry_len_, 0);
    // While editing the application's dispatch hands digits to it.
    EXPECT_TRUE(VskKeyboardListener::dispatchKeyPress('1', 0, 0));
    EXPECT_EQ(r->entry_len_, 1);
}

// A second click on the screen ends editing without tuning or restoring;
// the next entry goes on where the last stopped. A click elsewhere on the
// radio does not start editing.
TEST_F(VskCommRadioTest, ClickOnTheScreenAgainLeavesTheEntry) {
    KbxRef<VskCommRadio> r = make();
    r->setFrq(122.7);
    r->mouseClick(0, 0, 1, r->volume_control_.get());
    EXPECT_FALSE(r->editing_);
    r->mouseClick(0, 0, 1, screenNode(*r));
    type(*r, "13");
    r->mouseClick(0, 0, 1, screenNode(*r));
    EXPECT_FALSE(r->editing_);
    EXPECT_EQ(r->entry_len_, 2);
    EXPECT_STREQ(r->frq_text_, "132.70");
    EXPECT_DOUBLE_EQ(r->frequency_, 122.7);
    EXPECT_EQ(view_.comm_channel_, 188);
    r->mouseClick(0, 0, 1, screenNode(*r));
    type(*r, "4\r");
    EXPECT_STREQ(r->frq_text_, "134.70");
    EXPECT_EQ(view_.comm_channel_, 668);
}

TEST_F(VskCommRadioTest, DraggingTurnsTheVolumeAndTheVoiceVolume) {
    KbxRef<VskCommRadio> r = make();
    ASSERT_NE(r->volume_control_.get(), nullptr);
    view_.voice_volume_ = 1.0f;
    view_.has_voice_ = true;
    r->setVolume(0.3f);
    EXPECT_FLOAT_EQ(view_.voice_volume_, 0.3f);
    r->mouseClick(100, 40, 1, nullptr);
    r->dirty_ = false;
    r->mouseDrag(150, 44, nullptr);
    EXPECT_FLOAT_EQ(r->volume_, 0.8f);
    EXPECT_FLOAT_EQ(view_.voice_volume_, 0.8f);
    EXPECT_TRUE(r->dirty_);
    EXPECT_NEAR(r->volume_control_->getCurrentValue(), 0.8 * 1.5 * M_PI, 1e-5);
    r->mouseDrag(400, 44, nullptr);
    EXPECT_FLOAT_EQ(r->volume_, 1.0f);
    r->mouseDrag(-300, 44, nullptr);
    EXPECT_FLOAT_EQ(r->volume_, 0.0f);
    EXPECT_FLOAT_EQ(view_.voice_volume_, 0.0f);
    // The volume keys change the voice volume: the knob follows next frame.
    view_.voice_volume_ = 0.6f;
    r->updateGfx(0.02, view_);
    EXPECT_FLOAT_EQ(r->volume_, 0.6f);
    EXPECT_NEAR(r->volume_control_->getCurrentValue(), 0.6 * 1.5 * M_PI, 1e-5);
    // Without a voice chat the volume stays with the radio.
    view_.has_voice_ = false;
    r->setVolume(0.2f);
    EXPECT_FLOAT_EQ(view_.voice_volume_, 0.6f);
    r->updateGfx(0.02, view_);
    EXPECT_FLOAT_EQ(r->volume_, 0.2f);
}

// A channel set by the dialog or the server is on the screen in the next
// frame, as if the radio had been tuned to it; not while typing.
TEST_F(VskCommRadioTest, FollowsTheFlightsChannel) {
    KbxRef<VskCommRadio> r = make();
    KbxRef<VskCommRadio> tuned = make();
    tuned->setFrq(122.725);
    tuned->updateGfx(0.02, view_);
    Image const expected = glasstest::read(*tuned->screen_);
    view_.comm_channel_ = 188;
    r->updateGfx(0.02, view_);
    Image const before = glasstest::read(*r->screen_);
    EXPECT_GT(before.dark(0, 28, 128, 64), 50);
    EXPECT_FALSE(before.same(expected, 0, 0, 128, 64));

    view_.comm_channel_ = 189;
    {
        LogCapture log;
        r->updateGfx(0.02, view_);
        bool logged = false;
        for (std::string const& line : log.texts()) logged |= line.rfind("VskCommRadio: update frq: ", 0) == 0;
        EXPECT_TRUE(logged);
    }
    EXPECT_STREQ(r->frq_text_, "122.725");
    EXPECT_TRUE(glasstest::read(*r->screen_).same(expected, 0, 0, 128, 64));

    r->mouseClick(0, 0, 1, screenNode(*r));
    type(*r, "13");
    view_.comm_channel_ = 0;
    r->updateGfx(0.02, view_);
    EXPECT_STREQ(r->frq_text_, "132.725");
    EXPECT_EQ(glErrors(), 0u);
}

// While editing the frequency is shown in the first half of each second.
TEST_F(VskCommRadioTest, BlinksWhileEditing) {
    KbxRef<VskCommRadio> r = make();
    r->updateGfx(0.02, view_);
    r->mouseClick(0, 0, 1, screenNode(*r));
    struct Frame {
        double dt;
        bool shown;
    } const frames[] = {{0.3, true}, {0.3, false}, {0.3, false}, {0.3, true}, {0.5, false}};
    for (Frame const& f : frames) {
        r->updateGfx(f.dt, view_);
        Image const image = glasstest::read(*r->screen_);
        EXPECT_EQ(image.dark(0, 28, 128, 64) > 50, f.shown) << r->blink_time_;
        // The voltage below stays.
        EXPECT_GT(image.dark(0, 0, 128, 27), 20);
    }
}

// Nothing drawn while idle and unchanged.
TEST_F(VskCommRadioTest, RedrawnOnlyWhenSomethingChanged) {
    KbxRef<VskCommRadio> r = make();
    r->updateGfx(0.02, view_);
    EXPECT_FALSE(r->dirty_);
    // Scribble on the image: only a redraw would clear it.
    ASSERT_TRUE(r->screen_->beginUpdate());
    r->screen_->endUpdate();
    for (int i = 0; i < 5; ++i) r->updateGfx(0.02, view_);
    EXPECT_EQ(glasstest::read(*r->screen_).dark(0, 0, 128, 64), 0);
    r->setFrq(130.0);
    r->updateGfx(0.02, view_);
    EXPECT_GT(glasstest::read(*r->screen_).dark(0, 0, 128, 64), 50);
}

TEST_F(VskCommRadioTest, Failures) {
    {
        view_.options_.use_fbo = view_.options_.use_pbuffer = false;
        LogCapture log(Kbx::LOG_ERROR);
        KbxRef<VskCommRadio> r = new VskCommRadio(scene_.get());
        EXPECT_FALSE(r->initialize(model("radio.nyx").c_str(), {0, 0, 0}, 0.1, 0.1, {0, 0, 0}, 0.06, 0.03, &view_,
                                   view_.options_));
        EXPECT_EQ(log.texts()[0], "VskCommRadio: No PBuffer or FBO");
        view_.options_.use_fbo = true;
    }
    {
        LogCapture log(Kbx::LOG_ERROR);
        KbxRef<VskCommRadio> r = new VskCommRadio(scene_.get());
        std::string const missing = model("none.nyx");
        EXPECT_FALSE(r->initialize(missing.c_str(), {0, 0, 0}, 0.1, 0.1, {0, 0, 0}, 0.06, 0.03, &view_,
                                   view_.options_));
        std::vector<std::string> const lines = log.texts();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "VskCommRadio: couldn't open 3D model: " + missing),
                  lines.end());
    }
    // A model without a knob: the radio works, the knob's redraw is not asked.
    KbxRef<VskCommRadio> r = make("edcs.nyx");
    EXPECT_EQ(r->volume_control_.get(), nullptr);
    r->dirty_ = false;
    r->setVolume(0.5f);
    EXPECT_FALSE(r->dirty_);
    // A font that is not there: one line, then quiet; drawn once it is.
    vttest::TempDir empty;
    Vsk::data_dir = empty.path();
    LogCapture log(Kbx::LOG_ERROR);
    for (int i = 0; i < 10; ++i) r->updateGfx(0.02, view_);
    std::vector<std::string> lines = log.texts();
    std::erase(lines, "");
    EXPECT_EQ(lines, std::vector<std::string>{"VskCommRadio: couldn't open font: " + empty.path() + "/instruments/digital.ttf"});
    Vsk::data_dir = data_.path();
    r->setFrq(125.0);
    r->updateGfx(0.02, view_);
    EXPECT_GT(glasstest::read(*r->screen_).dark(0, 0, 128, 64), 50);
}

// Random keys, clicks and drags: the radio stays tuned inside the band on
// its steps, its text is one it could show, the volume inside 0..1.
TEST_F(VskCommRadioTest, RandomInputKeepsItInTheBand) {
    KbxRef<VskCommRadio> r = make();
    view_.has_voice_ = true;
    std::mt19937 rng(69);
    char const keys[] = "0123456789.,\r\x1b" "a ";
    std::uniform_int_distribution<int> what(0, 9), key(0, sizeof keys - 2), x(-500, 500);
    for (int i = 0; i < 20000; ++i) {
        int const w = what(rng);
        if (w < 6)
            r->keyPressEvent(keys[key(rng)], 0, 0);
        else if (w == 6)
            r->mouseClick(x(rng), 0, 1, screenNode(*r));
        else if (w == 7)
            r->mouseDrag(x(rng), 0, nullptr);
        else if (w == 8)
            r->keyPressEvent(x(rng) + 500, 0, 0);
        else {
            // A channel from outside: shown as the band allows.
            view_.comm_channel_ = static_cast<unsigned short>(rng());
            r->updateGfx(0.02, view_);
        }
        ASSERT_GE(r->frequency_, 118.0);
        ASSERT_LE(r->frequency_, 136.975 + 1e-9);
        ASSERT_NEAR(r->frequency_ * 40, std::round(r->frequency_ * 40), 1e-6);
        ASSERT_LE(std::strlen(r->frq_text_), 7u);
        ASSERT_GE(r->entry_len_, 0);
        ASSERT_LT(r->entry_len_, 7);
        ASSERT_GE(r->volume_, 0.0f);
        ASSERT_LE(r->volume_, 1.0f);
    }
}

}  // namespace
