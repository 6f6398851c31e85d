/*
 * Sets needle matrices and fills the lookup tables of the needle gauges. Needle angles pass
 * through matrixAngle on their way into the matrix, and tables through tableUsable before they are
 * copied, so a refused one leaves the caller's table untouched.
 */
#include "base/VskGauge.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "NyxTransform.h"

void VskGauge::turnNeedle(NyxTransform* needle, double angle) {
    if (!needle) return;
    AmxTransform3f m;
    m.rotateX(matrixAngle(angle));
    needle->setTransMatrix(m);
}

// For example 15 becomes 15 - 4 pi, about 2.43, while 10 stays 10. Infinite and NaN angles skip
// the reduction.
float VskGauge::matrixAngle(double angle) {
    // The remainder is exact; angles within two turns pass as they are.
    if (std::isfinite(angle) && std::fabs(angle) > 4.0 * std::numbers::pi)
        angle = std::remainder(angle, 2.0 * std::numbers::pi);
    return static_cast<float>(angle);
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
