#pragma once
// The aerotow rope between the tow plane's and the glider's tow hooks: a
// one-sided spring-damper with a lag, plus half the rope's weight, applied to
// both hooks each physics step; it breaks above a force limit. Once per frame
// it rebuilds a sagging polyline for its picture, which a scene-side hook
// draws.

#include <vector>

#include "AmxPoint.h"
#include "control/VskFilter.h"

class VskAircraft;
class VskCableVisualHook;
class VskOptions;

class VskTowRope {
public:
    VskTowRope();
    ~VskTowRope();
    VskTowRope(VskTowRope const&) = delete;
    VskTowRope& operator=(VskTowRope const&) = delete;

    // The rope of an aerotow as the options describe it.
    void setFromOptions(VskOptions const& options);

    // Tension step; both aircraft must have a tow hook.
    void timeStep(double dt, VskAircraft& towplane, VskAircraft& glider);
    // Rebuilds the polyline relative to the rendering origin (earth-centred).
    void updateGfx(VskAircraft const& towplane, VskAircraft const& glider, AmxPoint3d const& origin);

    // Tow hook of the aircraft, earth-centred.
    static AmxPoint3d hookPoint(VskAircraft const& aircraft);

    double rest_length_ = 50.0;    // m
    double rope_mass_ = 5.0;       // kg
    double break_force_ = 30000.0; // N
    double prev_stretch_ = 0.0;    // m
    double stiffness_ = 8000.0;    // N/m
    double damping_ = 6000.0;      // N s/m, only while the stretch grows
    int segments_ = 7;
    int point_count_ = 0;
    bool broken_ = false;
    double tension_ = 0.0;         // N, of the last step
    VskFilter force_filter_;
    std::vector<AmxPoint3f> points_;
    VskCableVisualHook* visual_ = nullptr;  // owned
};
