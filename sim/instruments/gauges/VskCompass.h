#pragma once
// Compass: the ring turns about the vertical axis against the heading.

#include "base/VskInstrument.h"

class VskCompass : public VskInstrument {
public:
    explicit VskCompass(NyxScene* scene);

    // The face is size x size; needs "compass_ring".
    bool initialize(char const* file, AmxPoint3f const& pos, double size);
    void updateGfx(double dt, VskFlightView const& view) override;

    NyxTransform* ring_ = nullptr;
};
