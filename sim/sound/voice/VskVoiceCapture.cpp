/*
 * Records speech from an OpenAL capture device for the voice chat. An object exists only for a
 * device that did open, and its destructor closes that device. Starting, stopping and fetching
 * hand back the device's error code, which can be turned into text for the log.
 */
#include "voice/VskVoiceCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

std::unique_ptr<VskALCapture> VskALCapture::open(char const* name) {
    ALCdevice* d = alcCaptureOpenDevice(name, 8000, AL_FORMAT_MONO16, ring_samples);
    if (!d) return nullptr;
    return std::unique_ptr<VskALCapture>(new VskALCapture(d));
}

VskALCapture::~VskALCapture() { alcCaptureCloseDevice(device_); }

int VskALCapture::start() {
    // Reading the error also clears it, so an older error is not taken for a failure of this call.
    alcGetError(device_);
    alcCaptureStart(device_);
    return alcGetError(device_);
}

int VskALCapture::stop() {
    alcGetError(device_);
    alcCaptureStop(device_);
    return alcGetError(device_);
}

int VskALCapture::available() {
    ALCint n = 0;
    alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
}

int VskALCapture::fetch(std::int16_t* out, int count) {
    alcGetError(device_);
    alcCaptureSamples(device_, out, count);
    return alcGetError(device_);
}

char const* GetALCErrorString(int error) {
    switch (error) {
    case ALC_NO_ERROR: return "ALC_NO_ERROR";
    case ALC_INVALID_DEVICE: return "ALC_INVALID_DEVICE";
    case ALC_INVALID_CONTEXT: return "ALC_INVALID_CONTEXT";
    case ALC_INVALID_ENUM: return "ALC_INVALID_ENUM";
    case ALC_INVALID_VALUE: return "ALC_INVALID_VALUE";
    case ALC_OUT_OF_MEMORY: return "ALC_OUT_OF_MEMORY";
    default: return "(Unknown Error)";
    }
}
