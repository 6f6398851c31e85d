#pragma once
// The aircraft's side of its name label in the 3-D view.

#include <string>

#include "VskColor4f.h"

class VskAircraft;

class VskLabelHook {
public:
    virtual ~VskLabelHook();

    virtual void setHidden(bool /*hidden*/) {}
    // Follows the aircraft; dt is real (unscaled) time.
    virtual void update(double /*dt*/, VskAircraft const& /*aircraft*/) {}
    virtual void setText(std::string const& /*text*/) {}
    virtual void setColor(VskColor4f const& /*colour*/) {}
    virtual VskColor4f getColor() const { return VskColor4f(1.0f, 0.9f, 0.0f, 1.0f); }
};
