#pragma once
// Airspeed indicator: the viewed aircraft's equivalent airspeed in km/h
// (knots in imperial units), less the pitot's position error at large
// angles of attack and sideslip, clamped to the dial and turned into a
// needle angle by the table.

#include <vector>

#include "AmxTab1.h"
#include "base/VskInstrument.h"

class VskAirspeedInd : public VskInstrument {
public:
    explicit VskAirspeedInd(NyxScene* scene);

    // Table args -> needle degrees; needs the node "needle".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    std::vector<double> const& args, std::vector<double> const& vals, double min_speed,
                    double max_speed);
    void updateGfx(double dt, VskFlightView const& view) override;

    // The indicated speed in the display unit, before the clamp.
    static double indicatedSpeed(double eas, double alpha, double beta, int units);

    AmxTab1 table_;
    double min_speed_ = 0.0;
    double max_speed_ = 0.0;
    NyxTransform* needle_ = nullptr;
};
