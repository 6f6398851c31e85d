#pragma once
// Oil temperature gauge: the viewed aircraft's piston engine's oil
// temperature (kelvin, as the engine keeps it) as a fraction of the dial
// from min_temp to max_temp, given in that same unit.

#include "base/VskInstrument.h"

class NyxAnimationNode;

class VskOilTempGauge : public VskInstrument {
public:
    explicit VskOilTempGauge(NyxScene* scene);

    // Needs the animation node "needle_ctl".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height, double min_temp,
                    double max_temp);
    void updateGfx(double dt, VskFlightView const& view) override;

    // The needle's fraction for an oil temperature, pinned to 0..1.
    double fraction(double temperature) const;

    NyxAnimationNode* needle_ = nullptr;
    double min_temp_ = 40.0;
    double max_temp_ = 120.0;
};
