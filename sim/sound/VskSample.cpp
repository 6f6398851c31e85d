/*
 * Fills one OpenAL buffer from a WAV file and deletes it with the object or before the next load.
 * The context's generation is kept beside the buffer's name, so a buffer that outlives its context
 * is only forgotten, not deleted under a name another context may have given out again.
 */
#include "VskSample.h"

#include <AL/al.h>

#include <cstdio>

#include "VskSoundEnv.h"
#include "VskWavFile.h"

VskSample::VskSample(char const* path) {
    if (path) loadWav(path);
}

VskSample::~VskSample() { release(); }

void VskSample::release() {
    if (buffer_ && generation_ == VskSoundEnv::generation()) alDeleteBuffers(1, &buffer_);
    buffer_ = 0;
}

bool VskSample::loadWav(char const* path) {
    release();
    // Clears an error left by earlier calls, which would otherwise count as a failure of
    // alGenBuffers.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return false;
    buffer_ = buffer;
    generation_ = VskSoundEnv::generation();
    VskWavData wav;
    bool ok = Vsk::readWavFile(path, wav);
    if (ok) {
        ALenum const format = wav.channels == 1 ? (wav.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                                : (wav.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        alBufferData(buffer_, format, wav.data.data(), ALsizei(wav.data.size()), wav.frequency);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (!ok) {
        std::fprintf(stderr, "Could not load %s\n", path ? path : "(null)");
        release();
        return false;
    }
    frequency_ = wav.frequency;
    return true;
}
