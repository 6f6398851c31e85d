#pragma once
// What the program wants one OpenAL source to do: sample, gain, pitch,
// looping and play state, with a flag per changed property. Setting a
// property only stores it; VskSoundEnv::update pushes the changes once a
// frame.
//
// The source exists only while the sound plays or is paused: it is made
// when play() is pushed, deleted when stop() is pushed, and deleted when a
// one-shot has played to its end (playing_ then turns false, so the sound
// may be started again). OpenAL Soft offers a few hundred sources, far
// fewer than a fleet registers sounds.

#include <cstdint>

#include "KbxObject.h"
#include "KbxRef.h"
#include "VskMixerControl.h"
#include "VskSample.h"

class VskSound : public KbxObject {
public:
    enum Dirty : std::uint32_t {
        DIRTY_PLAY = 0x1,
        DIRTY_PITCH = 0x2,
        DIRTY_GAIN = 0x4,
        DIRTY_LOOP = 0x1000,
        DIRTY_SAMPLE = 0x10000,
        DIRTY_ALL = 0xffffffffu,
    };
    static constexpr float min_pitch = 0.1f;

    // Registers itself with VskSoundEnv; not playing until play().
    explicit VskSound(VskSample* sample = nullptr, VskMixerControl* mixer = nullptr);
    ~VskSound() override;
    VskSound(VskSound const&) = delete;
    VskSound& operator=(VskSound const&) = delete;

    // New sample; the wanted state becomes "not playing" (without a push
    // of it).
    bool setSample(VskSample* sample);
    void setDefault();

    // play() on a playing sound restarts it from the start at the push.
    void play() {
        playing_ = true;
        paused_ = false;
        dirty_ |= DIRTY_PLAY;
    }
    void stop() {
        playing_ = false;
        paused_ = false;
        dirty_ |= DIRTY_PLAY;
    }
    void pause() {
        playing_ = false;
        paused_ = true;
        dirty_ |= DIRTY_PLAY;
    }
    void setGain(float gain) {
        gain_ = gain;
        dirty_ |= DIRTY_GAIN;
    }
    void setPitch(float pitch) {
        pitch_ = pitch;
        dirty_ |= DIRTY_PITCH;
    }
    void setLooping(bool looping) {
        looping_ = looping;
        dirty_ |= DIRTY_LOOP;
    }

    // Sends what changed to OpenAL; only VskSoundEnv::update calls it.
    void update();
    // Stops and deletes the source, if any; the wanted state stays.
    void releaseSource();

    unsigned source_ = 0;
    KbxRef<VskSample> sample_;
    KbxRef<VskMixerControl> mixer_;
    bool playing_ = false;
    bool looping_ = false;
    bool paused_ = false;
    float pitch_ = 1.0f;
    float gain_ = 1.0f;
    std::uint32_t dirty_ = 0;

private:
    bool makeSource();
    unsigned generation_ = 0;  // of the context the source belongs to
};
