#pragma once
// The one naming table for joystick devices and their elements, shared by
// the simulator and the launcher: joystick.dat and joycalib.dat written by
// one are matched by the other through these names.
//
// SDL numbers a device's axes, buttons and hats but does not say what an
// axis is; the axis names follow the order in which the Linux input layer
// lists absolute axes (X, Y, Z, the three rotations), and the axes after
// them are sliders (throttle levers, rudder and dial controls).

#include <string>

namespace Nyx {

enum class JoystickElement { axis, button, hat };

// Axes from this index on are sliders.
constexpr int first_slider_axis = 6;

// A device's name as the files store it: SDL's name with control characters
// and '#' (the files' comment mark) turned to blanks and white space trimmed
// at both ends, since the file reader drops all of these from a value;
// "Joystick" when nothing remains.
std::string joystickDeviceName(char const* sdl_name);

// The index-th element's name: axes "X Axis", "Y Axis", "Z Axis",
// "X Rotation", "Y Rotation", "Z Rotation", then "Slider", "Slider 2" ...;
// buttons "Button 1" ...; hats "Hat Switch", "Hat Switch 2" ... Empty for a
// negative index.
std::string joystickElementName(JoystickElement kind, int index);

inline bool joystickAxisIsSlider(int index) { return index >= first_slider_axis; }

}  // namespace Nyx
