#pragma once
// Turning the view with the pointer: a drag across the whole window width
// turns it by 180 degrees, one over the whole height by 90.

namespace Vsk {

struct LookAngles {
    double yaw = 0.0;    // degrees, -180..180, positive to the right
    double pitch = 0.0;  // degrees, -90..90, positive upwards
};

// The pan angles for the pointer at (x, y) when the look began at
// (press_x, press_y) with the pan angles press. Window pixels, y down. A
// window without size keeps the angles of the press.
LookAngles pointerLook(int x, int y, int press_x, int press_y, LookAngles press, int width, int height);

}  // namespace Vsk
