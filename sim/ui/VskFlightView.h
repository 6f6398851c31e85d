#pragma once
// The flight as the on-screen interface, the instruments and the HUD see
// it: the aircraft, the ground and the air, the options, the frame, the
// clock and the cameras. The flight module implements it; tests use a
// fake, so everything above it is testable without the application.
// atmosphere() and options() are those of VskFlightContext, same name and
// signature, so that one class implements both interfaces with one
// definition each.

#include <list>
#include <string>
#include <vector>

#include "KbxRef.h"

class TzxTerrainGroup;
class VskAircraft;
class VskAtmosphere;
class VskCamera;
class VskClock;
class VskFreeFlightCam;
class NyxImage;
class VskOptions;
class VskMapDisplay;

// Every aircraft of a flight in the order it was added, the player's first.
// A list, so that positions in it stay valid while others come and go.
using VskAircraftList = std::list<VskAircraft*>;

class VskFlightView {
public:
    virtual ~VskFlightView();

    // The user's own aircraft; null until it is loaded.
    virtual VskAircraft* playerAircraft() const = 0;
    // The aircraft the views follow and the HUD shows; null until loaded.
    virtual VskAircraft* viewedAircraft() const = 0;
    virtual VskAircraftList const& aircraftList() const = 0;
    // Null until the scene is set up.
    virtual TzxTerrainGroup* terrainGroup() const = 0;
    // The air of the flight; calm standard air until the weather is set up.
    virtual VskAtmosphere const& atmosphere() const = 0;
    virtual VskOptions const& options() const = 0;

    // Simulated seconds of the current frame (0 while held), and the frame
    // rate measured over the last frames.
    virtual double frameTime() const = 0;
    virtual double framesPerSecond() const = 0;
    // The flight's clock: its time of day in seconds since midnight.
    virtual VskClock const& clock() const = 0;
    // The camera in use; never null during a flight.
    virtual VskCamera* currentCamera() const = 0;
    // The flight's free-flight camera, whose position the HUD shows while
    // it is current; null where there is none.
    virtual VskFreeFlightCam const* freeFlightCamera() const { return nullptr; }

    // The simulation is held: paused, or the quit question waits.
    virtual bool paused() const = 0;
    virtual bool quitPending() const = 0;

    // Size of the flight screen in pixels.
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;

    // A line typed into the chat: a "/" command or a message for the
    // others. False when nothing took it.
    virtual bool sendChatMessage(char const* text);
    // The autopilot's speed and bank holds; announce: a HUD notice. Off
    // and without effect where the flight has no autopilot.
    virtual bool getAutoSpeed() const { return false; }
    virtual bool getAutoBank() const { return false; }
    virtual void setAutoSpeed(bool /*on*/, bool /*announce*/) {}
    virtual void setAutoBank(bool /*on*/, bool /*announce*/) {}

    // The flight's start gate: open (always, for a flight without one) and
    // its opening time in seconds of the day; the names of
    // VskFlightContext, so that one definition serves both.
    virtual bool startGateOpen() const { return true; }
    virtual int startGateTime() const { return 0; }
    // The HUD's speed-to-fly bar is wanted.
    virtual bool stfVisible() const { return true; }
    // The voice chat sends the pilot's voice now.
    virtual bool voiceTransmitting() const { return false; }
    // Chosen from a menu: the aircraft becomes the viewed one and the
    // overview follows it, or becomes the padlock target. Nothing when it
    // has left the flight.
    virtual void chooseAircraft(VskAircraft* /*aircraft*/) {}
    virtual void padlockAircraft(VskAircraft const* /*aircraft*/) {}
    // The flight's own tug or a peer's tow plane: no competitor.
    virtual bool isTowPlane(VskAircraft const* /*aircraft*/) const { return false; }
    // The live-tracking client follows a competition live; delay: how far
    // its data lags, in seconds.
    virtual bool liveTracking(int& /*delay*/) const { return false; }
    // The voice radio's channel: 25 kHz steps from 118.000 MHz. Setting a
    // new one tells the server in a multiplayer flight.
    virtual unsigned short commChannel() const { return 0; }
    virtual void setCommChannel(unsigned short /*channel*/) {}
    // The voice chat's playback volume, 0 to 1; false where the flight has
    // no voice chat (then setting it does nothing).
    virtual bool voiceVolume(float& /*volume*/) const { return false; }
    virtual void setVoiceVolume(float /*volume*/) {}

    // The live-tracking service's banner pictures, null without a tracking
    // client, and how long each stays on screen in seconds.
    virtual std::vector<KbxRef<NyxImage>> const* trackingBanners() const { return nullptr; }
    virtual float bannerDisplayTime() const { return 10.0f; }
    // The directory of the flight's scenery; empty until it is set up.
    virtual std::string sceneryDir() const { return {}; }
    // The application's moving map, for cockpit displays that show it;
    // null where there is none.
    virtual VskMapDisplay* mapDisplay() const { return nullptr; }

    // For the HUD's debug lines: the scene's texture memory in use and its
    // budget (bytes), false without a scene; the multiplayer traffic
    // (bytes per second and bytes in all), false outside a multiplayer
    // flight.
    virtual bool textureCache(double& /*used*/, double& /*budget*/) const { return false; }
    virtual bool bandwidth(double& /*in_rate*/, double& /*out_rate*/, long long& /*in_total*/,
                           long long& /*out_total*/) const {
        return false;
    }
};
