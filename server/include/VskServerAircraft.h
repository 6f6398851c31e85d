#pragma once
// What the server knows of one player slot: its peer and identity, the
// names it announced, its latest states and the ground under it, and its
// idle countdown.

#include <cstdint>
#include <string>

#include "TzxSearchTriangle.h"
#include "VskMPFix.h"

class VskServer;
struct _ENetPeer;

class VskServerAircraft {
public:
    // The host address is taken from the peer (empty without one) and is
    // the slot's identity with the machine id for its whole life.
    VskServerAircraft(VskServer* server, _ENetPeer* peer, unsigned player_id, unsigned machine_id);

    void setPeer(_ENetPeer* peer) { peer_ = peer; }
    // One step of the main loop: an idle slot counts its idle time down.
    void update(double dt);
    // Stores a received state and looks up the ground under it; the lookup
    // serves the network, so the slot may be disconnected on the way (it is
    // freed only after the outermost pass).
    void addFix(VskMPFix const& fix);

    VskServer* server_;
    _ENetPeer* peer_;
    unsigned player_id_;
    unsigned machine_id_;
    std::uint16_t channel_ = 0;
    TzxSearchTriangle ground_;
    std::string aircraft_id_ = "Unknown Aircraft";
    std::string registration_ = "XX-XXX";
    std::string pilot_name_ = "Unknown Pilot";
    std::string comp_id_ = "XX";
    std::string nick_;
    std::string host_;
    VskMPFix fix_;
    VskMPFix last_fix_;
    bool has_fix_ = false;
    double ground_speed_ = 0.0;  // m/s, from the two latest states
    double course_ = 0.0;        // degrees
    bool on_ground_ = false;
    double idle_time_ = 0.0;  // s left; counts down only while idle
    bool idle_ = false;
    int protocol_major_ = 0;
    int protocol_minor_ = 0;
};
