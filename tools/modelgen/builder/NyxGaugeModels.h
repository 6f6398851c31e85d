#pragma once
// The cockpit gauges as native model files: airspeed, altimeter, attitude
// indicator, compass, fuel gauge, g-meter, variometer, turn and slip
// indicator, tachometer, oil temperature gauge and yaw string. Each dial
// is a unit face (y and z from -0.5 to 0.5) in the plane x = 0 (the
// compass's window at x = -0.4), seen from -x, z down, in a case behind
// it; the instruments scale it to the panel's size. Moving parts are linear controls named as the
// instruments look them up, turning about the model's origin (node
// matrices are not scaled with the face):
//   airspeed.nyx   "needle"
//   altimeter.nyx  "hundred needle", "thousand needle", "ten thousand needle"
//   attitude.nyx   "roll transform" over "pitch transform" over the card
//   compass.nyx    "compass_ring", a drum turning about z behind a window
//   fuel.nyx       "needle_ctl", empty at -60 degrees, full at +60
//   gmeter.nyx     "curr_needle", "min_needle", "max_needle"
//   variometer.nyx "needle"
//   turnslip.nyx   "needle control" (0.5 upright) and "ball control" (0.5
//                  in the middle of its tube)
//   tachometer.nyx "needle_xfm"
//   oiltemp.nyx    "needle_ctl", cold at -60 degrees, hot at +60
//   yawstring.nyx  a thread of unit length from the origin along -x, lying
//                  in the plane z = -0.012: "yaw string 1" .. "yaw string
//                  6", each a rotation about -z at its front end holding
//                  the next, so that a positive value swings the thread's
//                  tail to the right (+y)
// The faces are the pictures of NyxGaugeFaces, named by file and read from
// the instruments' texture directory.

#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxGroup.h"

class NyxScene;

namespace NyxGaugeModels {

KbxRef<NyxGroup> airspeed(NyxScene* scene);
KbxRef<NyxGroup> altimeter(NyxScene* scene);
KbxRef<NyxGroup> attitude(NyxScene* scene);
KbxRef<NyxGroup> compass(NyxScene* scene);
KbxRef<NyxGroup> fuel(NyxScene* scene);
KbxRef<NyxGroup> gmeter(NyxScene* scene);
KbxRef<NyxGroup> variometer(NyxScene* scene);
KbxRef<NyxGroup> turnSlip(NyxScene* scene);
KbxRef<NyxGroup> tachometer(NyxScene* scene);
KbxRef<NyxGroup> oilTemp(NyxScene* scene);
KbxRef<NyxGroup> yawString(NyxScene* scene);
// Segments of the yaw string's thread.
constexpr int yaw_segments = 6;

struct File {
    std::string name;
    KbxRef<NyxGroup> (*make)(NyxScene*);
};
std::vector<File> const& files();

}  // namespace NyxGaugeModels
