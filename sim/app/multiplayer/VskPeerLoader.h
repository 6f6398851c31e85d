#pragma once
// Builds the aircraft of players who join a multiplayer flight, off the
// frame loop: one worker thread takes the requests in order, at most one
// pending per player (a newer announcement replaces the older one), and
// hands back what it built; the frame takes at most one result at a time.
// A player who leaves before the load ends is cancelled: the result is
// dropped, never added.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KbxRef.h"
#include "launch/VskWinch.h"
#include "objects/TzxGeoGfxNode.h"
#include "task/VskTaskPoint.h"

class VskMPAircraft;

class VskPeerLoader {
public:
    // What an announcement says of the player and the launch.
    struct Request {
        int player_id = -1;
        std::string aircraft_id;
        std::string pilot_name;
        std::string nick;
        std::string registration;
        std::string comp_id;
        int method = 0;  // 1 aerotow, 2 winch
        double rope_length = 0.0;  // m: tow rope or winch cable
        std::string towplane_id;
        std::string winch_model;
        double winch_latitude = 0.0, winch_longitude = 0.0, winch_altitude = 0.0;  // the cable's exit
        double winch_direction = 0.0;  // degrees, the launch heading
        std::vector<VskTaskPoint> task;
    };
    // What was built: the glider (and its tug or its winch with the
    // winch's model, neither in the scene yet), or the reason it failed.
    struct Result {
        int player_id = -1;
        std::unique_ptr<VskMPAircraft> aircraft;
        std::unique_ptr<VskMPAircraft> towplane;
        double rope_length = 0.0;
        std::unique_ptr<VskWinch> winch;
        KbxRef<TzxGeoGfxNode> winch_model;
        std::string message;  // empty unless failed
        bool failed() const { return !aircraft; }
    };
    using Build = std::function<Result(Request const&)>;

    explicit VskPeerLoader(Build build);
    // Stops the worker; what it built and nobody took is destroyed.
    ~VskPeerLoader();
    VskPeerLoader(VskPeerLoader const&) = delete;
    VskPeerLoader& operator=(VskPeerLoader const&) = delete;

    // Queues a load, replacing one still waiting for the same player.
    void request(Request request);
    // Forgets the player's waiting load and drops the result of one running
    // or finished but not yet taken.
    void cancel(int player_id);
    // The oldest finished load, if any.
    bool take(Result& result);
    // Loads waiting or running.
    std::size_t busy() const;

private:
    void work();

    Build build_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> pending_;
    std::deque<Result> done_;
    int running_id_ = -1;
    bool running_cancelled_ = false;
    bool stop_ = false;
    std::thread thread_;
};
