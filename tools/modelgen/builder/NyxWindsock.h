#pragma once
// An airfield windsock in the local north-east-down axes of its place
// (metres, origin on the ground at the foot of its mast): a 6 m mast and a
// striped sock, 3.6 m long, that hangs from the mast head. The sock turns
// about the mast on "windsock wind_dir" (a full turn: at 0 it points north,
// at a quarter east) and rises on "windsock wind_str" from hanging almost
// straight down (0) to flying level (1), as the simulator's wind-driven tile
// models drive them. Mast and sock each have a far level of detail
// ("windsock mast detail", "windsock cloth detail").

#include "KbxRef.h"
#include "NyxGroup.h"

class NyxScene;

namespace NyxWindsock {

inline constexpr double mast_height = 6.0;
inline constexpr double sock_length = 3.6;
// The raising node's range: hanging (radians about the east axis) to level.
inline constexpr double hanging = -1.4;
// The size of a pixel at the windsock's distance (m) from which mast and
// sock are drawn with fewer facets (3 and 5 instead of 8 and 12): about
// 165 m away on a 768-pixel-high view with the default 50 degree field of
// view, where the sock is 20 by 4 pixels and the mast under one.
inline constexpr double far_pixel = 0.2;

KbxRef<NyxGroup> windsock(NyxScene* scene);

}  // namespace NyxWindsock
