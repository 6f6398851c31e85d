#pragma once
// What the moving map asks of the application and the flight beneath it:
// the flight's view, the key bindings, waypoints and airspace, the terrain
// lock, the flight's idle step, and the actions its keys start in the
// flight. The application implements it; tests use a small fake.

#include <string>

#include "KbxRef.h"
#include "VskKeyboard.h"
#include "widgets/VskWindow.h"

class VskAirspace;
class VskFlightView;
class VskMapScreen;
class VskWayPointList;

class VskMapHost {
public:
    virtual ~VskMapHost();

    // Null while there is no flight.
    virtual VskFlightView* flightView() const = 0;
    virtual VskKeyboard const& keyboard() const = 0;
    // Null when there are none.
    virtual VskWayPointList const* waypoints() const = 0;
    virtual VskAirspace const* airspace() const = 0;

    // The global terrain lock, around the drawing of the map.
    virtual void lockTerrain() = 0;
    virtual void unlockTerrain() = 0;

    // The flight's own idle step, so the flight goes on under the map.
    virtual void flightIdle() = 0;
    // Back to the flight screen.
    virtual void leaveMap() = 0;

    virtual bool multiplayer() const = 0;
    // Pause on or off (resume).
    virtual void pause(bool on) = 0;
    // One of the view bindings (inside_view ... overview): that view.
    virtual void selectView(VskKeyboard::Function view) = 0;
    virtual void cycleViewedAircraft() = 0;
    virtual double timeScale() const = 0;
    virtual void setTimeScale(double scale) = 0;
    // The level-0 notices give way to this one for a second.
    virtual void shortMessage(std::string const& text) = 0;
    // The newest replay time a live-tracked aircraft may reach (the
    // tracking server's time less its delay); false while not live.
    virtual bool liveTrackingLimit(double& /*latest*/) const { return false; }
    // The server lets tracks be shown.
    virtual bool trackRibbonsAllowed() const { return true; }
    // A window a key opens over the map (aircraft menu, results, standings
    // plot); null when there is none to open.
    virtual KbxRef<VskWindow> openWindow(VskKeyboard::Function /*which*/) { return {}; }

    // The HUD's layer over the map, drawn in pixels after the readout.
    virtual void drawHUD(VskMapScreen& /*map*/) {}
    // The end of a frame: the buffers swapped, web output for dt seconds
    // of real time, a movie frame when one is recorded, and a screenshot
    // when asked.
    virtual void finishFrame(double /*dt*/, bool /*screenshot*/) {}
};
