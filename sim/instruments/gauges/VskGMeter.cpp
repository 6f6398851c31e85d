#include "gauges/VskGMeter.h"

#include <algorithm>
#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"

VskGMeter::VskGMeter(NyxScene* scene) : VskInstrument(scene) {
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

void VskGMeter::updateGfx(double dt, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!view.playerAircraft() || !a) return;
    double const g = -a->calcGForce().z;
    double const f = filter_.eval(g, dt);
    double const v = std::max(min_g_, std::min(max_g_, f));
    double const angle = table_.eval(v) * Amx::deg_to_rad;
    if (v > max_seen_) {
        max_seen_ = v;
        VskGauge::turnNeedle(max_needle_, angle);
    }
    if (v < min_seen_) {
        min_seen_ = v;
        VskGauge::turnNeedle(min_needle_, angle);
    }
    VskGauge::turnNeedle(curr_needle_, angle);
}

void VskGMeter::mouseClick(int, int, int, NyxNode* node) {
    std::fprintf(stderr, "G-Meter clicked! (%s) -> reset \n ", node ? node->name_.c_str() : "");
    min_seen_ = max_seen_ = 1.0;
}
