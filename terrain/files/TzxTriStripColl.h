#pragma once
// The index arrays of one triangle-data record; a slot may be empty.

#include <vector>

#include "KbxRef.h"
#include "TzxIndexArray.h"

class TzxTriStripColl {
public:
    TzxTriStripColl() = default;
    explicit TzxTriStripColl(int n) { resize(n); }

    void clear() { arrays_.clear(); }
    void resize(int n) { arrays_.resize(n > 0 ? n : 0); }
    int size() const { return static_cast<int>(arrays_.size()); }

    std::vector<KbxRef<TzxIndexArray>> arrays_;
};
