#pragma once
// A shared gain over a group of sounds (all aircraft sounds of a flight).
// Whoever changes gain_ sets changed_; the sounds that read it clear it.

#include "KbxObject.h"

class VskMixerControl : public KbxObject {
public:
    explicit VskMixerControl(float gain = 1.0f) : gain_(gain) {}

    float gain_;
    bool changed_ = true;
};
