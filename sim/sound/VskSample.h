#pragma once
// One WAV file held in an OpenAL buffer of the current context.

#include "KbxObject.h"

class VskSample : public KbxObject {
public:
    // Loads path when given; the outcome is then only in buffer_.
    explicit VskSample(char const* path = nullptr);
    ~VskSample() override;
    VskSample(VskSample const&) = delete;
    VskSample& operator=(VskSample const&) = delete;

    // A new buffer with the file's samples; false, with "Could not load
    // <path>" on standard error when the file is not one we read, and
    // buffer_ 0. No context: false, silently.
    bool loadWav(char const* path);

    unsigned buffer_ = 0;  // 0: no data
    int frequency_ = 0;    // of the loaded file, Hz

private:
    void release();
    unsigned generation_ = 0;  // of the context the buffer belongs to
};
