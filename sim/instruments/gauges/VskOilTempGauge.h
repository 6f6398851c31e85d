#pragma once
// Oil temperature gauge: the viewed aircraft's piston engine's oil
// temperature (kelvin, as the engine keeps it) as a fraction of the dial
// from min_temp to max_temp, given in that same unit. The dial reads
// degrees Celsius; its default span is the face's 40 to 120 degrees.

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

    // 40 and 120 degrees Celsius in kelvin.
    static constexpr double default_min_temp = 313.15;
    static constexpr double default_max_temp = 393.15;

    NyxAnimationNode* needle_ = nullptr;
    double min_temp_ = default_min_temp;
    double max_temp_ = default_max_temp;
};
