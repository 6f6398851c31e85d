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

class NyxNode;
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

// Gives every part under node an ambient colour as bright as its diffuse
// one. The tile textures under the models are lit with the sky's light in
// the shade (about 0.4 of full sunlight on a face turned from the sun); the
// simulator's ambient light of 0.2 and GL's global 0.2 on a material
// ambient of half the diffuse colour left the models' shaded faces at a
// fifth of their colour, nearly black against the ground. Now they are lit
// at about 0.4 too.
void skyLit(NyxNode* node);

// Every model with the file name the scenery's lists give it, sky-lit.
std::vector<NyxDemoModels::File> const& files();

}  // namespace NyxSceneryModels
