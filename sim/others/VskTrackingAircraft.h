#pragma once
// A glider followed on a live-tracking server and replayed behind real time.
// The tracking client appends fixes from its own thread; they wait in a
// queue and join the track at the next time step, so the track, the fix
// list and everything drawn from them are only touched by the simulation
// thread. The aircraft always flies the circle path and says it has no data
// while its playback time is outside the part of the track that path covers.

#include <mutex>
#include <string>
#include <vector>

#include "VskScriptAircraft.h"

class VskTrackingAircraft : public VskScriptAircraft {
public:
    VskTrackingAircraft();
    ~VskTrackingAircraft() override;

    // Any thread: queues the fix for the next step. Fixes off the globe are
    // dropped and counted at once; the other checks run when it joins.
    bool addFix(double lat, double lon, double alt, double time) override;
    // Any thread: the newest fix time known, queued or taken (whole seconds).
    unsigned getNewestFixTime() const override;
    // Fixes dropped so far, queued ones included; any thread.
    int droppedFixes() const;

    void timeStep(double dt, VskFlightContext const& context) override;

    std::string tracker_id_;
    bool no_data_ = true;

private:
    struct Queued {
        double lat, lon, alt, time;
    };
    void takeQueuedFixes();

    mutable std::mutex queue_mutex_;
    std::vector<Queued> queue_;
    std::vector<Queued> taking_;  // swapped with queue_ under the lock
    double newest_queued_ = 0.0;
    int dropped_queued_ = 0;
    unsigned newest_taken_ = 0;  // guarded by queue_mutex_
};
