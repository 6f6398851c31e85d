#pragma once
// What the server knows of one player slot: its peer and identity, the
// names and aircraft it announced, its launch, its latest states and the
// ground under it, the position log its task is scored on, its radio
// channel, its idle countdown, the shared thermals still to send to it and
// the budgets that bound what it may make the server relay.

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "KbxRef.h"
#include "TzxSearchTriangle.h"
#include "VskMPFix.h"
#include "VskSrvThermal.h"
#include "task/VskFix.h"
#include "task/VskTask.h"

class VskServer;
struct _ENetPeer;

// A budget that refills at a steady rate up to its size: what a player may
// send in a burst, and on average. Times are the server's seconds.
class VskServerBudget {
public:
    VskServerBudget(double size, double per_second) : size_(size), rate_(per_second), level_(size) {}
    // Takes the amount if the budget holds it at time now.
    bool take(double amount, double now);

private:
    double size_, rate_, level_;
    double last_ = 0.0;
    bool started_ = false;
};

class VskServerAircraft {
public:
    static constexpr double log_interval = 2.0;        // s between logged positions
    static constexpr double reach_speed = 83.33333333333333;  // m/s (300 km/h) to a thermal before it dies
    static constexpr int updates_per_second = 20;
    static constexpr int voice_bytes_per_second = 16 * 1024;
    static constexpr int chat_lines = 5;
    static constexpr double chat_window = 10.0;  // s

    // The host address is taken from the peer (empty without one) and is
    // the slot's identity with the machine id for its whole life.
    VskServerAircraft(VskServer* server, _ENetPeer* peer, unsigned player_id, unsigned machine_id);

    void setPeer(_ENetPeer* peer) { peer_ = peer; }
    // One step of the main loop: an idle slot counts its idle time down; an
    // active one sends at most one queued thermal it can still reach.
    void update(double dt);
    // Stores a received state, looks up the ground under it and scores the
    // task every log_interval. The lookup serves the network, so the slot
    // may be disconnected on the way (it is freed only after the outermost
    // pass).
    void addFix(VskMPFix const& fix);
    bool hasPosition() const { return has_fix_; }

    // Appends the thermals in the given order.
    void initThermalQueue(std::vector<KbxRef<VskSrvThermal>> const& thermals);
    // Inserts before the first queued thermal farther from the player.
    void insertThermalQueue(VskSrvThermal const* thermal);

    // Chat lines within the window; true when one more may go.
    bool takeChatLine(double now);

    VskServer* server_;
    _ENetPeer* peer_;
    unsigned player_id_;
    unsigned machine_id_;
    std::uint16_t channel_ = 0;
    TzxSearchTriangle ground_;
    std::string aircraft_id_ = "Unknown Aircraft";
    std::string towplane_id_;
    std::string winch_model_;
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
    VskTask task_;
    std::vector<VskFix> fixes_;  // the position log the task is scored on
    std::list<KbxRef<VskSrvThermal>> thermal_queue_;
    double idle_time_ = 0.0;  // s left; counts down only while idle
    bool idle_ = false;
    bool crashed_ = false;
    bool on_ground_ = false;
    bool on_rope_ = false;
    bool finish_reported_ = false;
    std::uint8_t start_method_ = 0;  // 0 none, 1 aerotow, 2 winch, 3 self-launch
    std::uint16_t rope_length_ = 0;
    float winch_latitude_ = 0.0f, winch_longitude_ = 0.0f, winch_altitude_ = 0.0f;
    std::int16_t winch_direction_ = 0;
    int protocol_major_ = 0;
    int protocol_minor_ = 0;

    VskServerBudget update_budget_{updates_per_second, updates_per_second};
    VskServerBudget voice_budget_{voice_bytes_per_second, voice_bytes_per_second};
    std::deque<double> chat_times_;
    unsigned refused_ = 0;  // packets over a budget, for the log
};
