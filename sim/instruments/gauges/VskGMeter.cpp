/*
 * Drives a lagged needle and two extreme-value needles from the load along the aircraft's z axis.
 * eomIter() gathers the smallest and largest load of the physics steps; updateGfx() merges them
 * with the load at the frame, empties the collection and moves an extreme needle only when its
 * record is beaten. The lag filter is fed the frame's load alone, so peaks between frames reach
 * just the extreme needles.
 */
#include "gauges/VskGMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"

VskGMeter::VskGMeter(NyxScene* scene) : VskInstrument(scene) {
    // The lag starts at the load of steady level flight, so the needle has nothing to settle from
    // there.
    filter_.value_ = 1.0;
    filter_.tau_ = 0.5;
}

bool VskGMeter::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                           std::vector<double> const& args, std::vector<double> const& vals, double min, double max) {
    AmxTab1 table;
    if (!VskGauge::makeTable(args, vals, table, "VskGMeter")) return false;
    if (!loadVisualModel(file, pos, width, height)) return false;
    table_ = table;
    min_g_ = min;
    max_g_ = max;
    struct Needle {
        // This is a reference to the member pointer, so the loop's assignment fills the member
        // itself.
        NyxTransform*& node;
        char const* name;
        char const* error;
    } const needles[] = {{curr_needle_, "curr_needle", "VskGMeter error: couldn't find curval needle!\n"},
                         {min_needle_, "min_needle", "VskGMeter error: couldn't find minval needle!\n"},
                         {max_needle_, "max_needle", "VskGMeter error: couldn't find maxval needle!\n"}};
    for (Needle const& n : needles) {
        n.node = VskGauge::findNodeOf<NyxTransform>(this, n.name);
        if (!n.node) {
            std::fputs(n.error, stderr);
            return false;
        }
    }
    min_seen_ = max_seen_ = 1.0;
    return true;
}

void VskGMeter::eomIter(double, VskAircraft const& aircraft) {
    double const g = -aircraft.calcGForce().z;
    if (!std::isfinite(g)) return;
    // The first step after a frame sets both ends, so the empty markers are not taken for loads.
    if (step_max_ < step_min_) {
        step_min_ = step_max_ = g;
    } else {
        step_min_ = std::min(step_min_, g);
        step_max_ = std::max(step_max_, g);
    }
}

void VskGMeter::updateGfx(double dt, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!view.playerAircraft() || !a) return;
    double g = -a->calcGForce().z;
    // A load that is no number leaves the needles where they are.
    if (!std::isfinite(g)) g = filter_.value_;
    auto shown = [&](double x) { return std::max(min_g_, std::min(max_g_, x)); };
    double const v = shown(filter_.eval(g, dt));
    double hi = g, lo = g;
    if (step_min_ <= step_max_) {
        hi = std::max(hi, step_max_);
        lo = std::min(lo, step_min_);
        // A maximum of 0 below a minimum of 1 marks the collection as empty again. With steps of
        // 1.2 and 4.8 and a frame load of 2.5, hi is now 4.8 and lo 1.2.
        step_max_ = 0.0;
        step_min_ = 1.0;
    }
    hi = shown(hi);
    lo = shown(lo);
    if (hi > max_seen_) {
        max_seen_ = hi;
        VskGauge::turnNeedle(max_needle_, table_.eval(hi) * Amx::deg_to_rad);
    }
    if (lo < min_seen_) {
        min_seen_ = lo;
        VskGauge::turnNeedle(min_needle_, table_.eval(lo) * Amx::deg_to_rad);
    }
    VskGauge::turnNeedle(curr_needle_, table_.eval(v) * Amx::deg_to_rad);
}

void VskGMeter::mouseClick(int, int, int, NyxNode* node) {
    std::fprintf(stderr, "G-Meter clicked! (%s) -> reset \n ", node ? node->name_.c_str() : "");
    min_seen_ = max_seen_ = 1.0;
}
