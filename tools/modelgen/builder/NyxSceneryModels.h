#pragma once
// The demo scenery's own models, which its tile-model lists stand on the
// ground: the runway with its markings, the hangar, the parked gliders, the
// windsock and the village's houses. Sizes and markings come from the
// scenery's layout (TzxDemoLayout.h), which the terrain builder paints
// under them. Axes are
// the local north-east-down axes of the model's place turned by its
// heading: x along, y to the right, z down, the ground at z = 0.

#include <vector>

#include "KbxRef.h"
#include "NyxDemoModels.h"
#include "NyxGroup.h"

class NyxScene;

namespace NyxSceneryModels {

// The runway: asphalt with white markings a few centimetres above the
// ground, its middle at the origin, x towards 100°.
KbxRef<NyxGroup> runway(NyxScene* scene);
// The hangar: walls, a gable roof and doors on its +y side.
KbxRef<NyxGroup> hangar(NyxScene* scene);
// House type i of the layout: walls on a footing that reaches below the
// ground (for sloping places), windows, a gable roof along x; the church
// with its tower and spire.
KbxRef<NyxGroup> house(NyxScene* scene, int type);

// Every model with the file name the scenery's lists give it.
std::vector<NyxDemoModels::File> const& files();

}  // namespace NyxSceneryModels
