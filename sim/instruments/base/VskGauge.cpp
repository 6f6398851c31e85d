#include "base/VskGauge.h"

#include <cstdio>

#include "NyxTransform.h"

void VskGauge::turnNeedle(NyxTransform* needle, double angle) {
    if (!needle) return;
    AmxTransform3f m;
    m.rotateX(static_cast<float>(angle));
    needle->setTransMatrix(m);
}

bool VskGauge::tableUsable(std::vector<double> const& args, std::vector<double> const& vals) {
    return args.size() >= 2 && args.size() == vals.size();
}

bool VskGauge::makeTable(std::vector<double> const& args, std::vector<double> const& vals, AmxTab1& table,
                         char const* who) {
    if (!tableUsable(args, vals)) {
        std::fprintf(stderr, "%s error: table needs two rows or more and as many values as arguments!\n", who);
        return false;
    }
    table.x_ = args;
    table.y_ = vals;
    table.index_ = 1;
    return true;
}
