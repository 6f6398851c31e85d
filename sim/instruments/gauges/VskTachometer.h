#pragma once
// Tachometer: the viewed aircraft's engine speed in rpm, held to the dial's
// range and turned into a needle angle by the table.

#include <vector>

#include "AmxTab1.h"
#include "base/VskInstrument.h"

class VskTachometer : public VskInstrument {
public:
    explicit VskTachometer(NyxScene* scene);

    // Table rpm -> needle degrees, shown range min_rpm..max_rpm; needs the
    // transform "needle_xfm".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    std::vector<double> const& args, std::vector<double> const& vals, double min_rpm,
                    double max_rpm);
    void updateGfx(double dt, VskFlightView const& view) override;

    // The rpm the table is looked up with for an engine turning at omega
    // (rad/s).
    double shown(double omega) const;

    AmxTab1 table_;
    double max_rpm_ = 250.0;
    double min_rpm_ = 0.0;
    NyxTransform* needle_ = nullptr;
};
