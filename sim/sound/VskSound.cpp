#include "VskSound.h"

#include <AL/al.h>

#include <cstdio>

#include "VskSoundEnv.h"

VskSound::VskSound(VskSample* sample, VskMixerControl* mixer) {
    VskSoundEnv::addSound(this);
    setDefault();
    dirty_ = 0;
    mixer_ = mixer;
    source_ = 0;
    if (sample) setSample(sample);
}

VskSound::~VskSound() { releaseSource(); }

bool VskSound::setSample(VskSample* sample) {
    sample_ = sample;
    dirty_ |= DIRTY_SAMPLE;
    playing_ = false;
    return true;
}

void VskSound::setDefault() {
    pitch_ = 1.0f;
    gain_ = 1.0f;
    playing_ = looping_ = paused_ = false;
    dirty_ = DIRTY_ALL;
}

bool VskSound::makeSource() {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0) return false;
    source_ = source;
    generation_ = VskSoundEnv::generation();
    // A fresh source knows nothing of the wanted state.
    dirty_ |= DIRTY_SAMPLE | DIRTY_GAIN | DIRTY_PITCH | DIRTY_LOOP;
    return true;
}

void VskSound::releaseSource() {
    if (source_ && generation_ == VskSoundEnv::generation()) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
    }
    source_ = 0;
}


void VskSound::update() {
    float factor = 1.0f;
    if (mixer_) {
        factor = mixer_->gain_;
        mixer_->changed_ = false;
        dirty_ |= DIRTY_GAIN;
    }
    if ((dirty_ & DIRTY_PITCH) && !(pitch_ >= min_pitch)) pitch_ = min_pitch;

    // A one-shot that has played to its end: the source goes, and the sound
    // may be started again.
    if (source_ && playing_ && !looping_ && !(dirty_ & DIRTY_PLAY)) {
        ALint state = AL_PLAYING;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            playing_ = false;
            releaseSource();
        }
    }

    if (!source_) {
        // Without a source only a pushed play() needs one; what else changed
        // is sent to the source when it is made.
        if (!((dirty_ & DIRTY_PLAY) && playing_)) {
            dirty_ = 0;
            return;
        }
        if (!makeSource()) return;  // tried again at the next push
    }

    if (dirty_ & DIRTY_SAMPLE) {
        alGetError();
        alSourcei(source_, AL_BUFFER, sample_ ? ALint(sample_->buffer_) : 0);
    }
    if (dirty_ & DIRTY_GAIN) alSourcef(source_, AL_GAIN, factor * gain_);
    if (dirty_ & DIRTY_PITCH) alSourcef(source_, AL_PITCH, pitch_);
    if (dirty_ & DIRTY_LOOP) alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    if (dirty_ & DIRTY_PLAY) {
        if (playing_) {
            alSourcePlay(source_);
        } else if (paused_) {
            alSourcePause(source_);
        } else {
            std::fputs("*** STOP ***\n", stderr);
            releaseSource();
        }
    }
    dirty_ = 0;
}
