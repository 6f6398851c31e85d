#pragma once
// The glass instruments as native model files, in their true proportions
// (the panel scales them evenly), face in the plane x = 0 seen from -x, z
// down, a case behind it. The digital screens are not part of the models:
// the panel file places them in front of the dark windows left for them.
//   cai302.nyx  a square unit face, its window 0.5 x 0.5 in the middle,
//               "needle" turning about x round the window: at rest it
//               points left (-y), +30 degrees a unit up the scale
//   radio.nyx   a face 1 x 0.5, its window 0.6 x 0.3 centred at y -0.15,
//               the knob "volume control" at y 0.35 turning through 270
//               degrees from 0 to 1
//   edcs.nyx    a square unit face, its window 0.7 x 0.7 centred at
//               (y, z) (-0.1, -0.1), five buttons down the right edge:
//               "charge button", "mode button", "plus button",
//               "minus button", "enter button", from the top
//   gpsnav.nyx  a square unit face, its window 0.6 x 0.6 centred at
//               (y, z) (0, -0.15), a row of buttons under it from left to
//               right: "left_button", "up_button", "down_button",
//               "right_button", "go_button", "onoff_button"
//   lnav.nyx    the same face with the first five of those buttons

#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxGroup.h"

class NyxScene;

namespace NyxGlassModels {

KbxRef<NyxGroup> cai302(NyxScene* scene);
KbxRef<NyxGroup> radio(NyxScene* scene);
KbxRef<NyxGroup> edcs(NyxScene* scene);
KbxRef<NyxGroup> gpsnav(NyxScene* scene);
KbxRef<NyxGroup> lnav(NyxScene* scene);

struct File {
    std::string name;
    KbxRef<NyxGroup> (*make)(NyxScene*);
};
std::vector<File> const& files();

}  // namespace NyxGlassModels
