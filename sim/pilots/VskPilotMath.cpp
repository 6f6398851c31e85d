#include "VskPilotMath.h"

#include <cmath>

double normalizeDegrees(double a) {
    if (!std::isfinite(a)) return a;
    // One fmod instead of a loop: a huge angle must not spin.
    a = std::fmod(a, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

double linearExtrapolate(double x, double x1, double y1, double x2, double y2) {
    return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}
