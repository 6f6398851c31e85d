#pragma once
// Parts of the demo aircraft that the aircraft visuals drive or paint:
// wheels under their gear, suspension, steering and rolling nodes
// ("gear control", "susp_" / "steer_" / "roll_" + the gear part's name),
// thin panels with texture coordinates that take the registration and the
// competition number, the tug's propeller ("propeller control" over
// "prop_stopped" and "prop_moving"), and the tug itself.

#include <string>

#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxGroup.h"
#include "NyxVertexArrayGroup.h"

class NyxScene;

namespace NyxAircraftParts {

using V = AmxVector3d;

// A slab of 1 cm over the rectangle origin, origin + u, origin + u + v,
// origin + v, its front facing u x v. Texture s runs along u, t along v,
// so a text texture reads upright seen from the front. White and lit,
// with a state of its own for the texture to go into.
KbxRef<NyxVertexArrayGroup> panel(NyxScene* scene, std::string const& name, V const& origin, V const& u,
                                  V const& v);

struct Wheel {
    std::string part;   // the gear part's name in gear.dat
    V hub;              // body axes, m
    double radius;
    double width;
    bool retractable;   // under "gear control": up by 1.2 radii at 1
    bool steerable;     // "steer_": +-30 degrees about z
    double travel;      // suspension travel, m (up at 1)
};
// The wheel's nodes: [gear control >] [steer_ >] susp_ > roll_ > tyre.
KbxRef<NyxNode> wheel(NyxScene* scene, Wheel const& w);

// A two-bladed propeller of that diameter turning about +x at hub.
KbxRef<NyxNode> propeller(NyxScene* scene, V const& hub, double diameter);

// A 10 m single-engined low-wing tow plane, origin at the wing root's
// leading edge; wheels LeftMain, RightMain and TailWheel (steered).
KbxRef<NyxGroup> tug(NyxScene* scene);

}  // namespace NyxAircraftParts
