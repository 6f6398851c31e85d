// The flight's voice radio on OpenAL Soft's loopback device: push to talk
// on the speak key, the radio volume keys, and the effects lowered while a
// peer's speech plays.

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VskApplication.h"
#include "VskKeyboard.h"
#include "flight/VskFlightModule.h"

namespace {

using F = VskKeyboard::Function;

class Mic : public VskVoiceCapture {
public:
    int start() override { return 0; }
    int stop() override { return 0; }
    int available() override { return 0; }
    int fetch(std::int16_t*, int) override { return 0; }
};

class VskFlightVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        saved_opts_ = VskApplication::opts_;
        VskApplication::opts_.fx_volume = 0.7;
        VskApplication::opts_.voice_override = true;
        ASSERT_TRUE(flight_.sound_env_.initializeLoopback(VskVoiceCodec::sample_rate));
        flight_.mixer_control_ = new VskMixerControl(0.7f);
        flight_.setVoiceChat(std::make_unique<VskVoiceChat>());
        ASSERT_TRUE(flight_.voice_chat_->initialize());
        ASSERT_TRUE(flight_.voice_chat_->setCapture(std::make_unique<Mic>()));
        keys_.setBinding(F::speak_key, 'v');
        keys_.setBinding(F::inc_comm_volume_key, '+');
        keys_.setBinding(F::dec_comm_volume_key, '-');
    }
    void TearDown() override {
        flight_.setVoiceChat(nullptr);
        VskApplication::opts_ = saved_opts_;
    }
    void press(int key) {
        keys_.setKeyState(key, true);
        pressed_ = flight_.voiceKeyPress(key, keys_);
    }
    // Four packets of a peer: enough to start playback.
    void peerSpeaks() {
        VskVoiceCodec::Encoder e;
        e.setCodec(VskVoiceCodec::opus_8k);
        std::vector<std::int16_t> s(VskVoiceCodec::frame_samples);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(3000.0 * std::sin(i * 0.3));
        std::vector<std::uint8_t> p(VskVoiceCodec::max_packet_bytes);
        for (int k = 0; k < 4; ++k) {
            int const n = e.encode(s.data(), int(s.size()), p.data(), int(p.size()));
            ASSERT_TRUE(flight_.voice_chat_->receivePacket(p.data(), std::size_t(n), peer_.get()));
        }
    }

    VskOptions saved_opts_;
    VskFlightModule flight_{nullptr};
    VskKeyboard keys_;
    KbxRef<VskVoiceChat::Decoder> peer_ = new VskVoiceChat::Decoder();
    bool pressed_ = false;
};

}  // namespace

TEST_F(VskFlightVoiceTest, SpeakKeyCapturesUntilReleased) {
    VskVoiceChat& chat = *flight_.voice_chat_;
    press('v');
    EXPECT_TRUE(pressed_);
    EXPECT_TRUE(chat.capturing());
    press('v');  // the system's repetition
    EXPECT_TRUE(pressed_);
    EXPECT_TRUE(chat.capturing());
    press('x');
    EXPECT_FALSE(pressed_);
    EXPECT_TRUE(chat.capturing());
    // The flight's key release ends it (no application here: no key is
    // held).
    flight_.keyReleaseEvent(0, 0, 'v');
    EXPECT_FALSE(chat.capturing());

    // Without voice chat the keys go on to later bindings.
    flight_.setVoiceChat(nullptr);
    EXPECT_EQ(flight_.push_to_talk_, nullptr);
    press('v');
    EXPECT_FALSE(pressed_);
    press('+');
    EXPECT_FALSE(pressed_);
}

TEST_F(VskFlightVoiceTest, RadioVolumeStepsByATenthWithinZeroToOne) {
    struct Step {
        int key;
        char const* shown;
    };
    for (Step const st : {Step{'+', "Radio volume: 1.0"}, Step{'-', "Radio volume: 0.9"}, Step{'-', "Radio volume: 0.8"},
                          Step{'-', "Radio volume: 0.7"}, Step{'+', "Radio volume: 0.8"}}) {
        press(st.key);
        EXPECT_TRUE(pressed_);
        ASSERT_EQ(flight_.notices().size(), 1u);  // the last confirmation only
        EXPECT_EQ(flight_.notices().back().text, st.shown);
        EXPECT_EQ(flight_.notices().back().seconds, 1.0);
    }
    EXPECT_FLOAT_EQ(flight_.voice_chat_->gain_, 0.8f);
    for (int i = 0; i < 12; ++i) press('-');
    EXPECT_EQ(flight_.voice_chat_->gain_, 0.0f);
    EXPECT_EQ(flight_.notices().back().text, "Radio volume: 0.0");
    for (int i = 0; i < 3; ++i) press('+');
    EXPECT_FLOAT_EQ(flight_.voice_chat_->gain_, 0.3f);
}

// The cockpit radio's knob turns the voice chat's gain and reads it back;
// a flight without voice chat has no volume to turn.
TEST_F(VskFlightVoiceTest, RadioKnobSetsTheVoiceGain) {
    VskFlightView& view = flight_;
    view.setVoiceVolume(0.4f);
    EXPECT_FLOAT_EQ(flight_.voice_chat_->gain_, 0.4f);
    float volume = -1;
    EXPECT_TRUE(view.voiceVolume(volume));
    EXPECT_FLOAT_EQ(volume, 0.4f);
    view.setVoiceVolume(3.0f);
    EXPECT_FLOAT_EQ(flight_.voice_chat_->gain_, 1.0f);
    flight_.setVoiceChat(nullptr);
    EXPECT_FALSE(view.voiceVolume(volume));
    view.setVoiceVolume(0.2f);
}

TEST_F(VskFlightVoiceTest, EffectsLoweredWhileAPeerSpeaks) {
    flight_.updateVoice();
    EXPECT_FLOAT_EQ(flight_.mixer_control_->gain_, 0.7f);
    peerSpeaks();
    flight_.updateVoice();
    ASSERT_TRUE(flight_.voice_chat_->playing_);
    EXPECT_FLOAT_EQ(flight_.mixer_control_->gain_, 0.05f);
    EXPECT_TRUE(flight_.mixer_control_->changed_);

    // Played out: the effects come back.
    std::vector<float> out(4 * VskVoiceCodec::frame_samples + 10);
    flight_.sound_env_.render(out.data(), int(out.size()));
    flight_.updateVoice();
    EXPECT_FALSE(flight_.voice_chat_->playing_);
    EXPECT_FLOAT_EQ(flight_.mixer_control_->gain_, 0.7f);

    // The option off: the mixer is left as it is.
    VskApplication::opts_.voice_override = false;
    peerSpeaks();
    flight_.updateVoice();
    ASSERT_TRUE(flight_.voice_chat_->playing_);
    EXPECT_FLOAT_EQ(flight_.mixer_control_->gain_, 0.7f);
}
