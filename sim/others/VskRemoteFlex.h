#pragma once
// Wing flex of an aircraft placed from fixes: the bending force comes from
// its acceleration instead of the aerodynamic model.

class VskAircraft;

namespace VskRemoteFlex {

// One wing-flex step from the state's earth-frame acceleration.
void step(VskAircraft& aircraft, double dt);

}  // namespace VskRemoteFlex
