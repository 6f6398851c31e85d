#pragma once
// The aircraft's side of its sound set.

class VskAircraft;
class VskFlightContext;

class VskSoundHook {
public:
    virtual ~VskSoundHook();

    // Once per frame.
    virtual void update(VskAircraft const& /*aircraft*/, VskFlightContext const& /*context*/) {}
    // Event flags the sounds pick up: crash, structural damage, and the gear
    // position the aircraft was placed with (no gear sound for it).
    virtual void setCrash() {}
    virtual void setDamage() {}
    virtual void setGearDown(bool /*down*/) {}
    // The tow rope was released.
    virtual void setRelease() {}
};
