/*
 * Opens an OpenAL device and context, on a sound card or for rendering on demand, and pushes the
 * registered sounds to it. Both ways of opening first close what is open and then meet in
 * makeContext, which raises the generation and sets enabled_; close() clears it again. The
 * registry and the generation are static and outlive a context, so a sound may be registered
 * before there is one. The range function of the interpolated sounds is here too.
 */
#include "VskSoundEnv.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdio>

#include "KbxLogger.h"
#include "VskSoundInterpolator.h"

std::vector<KbxRef<VskSound>> VskSoundEnv::sounds_;
bool VskSoundEnv::enabled_ = false;

namespace {

// Starts above the 0 that new sounds and samples hold. The first context gets 2, its end makes it
// 3, and a second context gets 4.
unsigned g_generation = 1;

}  // namespace

unsigned VskSoundEnv::generation() { return g_generation; }

VskSoundEnv::VskSoundEnv() { enabled_ = false; }

VskSoundEnv::~VskSoundEnv() { close(); }

void VskSoundEnv::close() {
    if (context_) {
        // Must come before the generation is raised: after that releaseSource() only forgets the
        // names and deletes nothing.
        releaseSources();
        std::fputs("OpenAL: destroy context.\n", stderr);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        context_ = nullptr;
        ++g_generation;
        enabled_ = false;
    }
    if (device_) {
        std::fputs("OpenAL: close device.\n", stderr);
        alcCloseDevice(device_);
        device_ = nullptr;
    }
}

bool VskSoundEnv::initialize(char const* deviceName) {
    close();
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Initialize OpenAL sound device: %s", deviceName ? deviceName : "NULL");
    device_ = alcOpenDevice(deviceName);
    if (!device_ && deviceName) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskSoundEnv: no sound device '%s', using the default device",
                           deviceName);
        device_ = alcOpenDevice(nullptr);
    }
    if (!device_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskSoundEnv: Open Device failed!");
        return false;
    }
    loopback_ = false;
    return makeContext(nullptr);
}

bool VskSoundEnv::initializeLoopback(int frequency, bool mono) {
    close();
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskSoundEnv: no loopback device");
        return false;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    device_ = open ? open(nullptr) : nullptr;
    if (!device_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskSoundEnv: Open Device failed!");
        return false;
    }
    loopback_ = true;
    channels_ = mono ? 1 : 2;
    int const attributes[] = {ALC_FORMAT_CHANNELS_SOFT, mono ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                              ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, frequency, 0};
    return makeContext(attributes);
}

bool VskSoundEnv::makeContext(int const* attributes) {
    context_ = alcCreateContext(device_, attributes);
    // The device stays open on this path; the next initialize call or the destructor closes it,
    // since close() treats context and device separately.
    if (!context_) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskSoundEnv: Create OpenAL context failed!");
        return false;
    }
    alcMakeContextCurrent(context_);
    ++g_generation;
    // x forward, z down.
    ALfloat const orientation[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    enabled_ = true;
    ALCint major = 0, minor = 0;
    alcGetIntegerv(device_, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(device_, ALC_MINOR_VERSION, 1, &minor);
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Got OpenAL: %d.%d", major, minor);
    return true;
}

void VskSoundEnv::render(float* out, int frames) {
    if (!loopback_ || !device_ || frames <= 0) return;
    static auto const render_samples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (render_samples) render_samples(device_, out, frames);
}

void VskSoundEnv::setListenerGain(float gain) {
    if (context_) alListenerf(AL_GAIN, gain);
}

float VskSoundEnv::listenerGain() const {
    ALfloat gain = 0.0f;
    if (context_) alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void VskSoundEnv::update() {
    if (!enabled_) return;
    for (auto& s : sounds_) s->update();
}

void VskSoundEnv::addSound(VskSound* sound) { sounds_.emplace_back(sound); }

void VskSoundEnv::releaseSources() {
    for (auto& s : sounds_) s->releaseSource();
}

void VskSoundEnv::clearSounds() { sounds_.clear(); }

// The same division serves rising and falling ranges: with lo 100 and hi 50, x = 75 gives -25 /
// -50 = 0.5, or 0.25 with quad.
float VskSoundInterpolator::rangeFactor(float x, float lo, float hi, bool quad) {
    float t;
    if (lo == hi)
        t = x >= hi ? 1.0f : 0.0f;
    else
        t = (x - lo) / (hi - lo);
    // Written as a negation because every ordered comparison with a not-a-number is false: t <= 0
    // would let it through into a gain.
    if (!(t > 0.0f)) t = 0.0f;  // not a number too
    if (t > 1.0f) t = 1.0f;
    return quad ? t * t : t;
}
