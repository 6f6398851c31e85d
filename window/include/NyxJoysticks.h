#pragma once
// The joysticks and game pads attached to the computer, one NyxJoystick
// each, and their axis calibration file (joycalib.dat). Only SDL's joystick
// subsystem is started, so the launcher can use this beside its own GUI.
//
// joycalib.dat, as written: one block per connected device, then the blocks
// of devices named in the last loaded file that are not connected, kept as
// they were read so that calibrations of unplugged devices survive:
//
//   device {
//      name     = <device name>
//      hw_calib = true
//      axis {
//         id  = 0
//         min = -0.998047
//         max = 1
//         ctr = 0
//      }
//   }

#include <memory>
#include <string>
#include <vector>

#include "NyxJoystick.h"

class NyxJoysticks {
public:
    NyxJoysticks() = default;
    // Deletes the joysticks, then closes their SDL devices.
    ~NyxJoysticks();
    NyxJoysticks(NyxJoysticks const&) = delete;
    NyxJoysticks& operator=(NyxJoysticks const&) = delete;

    // Starts SDL's joystick subsystem and appends a joystick for every device
    // SDL lists, in SDL's order. A later call changes nothing. True (no
    // device, or no joystick subsystem, leaves the list empty).
    bool initOSX();

    // Applies the calibration blocks of the file to the connected joysticks
    // of their names and keeps the others for saveCalibration. False, with a
    // log line and nothing changed, when the file cannot be opened.
    bool loadCalibration(char const* path);
    // Writes the calibration of every joystick and the kept blocks, through
    // a temporary file renamed over path. False, with a log line and path
    // unchanged, when it cannot be written.
    bool saveCalibration(char const* path);

    int count() const { return static_cast<int>(joysticks_.size()); }
    // The i-th joystick, null outside the list.
    NyxJoystick* joystick(int i) const;
    // Index of the first joystick of the name, -1 if none; each comparison
    // is logged at debug level, the match at info level after who.
    int findByName(std::string const& name, char const* who) const;
    // The kept blocks of devices that are not connected.
    std::string const& otherDevices() const { return other_devices_; }

private:
    std::vector<std::unique_ptr<NyxJoystick>> joysticks_;
    std::string other_devices_;
    std::vector<SDL_Joystick*> devices_;
    bool subsystem_started_ = false;
};
