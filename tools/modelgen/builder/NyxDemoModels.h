#pragma once
// The demo data's simple models, built from primitives. All are in body
// axes (x forward, y right, z down, metres), the origin at the reference
// point; moving parts are linear controls named as the aircraft visuals
// look them up ("aileron control left", "stick_elevator", ...).

#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxGroup.h"

class NyxScene;

namespace NyxDemoModels {

// A winch truck: origin on the ground under the middle of the cable drum,
// the cable leaving towards +x.
KbxRef<NyxGroup> winch(NyxScene* scene);
// The cable parachute, open and closed: hung from the origin (the cable
// end), trailing towards -x.
KbxRef<NyxGroup> parachuteOpen(NyxScene* scene);
KbxRef<NyxGroup> parachuteClosed(NyxScene* scene);
// A 15 m single-seat glider, origin at the wing root's leading edge, with
// ailerons, elevator, rudder, airbrakes and the retractable main wheel on
// linear controls, and panels for the registration and competition number.
// Under "glider detail", a level-of-detail group: all that as "glider near",
// and "glider far", its outline in one mesh, from glider_far_pixel on.
KbxRef<NyxGroup> gliderExterior(NyxScene* scene);
// The size of a pixel at the glider's distance (m) from which its far level
// is drawn: 412 m away on a 768-pixel-high view with the default 50 degree
// field of view. The span is 30 pixels there, the fuselage under two, and
// what the far level leaves out (wheel, canopy, markings, the gaps at the
// control surfaces) under one. Peers further off cost a fraction of a near
// one; a zoomed view keeps the detail further out.
inline constexpr double glider_far_pixel = 0.5;
// Its cockpit: tub, seat, instrument panel under "instrument panel root",
// stick on "stick_elevator" over "stick_aileron", canopy on "canopy
// control" with the "canopy inside" surface.
KbxRef<NyxGroup> gliderCockpit(NyxScene* scene);

struct File {
    std::string name;
    KbxRef<NyxGroup> (*make)(NyxScene*);
};
// Every model with the file name the simulator looks for it under.
std::vector<File> const& files();

}  // namespace NyxDemoModels
