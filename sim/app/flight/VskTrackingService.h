#pragma once
// What a flight needs of its live-tracking client: set up from the
// situation, given the tracked aircraft and a data delay, asked for the
// server's time, started once every tracked flight is registered and
// stopped with the flight. The real one polls a tracking server from its
// own thread; tests put a fake in its place.

#include <memory>
#include <vector>

#include "KbxRef.h"
#include "NyxImage.h"

class VskOptions;
class VskSituation;
class VskTrackingAircraft;

class VskTrackingService {
public:
    virtual ~VskTrackingService();

    // Login, host, date, competition and mode from the situation; false,
    // logged, for an unknown mode. The password goes to the client alone.
    virtual bool configure(VskSituation const& situation, VskOptions const& options) = 0;
    virtual void setDataDelay(int seconds) = 0;
    // The server's time of day in seconds.
    virtual double serverTime() const = 0;
    // The server's data arrive live (its date is the one asked for);
    // delay: how many seconds they lag.
    virtual bool liveTracking(int& /*delay*/) const { return false; }
    // The server's banner pictures loaded so far into images (a copy from
    // an earlier call is brought up to date) and how long each stays on
    // screen, in seconds; safe while the client runs.
    virtual float banners(std::vector<KbxRef<NyxImage>>& images) const {
        images.clear();
        return 10.0f;
    }
    virtual void addAircraft(VskTrackingAircraft* aircraft) = 0;
    virtual bool start() = 0;
    // Stops and joins the client's thread; idempotent.
    virtual void stop() = 0;
};

// The client that polls a tracking server.
std::unique_ptr<VskTrackingService> makeTrackingService();
