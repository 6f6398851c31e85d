#pragma once
// Moller-Trumbore ray-triangle intersection (Moller and Trumbore, "Fast,
// minimum storage ray-triangle intersection", 1997), two-sided: the
// reference that picking code is checked and measured against. Works on any
// point type whose difference is a vector with dot and cross.

#include <cmath>
#include <optional>

namespace vttest {

// The line parameter t of o + t * d where the line crosses the triangle
// (a, b, c), edges included; nothing when it misses or runs parallel.
template <class P, class V>
std::optional<double> mollerTrumbore(P const& o, V const& d, P const& a, P const& b, P const& c) {
    V const e1 = b - a, e2 = c - a;
    V const p = d.cross(e2);
    double const det = e1.dot(p);
    if (std::abs(det) < 1e-12 * e1.length() * e2.length() * d.length()) return std::nullopt;
    V const s = o - a;
    double const u = s.dot(p) / det;
    if (u < 0.0 || u > 1.0) return std::nullopt;
    V const q = s.cross(e1);
    double const v = d.dot(q) / det;
    if (v < 0.0 || u + v > 1.0) return std::nullopt;
    return e2.dot(q) / det;
}

}  // namespace vttest
