#pragma once
// The aircraft's side of its sound set.

class VskAircraft;
class VskFlightContext;

class VskSoundHook {
public:
    virtual ~VskSoundHook();

    // Once per frame.
    virtual void update(VskAircraft const& /*aircraft*/, VskFlightContext const& /*context*/) {}
    // Event flags the sounds pick up: crash, structural damage, gear lever.
    virtual void setCrash() {}
    virtual void setDamage() {}
    virtual void setGearDown(bool /*down*/) {}
};
