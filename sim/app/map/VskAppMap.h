#pragma once
// The application's moving map: the screen and the host through which it
// reaches the application and its flight (key bindings, waypoints, the
// flight's airspace, terrain lock, views, pause, frame outputs).

#include <memory>

#include "map/VskMapHost.h"
#include "map/VskMapScreen.h"

class VskApplication;

class VskAppMap : public VskMapHost {
public:
    explicit VskAppMap(VskApplication& app);
    ~VskAppMap() override;

    VskMapScreen& screen() { return screen_; }

    VskFlightView* flightView() const override;
    VskKeyboard const& keyboard() const override;
    VskWayPointList const* waypoints() const override;
    VskAirspace const* airspace() const override;
    void lockTerrain() override;
    void unlockTerrain() override;
    void flightIdle() override;
    void leaveMap() override;
    bool multiplayer() const override;
    void pause(bool on) override;
    void selectView(VskKeyboard::Function view) override;
    void cycleViewedAircraft() override;
    double timeScale() const override;
    void setTimeScale(double scale) override;
    void shortMessage(std::string const& text) override;
    bool liveTrackingLimit(double& latest) const override;
    bool trackRibbonsAllowed() const override;
    KbxRef<VskWindow> openWindow(VskKeyboard::Function which) override;
    void drawHUD(VskMapScreen& map) override;
    void finishFrame(double dt, bool screenshot) override;

private:
    VskApplication& app_;
    VskMapScreen screen_;
};
