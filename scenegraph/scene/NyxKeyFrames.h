#pragma once
// Key lookup shared by the key-frame animations: the clamped value, and the
// pair of keys with the weight of the later one.

#include <cstddef>
#include <vector>

struct NyxKeySegment {
    std::size_t first = 0;
    std::size_t second = 0;
    double t = 0;
};

// Clamps v into [lo, hi] (NaN becomes lo) and finds the keys around it in
// values (ascending, at least one). At the maximum, and between keys of the
// same value, the later key is taken whole, so t never divides by zero.
NyxKeySegment nyxKeySegment(std::vector<double> const& values, double& v, double lo, double hi);
