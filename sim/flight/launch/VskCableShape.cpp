#include "launch/VskCableShape.h"

#include <cmath>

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
        double const sag = span2 > 0.0 ? m - q * q * m / (span2 / 4.0) : m;
        put(i, a.x + t * d.x - sag * up.x, a.y + t * d.y - sag * up.y, a.z + t * d.z - sag * up.z);
    }
    put(segments, b.x, b.y, b.z);
    return segments + 1;
}
