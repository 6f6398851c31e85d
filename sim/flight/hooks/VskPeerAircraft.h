#pragma once
// Marks the aircraft of a multiplayer peer: its controls (throttle included)
// arrive from the network. Engines that only animate what a peer does ask
// for it with dynamic_cast and leave every other aircraft alone.

class VskPeerAircraft {
public:
    virtual ~VskPeerAircraft();
};
