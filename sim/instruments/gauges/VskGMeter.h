#pragma once
// G-meter: the load factor through a 0.5 s lag on the current needle, and
// the largest and smallest loads seen on two more needles until a click
// resets them. The extreme needles take the load itself, at every physics
// step, so a short pull shows its peak and not what the lag let through.

#include <vector>

#include "AmxTab1.h"
#include "base/VskInstrument.h"
#include "control/VskFilter.h"

class VskGMeter : public VskInstrument {
public:
    explicit VskGMeter(NyxScene* scene);

    // Table g -> needle degrees, shown range min..max; needs "curr_needle",
    // "min_needle" and "max_needle".
    bool initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                    std::vector<double> const& args, std::vector<double> const& vals, double min, double max);
    // The step's load joins the extremes that the next frame shows.
    void eomIter(double dt, VskAircraft const& aircraft) override;
    void updateGfx(double dt, VskFlightView const& view) override;
    void mouseClick(int x, int y, int buttons, NyxNode* node) override;

    VskFilter filter_;
    AmxTab1 table_;
    double min_g_ = 0.0;
    double max_g_ = 0.0;
    double min_seen_ = 1.0;
    double max_seen_ = 1.0;
    // Extremes of the steps since the last frame; none while step_max_ <
    // step_min_.
    double step_min_ = 1.0;
    double step_max_ = 0.0;
    NyxTransform* curr_needle_ = nullptr;
    NyxTransform* min_needle_ = nullptr;
    NyxTransform* max_needle_ = nullptr;
};
