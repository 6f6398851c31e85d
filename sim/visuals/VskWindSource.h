#pragma once
// What wind-driven scenery (windsocks, flags) asks of the flight it stands
// in: the air and the time step of the frame being drawn.

class VskAtmosphere;

class VskWindSource {
public:
    virtual ~VskWindSource();
    // The flight's air; null while it has none.
    virtual VskAtmosphere const* windAtmosphere() const = 0;
    // Simulated seconds the current frame advances (0 while paused).
    virtual double frameTime() const = 0;
};
