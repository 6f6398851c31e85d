#pragma once
// A flight as an aircraft sees it: fake air and ground, the options of a
// FakeSimulation, a recorded HUD and settable view and start-gate facts.

#include <string>
#include <vector>

#include "FakeAtmosphere.h"
#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "VskFlightContext.h"

namespace vttest {

class FakeFlightModule : public VskFlightContext {
public:
    struct HudMessage {
        std::string text;
        VskColor4f colour;
        double seconds;
        int level;
    };

    explicit FakeFlightModule(FakeSimulation& sim) : sim_(sim) {}

    VskAtmosphere const& atmosphere() const override { return atmosphere_; }
    TzxGroundQuery const& terrain() const override { return terrain_; }
    VskOptions const& options() const override { return sim_.options_; }
    bool isUserAircraft(VskAircraft const& aircraft) const override { return &aircraft == user_; }
    bool isCockpitViewOf(VskAircraft const& aircraft) const override { return &aircraft == cockpit_view_of_; }
    bool isViewedAircraft(VskAircraft const& aircraft) const override {
        return viewed_ ? &aircraft == viewed_ : &aircraft == user_;
    }
    void addHudMessage(std::string const& text, VskColor4f const& colour, double seconds,
                       int level) const override {
        hud_.push_back({text, colour, seconds, level});
    }
    bool startGateOpen() const override { return gate_open_; }
    int startGateTime() const override { return gate_time_; }
    AmxVector3d sunDirection() const override { return sun_dir_; }
    bool thermalsShown() const override { return thermals_shown_; }
    double timeScale() const override { return time_scale_; }
    void setTimeScale(double scale) const override { time_scale_ = scale; }
    void requestQuit() const override { ++quit_requests_; }

    FakeAtmosphere atmosphere_;
    FakeTerrain terrain_;
    VskAircraft const* user_ = nullptr;
    VskAircraft const* cockpit_view_of_ = nullptr;
    VskAircraft const* viewed_ = nullptr;  // null: the user's
    bool gate_open_ = false;
    int gate_time_ = -1;
    AmxVector3d sun_dir_{0.0, 0.0, -1.0};
    bool thermals_shown_ = false;
    mutable std::vector<HudMessage> hud_;
    mutable double time_scale_ = 1.0;
    mutable int quit_requests_ = 0;

private:
    FakeSimulation& sim_;
};

}  // namespace vttest
