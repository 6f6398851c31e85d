/*
 * Answers a viewer's live-tracking queries from plain public fields, so a test can change the
 * server clock, the delay or the live state between two calls; setDataDelay writes the same field
 * that liveTracking reports.
 */
#pragma once
// A live-tracking client whose server clock and delay the test sets.

#include "flight/VskTrackingService.h"

namespace viewertest {

class FakeTracking : public VskTrackingService {
public:
    bool configure(VskSituation const&, VskOptions const&) override { return true; }
    void setDataDelay(int seconds) override { delay_ = seconds; }
    double serverTime() const override { return server_time_; }
    bool liveTracking(int& delay) const override {
        delay = delay_;
        return live_;
    }
    void addAircraft(VskTrackingAircraft*) override {}
    bool start() override { return true; }
    void stop() override {}
    double server_time_ = 0.0;
    int delay_ = 0;
    bool live_ = true;
};

}  // namespace viewertest
