#pragma once
// The hand-held map's model, pda.nyx: a unit face (y and z from -0.5 to
// 0.5, z down) in the plane x = 0, seen from -x, on a case behind it. A
// black plate leaves the screen's window open, y -0.4..0.4 and z
// -0.42..0.14 (the panel file puts the screen there); below it five
// buttons, "button1" to "button5" from left to right, each a part of its
// own so that a click names it.

#include "KbxRef.h"
#include "NyxGroup.h"

class NyxScene;

namespace NyxPdaModel {

KbxRef<NyxGroup> pda(NyxScene* scene);

}  // namespace NyxPdaModel
