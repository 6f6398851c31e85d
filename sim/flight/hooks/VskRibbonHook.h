#pragma once
// The aircraft's side of its track ribbon.

#include "VskColor4f.h"

class VskRibbonHook {
public:
    virtual ~VskRibbonHook();

    // Shows the track between the two times (seconds of the simulation
    // clock); the earlier one may be negative shortly after midnight.
    virtual void update(float /*from*/, float /*to*/) {}
    // Metres added to the altitudes of the track drawn (a replay's offset
    // from its file's altitudes, plus the gear's reach).
    virtual void setBaseAlt(double /*altitude*/) {}
    virtual void setColor(VskColor4f const& /*colour*/) {}
    virtual VskColor4f getColor() const { return VskColor4f(0.0f, 1.0f, 0.0f, 1.0f); }
    virtual void setThickness(int /*thickness*/) {}
};
