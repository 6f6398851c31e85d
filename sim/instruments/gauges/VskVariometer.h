#pragma once
// Variometer: the viewed aircraft's total-energy climb (m/s, knots in
// imperial units), held to the dial's limits and divided by the scale a
// flight computer may set, turned into a needle angle by the table.

#include <vector>

#include "AmxTab1.h"
#include "base/VskInstrument.h"

class VskVariometer : public VskInstrument {
public:
    explicit VskVariometer(NyxScene* scene);

    // Table value -> needle degrees, shown range min..max; needs "needle".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    std::vector<double> const& args, std::vector<double> const& vals, double min, double max);
    void updateGfx(double dt, VskFlightView const& view) override;

    // The value the table is looked up with for a climb (m/s).
    double shown(double climb, int units) const;

    AmxTab1 table_;
    double max_value_ = 5.0;
    double min_value_ = -5.0;
    double scale_ = 1.0;
    NyxTransform* needle_ = nullptr;
};
