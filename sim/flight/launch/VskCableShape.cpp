/*
 * Places hook points in earth-centred axes, loads hooks with a rope's force and samples the
 * hanging line drawn for both tow rope and winch cable.
 */
#include "launch/VskCableShape.h"

#include <cmath>

#include "VskAircraft.h"
#include "hooks/VskTowHook.h"

AmxPoint3d hookPointEcef(VskAircraft const& aircraft, AmxPoint3d const& hook) {
    // pos_ecef_ is taken as the centre of gravity, so the arm starts there and is turned to earth
    // axes before it is added.
    AmxPoint3d const cg = aircraft.cg();
    AmxVector3d const arm = aircraft.body_to_earth_.transform(AmxVector3d(hook.x - cg.x, hook.y - cg.y, hook.z - cg.z));
    return AmxPoint3d(aircraft.pos_ecef_.x + arm.x, aircraft.pos_ecef_.y + arm.y, aircraft.pos_ecef_.z + arm.z);
}

void applyHookForce(VskAircraft const& aircraft, VskTowHook& hook, AmxVector3d const& force) {
    hook.force_ = force;
    hook.moment_ = (hook.point_ - aircraft.cg()).cross(force);
}

int buildCableShape(AmxPoint3d const& a, AmxPoint3d const& b, double length, AmxVector3d const& up, int segments,
                    std::vector<AmxPoint3f>& points) {
    AmxVector3d const d(b.x - a.x, b.y - a.y, b.z - a.z);
    double const span2 = d.dot(d);
    auto put = [&](int i, double x, double y, double z) {
        points[static_cast<size_t>(i)] = AmxPoint3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    };
    if (points.size() < 2) return 0;
    if (segments < 1 || points.size() < static_cast<size_t>(segments) + 1 || !(length * length / 4.0 > span2 / 4.0)) {
        put(0, a.x, a.y, a.z);
        put(1, b.x, b.y, b.z);
        return 2;
    }
    double const span = std::sqrt(span2);
    double const m = (length - span) / 2.0;
    put(0, a.x, a.y, a.z);
    for (int i = 1; i < segments; ++i) {
        double const t = static_cast<double>(i) / segments;
        double const q = t * span - span / 2.0;
        // Zero at the ends and m in the middle: span 40 and length 50 give m = 5, and a quarter of
        // the way along q = -10, so sag = 5 - 100 * 5 / 400 = 3.75. With both ends in one place,
        // inner points hang by m.
        double const sag = span2 > 0.0 ? m - q * q * m / (span2 / 4.0) : m;
        put(i, a.x + t * d.x - sag * up.x, a.y + t * d.y - sag * up.y, a.z + t * d.z - sag * up.z);
    }
    put(segments, b.x, b.y, b.z);
    return segments + 1;
}
