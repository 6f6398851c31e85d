// The OpenAL layer on OpenAL Soft's loopback device: what each push sends,
// measured where it matters in the rendered samples.

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskSoundEnv.h"
#include "VskSoundInterpolator.h"

using namespace soundtest;

namespace {

// Sounds are changed through their own calls, pushed to OpenAL by the static
// VskSoundEnv::update(), and then judged by querying the source or by rendering. The loopback
// device has no clock of its own: playback moves on only as far as a test renders, so the order of
// change, update and render decides what is measured. The list of sounds and the enabled flag are
// static, so tests clear or restore them for the next one. The closing tests use no loopback
// device: they check the range function and the opening of ordinary devices.
constexpr int rate = 44100;

class SoundLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the device is opened, since the choice of backends is fixed for the
        // process from then on.
        useNullBackend();
        VskSoundEnv::clearSounds();
        ASSERT_TRUE(env_.initializeLoopback(rate));
    }
    void TearDown() override { VskSoundEnv::clearSounds(); }

    KbxRef<VskSample> sample(std::string const& pcm, std::string const& name = "s.wav") {
        KbxRef<VskSample> s = new VskSample();
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(s->loadWav(dir_.write(name, wavFile(pcm)).c_str()));
        return s;
    }
    // Peak of |x| over frames rendered after a push; the first frames are
    // skipped (OpenAL Soft ramps gain changes in).
    float peak(int frames, int skip = 2048) {
        // One render covers both parts: peak(4096) renders 6144 frames and judges the last 4096.
        std::vector<float> out(std::size_t(frames + skip));
        env_.render(out.data(), frames + skip);
        float p = 0.0f;
        for (std::size_t i = std::size_t(skip); i < out.size(); ++i) p = std::max(p, std::fabs(out[i]));
        return p;
    }
    ALint sourceState(VskSound const& s) {
        // Stays 0 if the query fails, which matches no OpenAL source state.
        ALint state = 0;
        alGetSourcei(s.source_, AL_SOURCE_STATE, &state);
        return state;
    }

    vttest::TempDir dir_;
    VskSoundEnv env_;
};

}  // namespace

TEST_F(SoundLayer, MixerScalesTheGainOnEveryPush) {
    KbxRef<VskMixerControl> mixer = new VskMixerControl(0.5f);
    KbxRef<VskSound> s = new VskSound(sample(square16(rate)), mixer);
    s->setLooping(true);
    s->setGain(0.8f);
    s->play();
    VskSoundEnv::update();
    EXPECT_FALSE(mixer->changed_);
    // 0.8 from the sound times 0.5 from the mixer.
    EXPECT_NEAR(peak(4096), 0.4f, 0.01f);

    // A later mixer change reaches the source without any change of its own.
    mixer->gain_ = 0.25f;
    // Writing gain_ directly does not raise the flag, so it is raised by hand.
    mixer->changed_ = true;
    VskSoundEnv::update();
    EXPECT_FALSE(mixer->changed_);
    // Now 0.8 * 0.25. The longer skip keeps the fall from 0.4 out of the peak, which would
    // otherwise report the old gain.
    EXPECT_NEAR(peak(4096, 4096), 0.2f, 0.01f);
}

TEST_F(SoundLayer, PitchIsNeverSentBelowItsFloor) {
    KbxRef<VskSound> s = new VskSound(sample(square16(1000)));
    s->setLooping(true);
    s->play();
    for (float p : {0.05f, 0.0f, -2.0f, 0.1f, 1.5f}) {
        s->setPitch(p);
        VskSoundEnv::update();
        // 0.05, 0 and -2 all become 0.1; 0.1 and 1.5 pass unchanged.
        float const want = std::max(p, 0.1f);
        ALfloat sent = 0;
        alGetSourcef(s->source_, AL_PITCH, &sent);
        EXPECT_FLOAT_EQ(sent, want) << p;
        // The sound itself must hold the limited value too, not just the source.
        EXPECT_FLOAT_EQ(s->pitch_, want) << p;
    }
}

TEST_F(SoundLayer, SourceOnlyWhilePlaying) {
    KbxRef<VskSound> s = new VskSound(sample(square16(rate)));
    s->setLooping(true);
    // A new sound binds nothing and stays silent until play().
    VskSoundEnv::update();
    EXPECT_EQ(s->source_, 0u);
    // The push clears the pending flags even though there is no source to send them to.
    EXPECT_EQ(s->dirty_, 0u);
    EXPECT_FLOAT_EQ(peak(2048, 0), 0.0f);

    s->play();
    VskSoundEnv::update();
    ASSERT_NE(s->source_, 0u);
    EXPECT_EQ(sourceState(*s), AL_PLAYING);
    ALint buffer = 0, looping = 0;
    alGetSourcei(s->source_, AL_BUFFER, &buffer);
    alGetSourcei(s->source_, AL_LOOPING, &looping);
    EXPECT_EQ(ALuint(buffer), s->sample_->buffer_);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_GT(peak(2048), 0.9f);

    // Pausing keeps the source; stopping deletes it and says so.
    s->pause();
    VskSoundEnv::update();
    ASSERT_NE(s->source_, 0u);
    EXPECT_EQ(sourceState(*s), AL_PAUSED);
    // Kept because stopping resets source_ to 0, and the old name is needed to show that OpenAL
    // has dropped it.
    unsigned const old = s->source_;
    vttest::StderrCapture err;
    s->stop();
    VskSoundEnv::update();
    EXPECT_NE(err.text().find("*** STOP ***"), std::string::npos);
    EXPECT_EQ(s->source_, 0u);
    EXPECT_FALSE(alIsSource(old));
    EXPECT_FLOAT_EQ(peak(2048, 64), 0.0f);
}

TEST_F(SoundLayer, OneShotEndsAndCanPlayAgain) {
    KbxRef<VskSound> s = new VskSound(sample(square16(1000)));
    s->play();
    VskSoundEnv::update();
    ASSERT_NE(s->source_, 0u);
    // Rendering is what brings the source to its end; without it the sound would still be playing
    // at the next update.
    peak(2000, 0);  // longer than the sample
    // This update finds the source finished, clears playing_ and gives the source back.
    VskSoundEnv::update();
    EXPECT_FALSE(s->playing_);
    EXPECT_EQ(s->source_, 0u);
    s->play();
    VskSoundEnv::update();
    EXPECT_EQ(sourceState(*s), AL_PLAYING);
}

TEST_F(SoundLayer, ManyMoreSoundsThanSources) {
    // More sounds than OpenAL Soft has sources, each played in turn.
    KbxRef<VskSample> smp = sample(square16(500));
    std::vector<KbxRef<VskSound>> sounds;
    for (int i = 0; i < 600; ++i) sounds.emplace_back(new VskSound(smp));
    for (auto& s : sounds) {
        s->play();
        VskSoundEnv::update();
        // 600 is above OpenAL Soft's default of 256 sources, so this would fail partway through if
        // stopped sounds kept theirs.
        ASSERT_NE(s->source_, 0u);
        s->stop();
        VskSoundEnv::update();
    }
    for (auto& s : sounds) EXPECT_EQ(s->source_, 0u);
}

TEST_F(SoundLayer, DisabledEnvironmentPushesNothing) {
    KbxRef<VskSound> s = new VskSound(sample(square16(500)));
    s->play();
    VskSoundEnv::enabled_ = false;
    VskSoundEnv::update();
    EXPECT_EQ(s->source_, 0u);
    // The play request stays pending instead of being lost.
    EXPECT_NE(s->dirty_ & VskSound::DIRTY_PLAY, 0u);
    // Static, so leaving it off would silence the tests that follow in this process.
    VskSoundEnv::enabled_ = true;
}

TEST_F(SoundLayer, UnreadableSampleHasNoBuffer) {
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {{"truncated", wavFile(square16(100)).substr(0, 100)},
                       {"float", wavFile(square16(100), 1, 16, 44100, 3)},
                       {"text", "not a wave file"}};
    // square16(100) is 200 bytes of samples, so a file cut to 100 bytes cannot hold them. Format
    // tag 3 in a WAV header means floating point.
    for (auto const& c : cases) {
        std::string const path = dir_.write(std::string(c.what) + ".wav", c.bytes);
        vttest::StderrCapture err;
        VskSample s;
        EXPECT_FALSE(s.loadWav(path.c_str())) << c.what;
        EXPECT_EQ(s.buffer_, 0u);
        EXPECT_NE(err.text().find("Could not load " + path + "\n"), std::string::npos) << c.what;
    }
    vttest::StderrCapture err;
    // The constructor cannot return a failure; a buffer_ of 0 is how the caller sees it.
    VskSample missing(dir_.file("missing.wav").c_str());
    EXPECT_EQ(missing.buffer_, 0u);
    EXPECT_NE(err.text().find("Could not load"), std::string::npos);
}

TEST(VskSoundInterpolator, RangeFactor) {
    struct Case {
        float x, lo, hi;
        bool quad;
        float want;
    } const cases[] = {
        {5, 0, 10, false, 0.5f},    {5, 0, 10, true, 0.25f},  {-1, 0, 10, false, 0.0f}, {20, 0, 10, false, 1.0f},
        {2.5f, 10, 0, false, 0.75f},  // falling ramp
        {0, 0, 0, false, 1.0f},     {-0.01f, 0, 0, false, 0.0f}, {120, 0, 0, false, 1.0f},  // equal bounds
        {NAN, 0, 10, false, 0.0f},
    };
    // The factor is (x - lo) / (hi - lo), held to 0..1 and squared for quad: 5 in 0..10 gives 0.5
    // or 0.25, and 2.5 in 10..0 gives -7.5 / -10 = 0.75. Equal bounds act as a step, 1 from the
    // bound upwards and 0 below it, and NaN gives 0.
    for (Case c : cases)
        EXPECT_FLOAT_EQ(VskSoundInterpolator::rangeFactor(c.x, c.lo, c.hi, c.quad), c.want)
            << c.x << " in " << c.lo << ".." << c.hi;
}

TEST(VskSoundEnv, DevicesOnTheNullBackend) {
    useNullBackend();
    VskSoundEnv::clearSounds();
    // An unknown name falls back to the default device.
    VskSoundEnv env;
    EXPECT_TRUE(env.initialize("no such sound card"));
    EXPECT_TRUE(VskSoundEnv::enabled_);
    env.setListenerGain(0.0f);
    EXPECT_FLOAT_EQ(env.listenerGain(), 0.0f);
    // Sounds made earlier lose their sources with the context, cleanly.
    KbxRef<VskSound> s = new VskSound();
    s->play();
    VskSoundEnv::update();
    // A sound without a sample still gets a source when played.
    EXPECT_NE(s->source_, 0u);
    // Opening again replaces the context, so the old source name means nothing and must be reset
    // to 0.
    EXPECT_TRUE(env.initialize(nullptr));
    EXPECT_EQ(s->source_, 0u);
    VskSoundEnv::clearSounds();
}

// Without any device the environment stays off. A process of its own: OpenAL
// Soft chooses its backends once per process.
TEST(VskSoundEnvDeathTest, NoDeviceLeavesSoundOff) {
    // The threadsafe style runs the test binary afresh for the child, so the variable set below is
    // in place before OpenAL Soft picks its backends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
            VskSoundEnv env;
            bool const ok = env.initialize("no such sound card");
            KbxRef<VskSound> s = new VskSound();
            s->play();
            VskSoundEnv::update();
            std::exit(!ok && !VskSoundEnv::enabled_ && s->source_ == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Open Device failed");
}
