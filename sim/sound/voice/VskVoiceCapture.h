#pragma once
// Where the voice chat's speech comes from: 8 kHz mono 16-bit samples. The
// OpenAL capture device in a flight; samples a test hands in elsewhere.
// Results are 0 or an ALC error code.

#include <AL/alc.h>

#include <cstdint>
#include <memory>

class VskVoiceCapture {
public:
    virtual ~VskVoiceCapture() = default;
    virtual int start() = 0;
    virtual int stop() = 0;
    // Samples waiting to be fetched.
    virtual int available() = 0;
    virtual int fetch(std::int16_t* out, int count) = 0;
};

// The OpenAL capture device with a ring of ten seconds.
class VskALCapture : public VskVoiceCapture {
public:
    static constexpr int ring_samples = 80000;
    // Null when the device cannot be opened (null name: the default).
    static std::unique_ptr<VskALCapture> open(char const* name);
    ~VskALCapture() override;

    int start() override;
    int stop() override;
    int available() override;
    int fetch(std::int16_t* out, int count) override;

private:
    explicit VskALCapture(ALCdevice* device) : device_(device) {}
    ALCdevice* device_;
};

// Text of an ALC error code; "(Unknown Error)" for others.
char const* GetALCErrorString(int error);
