/*
 * Normalises a sun direction into a shadow's light and drops the shadow's map only when a stored
 * component really changes.
 */
#include "VskShadowLight.h"

#include <algorithm>
#include <cmath>

#include "objects/TzxShadowObject.h"

bool vskAimShadowAtSun(TzxShadowObject& shadow, AmxVector3d const& sun_dir) {
    double const n = std::sqrt(sun_dir.x * sun_dir.x + sun_dir.y * sun_dir.y + sun_dir.z * sun_dir.z);
    // Negated so that a NaN length fails as well.
    if (!(n > 0.0) || !std::isfinite(n)) return false;
    float const d[3] = {static_cast<float>(sun_dir.x / n), static_cast<float>(sun_dir.y / n),
                        static_cast<float>(sun_dir.z / n)};
    if (!std::equal(d, d + 3, shadow.light_dir_)) {
        std::copy(d, d + 3, shadow.light_dir_);
        shadow.map_valid_ = false;
    }
    return true;
}
