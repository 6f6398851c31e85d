#pragma once

#include <string>
// Marks the aircraft of a multiplayer peer: its controls (throttle included)
// arrive from the network. Such an aircraft answers
// VskAircraft::asPeerAircraft() with itself; engines that only animate what a
// peer does ask that and leave every other aircraft alone.

class VskPeerAircraft {
public:
    virtual ~VskPeerAircraft();
    // The name the peer flies under, for its label.
    virtual std::string playerName() const { return {}; }
    // Seconds of the peer's clock since its newest fix; beyond any time-out
    // while it has none yet.
    virtual double secondsSinceFix() const { return 0.0; }
};
