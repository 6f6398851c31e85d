#pragma once
// What the joystick does in a flight, once per frame before the physics:
// bound axes set the player's controls to absolute positions, buttons act
// on their press like the keyboard's commands, and the held functions
// (wheel brake, propeller brake, mast, starter, decompression, primer,
// push to talk) last as long as their button or their key is down.
//
// The flight is reached through VskJoystickHost, so the commands can be
// driven by a test's fake flight with a real joystick.

#include "VskKeyboard.h"
#include "voice/VskPushToTalk.h"

class VskAircraftControls;
class VskAutoPilot;
class VskCamera;
class VskJoystick;
class VskOptions;

class VskJoystickHost {
public:
    virtual ~VskJoystickHost();

    // The player's controls and autopilot; null without them.
    virtual VskAircraftControls* controls() = 0;
    virtual VskAutoPilot* autopilot() = 0;
    virtual VskCamera& camera() = 0;
    virtual VskOptions const& options() const = 0;
    // Whether the key bound to the keyboard function is held.
    virtual bool keyDown(VskKeyboard::Function f) const = 0;
    // Seconds of the frame in real time (the simulated time over the scale).
    virtual double realFrameTime() const = 0;
    // Null without voice chat.
    virtual VskPushToTalk* pushToTalk() = 0;

    virtual bool autoRudder() const = 0;
    // Auto rudder as the keyboard sets it: the pedals centred, the
    // autopilot's rudder hold with it; nothing while it holds the bank.
    virtual void setAutoRudder(bool on) = 0;
    virtual bool autoPan() const = 0;
    virtual void setAutoPan(bool on) = 0;
    // One frame's look in a direction in auto-pan mode: 0 up, 1 left,
    // 2 right, 3 down; the look hold is cleared.
    virtual void snap(int direction) = 0;
    virtual void clearSnapHold() = 0;
    virtual void viewChanged() = 0;
    virtual double timeScale() const = 0;
    virtual void setTimeScale(double scale) = 0;
    // A short confirmation, shown only where the flight shows messages.
    virtual void confirm(char const* text) = 0;

    // The keyboard's commands of the same names.
    virtual void togglePadlock() = 0;
    // Gear down or up, only where the aircraft is above the gear's reach.
    virtual void setGear(bool down) = 0;
    virtual void towRelease() = 0;
    // The autopilot's heading hold on the heading (degrees), and off.
    virtual void holdHeading(double heading) = 0;
    virtual void releaseHeading() = 0;
    virtual bool autoBank() const = 0;
    virtual void setAutoBank(bool on) = 0;
    virtual bool autoSpeed() const = 0;
    virtual void setAutoSpeed(bool on) = 0;
    virtual void cycleView() = 0;
    virtual void restart() = 0;
    // The aircraft's present heading, compass degrees.
    virtual double heading() const = 0;
};

namespace Vsk {

// Reads the joystick and applies it (the frame update calls it while the
// joystick is enabled and the flight runs).
void resolveJoystick(VskJoystick& joystick, VskJoystickHost& host);

// A one-sided axis value to a command position with the first and last
// tenth of the travel dead.
double joystickTravel(double v);

}  // namespace Vsk
