#pragma once
// The aircraft's side of its instrument panel: every instrument sees the end
// of each physics step.

class VskAircraft;

class VskPanelHook {
public:
    virtual ~VskPanelHook();

    virtual void eomIter(double /*dt*/, VskAircraft const& /*aircraft*/) {}
};
