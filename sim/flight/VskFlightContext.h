#pragma once
// What an aircraft needs of the flight it takes part in: the air, the
// ground, the options, the HUD and a few view and competition facts. The
// flight module implements it; tests use a fake.

#include <string>

#include "AmxVector.h"
#include "VskColor4f.h"

class TzxGroundQuery;
class VskAircraft;
class VskAtmosphere;
class VskOptions;
class VskSearchBudget;

class VskFlightContext {
public:
    virtual ~VskFlightContext();

    virtual VskAtmosphere const& atmosphere() const = 0;
    virtual TzxGroundQuery const& terrain() const = 0;
    virtual VskOptions const& options() const = 0;

    // The aircraft the user flies: its messages reach the HUD.
    virtual bool isUserAircraft(VskAircraft const& aircraft) const;
    // The view is the cockpit camera of this (viewed) aircraft: its own
    // label is hidden.
    virtual bool isCockpitViewOf(VskAircraft const& aircraft) const;
    // The aircraft the view follows: the only one that sounds. By default
    // the user's.
    virtual bool isViewedAircraft(VskAircraft const& aircraft) const;
    // Shows a message on the head-up display for the given time.
    virtual void addHudMessage(std::string const& text, VskColor4f const& colour, double seconds,
                               int level) const;
    // Competition start gate: open, and its opening time in seconds of the day.
    virtual bool startGateOpen() const;
    virtual int startGateTime() const;
    // Thermals are shown in the flight (flagged in the flight log).
    virtual bool thermalsShown() const;
    // Unit vector toward the sun, north-east-down.
    virtual AmxVector3d sunDirection() const;
    // Simulated seconds per real second, and its change by a pilot.
    virtual double timeScale() const;
    virtual void setTimeScale(double scale) const;
    // A pilot asks the program to end (a research run at its end time).
    virtual void requestQuit() const;
    // What the automatic pilots may still search this frame; null lets every
    // search start at once.
    virtual VskSearchBudget* searchBudget() const;
};
