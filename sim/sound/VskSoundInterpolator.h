#pragma once
// A sound whose gain (and pitch) follow inputs through ranges: the
// aircraft's airflow, rolling and pylon noises.

#include "VskSound.h"

class VskSoundInterpolator : public VskSound {
public:
    using VskSound::VskSound;

    // (x - lo) / (hi - lo) limited to 0..1, squared with quad; lo > hi
    // falls. Equal bounds: 1 at or above the bound, 0 below; not a number: 0.
    static float rangeFactor(float x, float lo, float hi, bool quad);

    float factor(float x) const { return rangeFactor(x, in_min_, in_max_, quad_); }
    float factor2(float x) const { return rangeFactor(x, in2_min_, in2_max_, quad_); }

    float in_min_ = 0.0f;
    float in_max_ = 1.0f;
    float in2_min_ = 0.0f;
    float in2_max_ = 1.0f;
    float pitch_min_ = 0.0f;
    float pitch_max_ = 1.0f;
    float max_gain_ = 1.0f;
    bool quad_ = false;
};
