/*
 * Computes the view angles of a drag from its starting point, so rounding does not build up
 * between moves.
 */
#include "input/VskPointerLook.h"

#include <algorithm>

namespace Vsk {

LookAngles pointerLook(int x, int y, int press_x, int press_y, LookAngles press, int width, int height) {
    if (width <= 0 || height <= 0) return press;
    LookAngles look;
    look.yaw = double(x - press_x) / width * 180.0 + press.yaw;
    // From yaw 170, half a window to the right gives 260, which becomes -100.
    if (look.yaw > 180.0) look.yaw -= 360.0;
    if (look.yaw < -180.0) look.yaw += 360.0;
    look.pitch = std::clamp(double(y - press_y) / height * -90.0 + press.pitch, -90.0, 90.0);
    return look;
}

}  // namespace Vsk
