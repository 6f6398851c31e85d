/*
 * Turns a value into two key indices and a weight, writing the clamped value back through v.
 */
#include "NyxKeyFrames.h"

#include <cmath>

NyxKeySegment nyxKeySegment(std::vector<double> const& values, double& v, double lo, double hi) {
    if (v > hi) v = hi;
    if (v < lo || std::isnan(v)) v = lo;
    std::size_t const n = values.size();
    NyxKeySegment s;
    if (v == hi || n < 2) {
        s.first = s.second = n - 1;
        s.t = 1;
        return s;
    }
    // The half-open test passes over equal neighbours: with keys 0, 10, 10, 20, the value 10
    // starts at index 2.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (values[i] <= v && v < values[i + 1]) {
            s.first = i;
            break;
        }
    s.second = s.first + 1;
    double const span = values[s.second] - values[s.first];
    s.t = span > 0 ? (v - values[s.first]) / span : 1;
    return s;
}
