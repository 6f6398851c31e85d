#pragma once
// Fuel gauge: the needle control shows the fuel on board as a fraction of
// the capacity, 0 to 1.

#include "base/VskInstrument.h"

class NyxAnimationNode;

class VskFuelGauge : public VskInstrument {
public:
    explicit VskFuelGauge(NyxScene* scene);

    // Needs the animation node "needle_ctl".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height);
    void updateGfx(double dt, VskFlightView const& view) override;

    // The needle's fraction: 0 without capacity, else the ratio held to 0..1.
    static double fraction(double fuel, double capacity);

    NyxAnimationNode* needle_ctl_ = nullptr;
};
