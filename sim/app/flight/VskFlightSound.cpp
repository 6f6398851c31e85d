// The flight's sound: the OpenAL device at set-up, the aircraft sound sets
// the builder makes, and the per-frame listener gain and push.

#include <AL/al.h>

#include "KbxLogger.h"
#include "KbxTime.h"
#include "VskAircraft.h"
#include "VskAircraftSound.h"
#include "VskApplication.h"
#include "flight/VskFlightModule.h"
#include "setup/VskSimBuilder.h"

void VskFlightModule::initSound() {
    VskOptions const& o = VskApplication::opts_;
    if (!o.enable_sound) return;
    char const* device = o.sound_device.empty() ? nullptr : o.sound_device.c_str();
    if (!sound_env_.initialize(device)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Sound initialization failed, sound disabled");
        return;
    }
    sound_epoch_ = KbxTime::epoch();
    mixer_control_ = new VskMixerControl(static_cast<float>(o.fx_volume));
    mixer_control_->changed_ = true;
    if (builder_) builder_->mixer_ = mixer_control_;
    // Muted until the flight runs.
    sound_env_.setListenerGain(0.0f);
}

void VskFlightModule::updateSound(bool running) {
    if (!VskSoundEnv::enabled_) return;
    if (!running) {
        sound_env_.setListenerGain(0.0f);
        return;
    }
    if (!VskApplication::opts_.enable_sound) return;
    sound_env_.setListenerGain(static_cast<float>(VskApplication::opts_.master_volume));
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    VskSoundEnv::update();
    // Once a second, what the viewed aircraft's sounds follow, on the
    // device's clock: a recording of the output can be read against it.
    double const t = KbxTime::epoch() - sound_epoch_;
    if (curr_aircraft_ && t - sound_logged_ >= 1.0) {
        sound_logged_ = t;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Sound at %.3f s: vario %.2f m/s, airspeed %.1f km/h", t,
                           curr_aircraft_->te_vario_, curr_aircraft_->tas_ * 3.6);
    }
}

VskSoundHook* VskSimBuilder::createSound(VskAircraft&) {
    if (!mixer_ || !VskSoundEnv::enabled_) return nullptr;
    return new VskAircraftSound(mixer_.get());
}

bool VskSimBuilder::initializeSound(VskSoundHook& sound, char const* file, VskAircraft& aircraft,
                                    VskFlightContext&) {
    auto* set = dynamic_cast<VskAircraftSound*>(&sound);
    return set && set->initialize(file, aircraft);
}
