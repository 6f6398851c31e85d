#pragma once
// Cloud colours by height above the cloud's origin, ascending. Copied into
// every cloud built from a template.

#include <cstdio>
#include <vector>

#include "NyxColor.h"

class VskColorTab {
public:
    // The count, then the entries (height, then red, green, blue, alpha
    // bytes).
    bool readData(FILE* file);
    bool writeData(FILE* file) const;

    // Red, green and blue at height h (metres), linear between the entries;
    // the first colour below the first height, the last above the last.
    // Alpha is 0. Black without entries.
    NyxColor4f colorAt(float h) const;

    std::vector<float> heights_;
    std::vector<NyxColor4f> colors_;
};
