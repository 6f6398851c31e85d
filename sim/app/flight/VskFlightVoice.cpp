// The flight's voice radio: the voice chat's frame with the effects mixer
// lowered while speech plays, push to talk and the radio volume keys. The
// network client makes the voice chat when the server allows voice.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VskApplication.h"
#include "VskKeyboard.h"
#include "flight/VskFlightModule.h"

void VskFlightModule::setVoiceChat(std::unique_ptr<VskVoiceChat> chat) {
    voice_chat_ = std::move(chat);
    push_to_talk_ = voice_chat_.get();
}

void VskFlightModule::updateVoice() {
    if (!voice_chat_) return;
    voice_chat_->update();
    VskOptions const& o = VskApplication::opts_;
    if (mixer_control_) voice_chat_->applyOverride(*mixer_control_, o.voice_override, static_cast<float>(o.fx_volume));
}

bool VskFlightModule::voiceKeyPress(int key, VskKeyboard const& keys) {
    using F = VskKeyboard::Function;
    if (push_to_talk_ && key == keys.binding(F::speak_key)) {
        // The system's key repetition repeats the press: capture goes on.
        if (!push_to_talk_->capturing()) push_to_talk_->startCapture();
        return true;
    }
    if (!voice_chat_) return false;
    int const step = key == keys.binding(F::inc_comm_volume_key)   ? 1
                     : key == keys.binding(F::dec_comm_volume_key) ? -1
                                                                   : 0;
    if (step == 0) return false;
    // Whole tenths: repeated steps do not drift off the shown value.
    float const gain = std::round(voice_chat_->gain_ * 10.0f + float(step)) / 10.0f;
    voice_chat_->gain_ = std::clamp(gain, 0.0f, 1.0f);
    char text[32];
    std::snprintf(text, sizeof text, "Radio volume: %.1f", static_cast<double>(voice_chat_->gain_));
    shortMessage(text);
    return true;
}

bool VskFlightModule::voiceVolume(float& volume) const {
    if (!voice_chat_) return false;
    volume = voice_chat_->gain_;
    return true;
}

void VskFlightModule::setVoiceVolume(float volume) {
    if (voice_chat_) voice_chat_->gain_ = std::clamp(volume, 0.0f, 1.0f);
}
