#pragma once
// The angle of a flow or a direction from its two components, as atan2,
// and a flow's sideslip from its sine, as asin.

#include <cmath>

#include "Amx.h"

namespace Vsk {

// atan2(w, u) for u != 0 within two units in the last place of libm's, at
// a quarter of its cost: one division, then a rational approximation on
// |x| <= 0.66 after the reductions by pi/4 and pi/2 (Moshier's, as in the
// Cephes library). Not-a-number and infinite arguments go to libm.
inline double flowAngle(double w, double u) {
    double const q = w / u;
    if (!std::isfinite(q)) return std::atan2(w, u);
    double x = std::fabs(q);
    double y = 0.0, more = 0.0;
    if (x > 2.41421356237309504880) {  // tan(3 pi / 8)
        y = Amx::pi / 2.0;
        more = 6.123233995736765886130e-17;
        x = -1.0 / x;
    } else if (x > 0.66) {
        y = Amx::pi / 4.0;
        more = 0.5 * 6.123233995736765886130e-17;
        x = (x - 1.0) / (x + 1.0);
    }
    static constexpr double num[] = {-8.750608600031904122785e-1, -1.615753718733365076637e1,
                                     -7.500855792314704667340e1, -1.228866684490136173410e2,
                                     -6.485021904942025371773e1};
    static constexpr double den[] = {2.485846490142306297962e1, 1.650270098316988542046e2, 4.328810604912902668951e2,
                                     4.853903996359136964868e2, 1.945506571482613964425e2};
    double const z = x * x;
    double p = num[0], r = z + den[0];
    for (int i = 1; i < 5; ++i) {
        p = p * z + num[i];
        r = r * z + den[i];
    }
    double a = y + (x * (z * p / r) + x + more);
    if (q < 0.0) a = -a;
    // The flow from behind: the angle of the opposite direction turned by
    // half a circle, towards the side of w.
    if (u < 0.0) a = std::signbit(w) ? a - Amx::pi : a + Amx::pi;
    return a;
}

// asin(s) within a unit in the last place of libm's. A flow past a panel
// mostly slips by less than 3 degrees: there the series to s^13 holds to
// far below rounding (the next term is under 1e-18 of s) at a fraction of
// libm's cost; beyond it, and for NaN, libm.
inline double flowAsin(double s) {
    if (!(std::fabs(s) < 0.05)) return std::asin(s);
    double const z = s * s;
    double const p = 1.0 / 6.0 +
                     z * (3.0 / 40.0 +
                          z * (5.0 / 112.0 + z * (35.0 / 1152.0 + z * (63.0 / 2816.0 + z * (231.0 / 13312.0)))));
    return s + s * (z * p);
}

}  // namespace Vsk
