#pragma once
// The OpenAL device and context of a flight, and the registry of every
// sound made during the run, pushed once a frame. Main thread only.
//
// A device name OpenAL Soft does not know falls back to the default
// device. A loopback device (ALC_SOFT_loopback) renders on demand instead
// of to a sound card: for tests and benchmarks.

#include <AL/alc.h>

#include <vector>

#include "KbxRef.h"
#include "VskSound.h"

class VskSoundEnv {
public:
    VskSoundEnv();
    ~VskSoundEnv();
    VskSoundEnv(VskSoundEnv const&) = delete;
    VskSoundEnv& operator=(VskSoundEnv const&) = delete;

    // Opens deviceName (null: the default device), makes the context
    // current and sets the listener; false, logged, when no device or
    // context can be had.
    bool initialize(char const* deviceName = nullptr);
    // The same on a loopback device rendering float samples at frequency,
    // one channel (mono) or two.
    bool initializeLoopback(int frequency, bool mono = true);
    // Renders frames of the loopback device into out (frames × channels).
    void render(float* out, int frames);

    // Listener gain (the master volume; 0 mutes). Nothing without a context.
    void setListenerGain(float gain);
    float listenerGain() const;

    // Pushes every registered sound's changes, when enabled_.
    static void update();
    static void addSound(VskSound* sound);
    // Deletes every sound's source (before its context goes).
    static void releaseSources();
    // Forgets every sound (their owners may still hold them).
    static void clearSounds();
    // Changes with every context made or destroyed: names of buffers and
    // sources of another generation are not deleted in this one.
    static unsigned generation();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    static std::vector<KbxRef<VskSound>> sounds_;
    static bool enabled_;

private:
    bool makeContext(int const* attributes);
    void close();
    bool loopback_ = false;
    int channels_ = 2;
};
