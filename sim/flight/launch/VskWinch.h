#pragma once
// A ground winch and its cable: each physics step the cable tension from the
// distance between the winch and the glider's winch hook (a one-sided
// spring-damper with a lag, plus half the cable's weight) goes to the hook,
// and a drum reels the cable in under an airspeed controller with torque and
// power limits. The cable breaks above a force limit, is let go at a length
// limit, and the hook opens by itself when the cable pulls from almost
// straight below. After the release the free end with its parachute is
// pulled in until the cable is home. For a multiplayer peer the same picture
// is animated from the peer's reported hooks, without physics.
//
// The polyline and the parachute go to a scene-side VskCableVisualHook; the
// winch machine's model and the parachute models belong to it.

#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "control/VskFilter.h"
#include "control/VskPIDControl.h"
#include "launch/VskWingHolder.h"

class VskAircraft;
class VskCableVisualHook;
class VskOptions;

class VskWinch {
public:
    VskWinch();
    ~VskWinch();
    VskWinch(VskWinch const&) = delete;
    VskWinch& operator=(VskWinch const&) = delete;

    // Cable exit at the winch, degrees and metres on the sphere.
    void setPosition(double lat, double lon, double alt);
    void setGeocentricPos(AmxPoint3d const& p);
    // Cable of the given length out to the glider's hook, options as the
    // flight's; the position must be set first.
    void initialize(double length, VskAircraft const& glider, VskOptions const& options);

    void incTargetSpeed(double dv);
    void decTargetSpeed(double dv);

    void timeStep(double dt, VskAircraft& glider);
    // One frame of a peer's winch, at the simulation time in seconds.
    void updateMP(VskAircraft const& peer, double now);
    // Rebuilds the polyline relative to the rendering origin (earth-centred).
    void updateGfx(AmxPoint3d const& origin);

    // The open parachute is drawn once the cable end is free.
    bool parachuteOpen() const { return cable_released_; }
    // Unit vector toward the earth's centre, from the rendering origin (or
    // from the winch before the first picture).
    AmxVector3d down() const;

    double cable_length_ = 1200.0;   // m, paid out
    double max_length_ = 2400.0;     // m
    double break_force_ = 30000.0;   // N
    double prev_stretch_ = 0.0;
    double stiffness_ = 300.0;       // N/m
    double damping_ = 100.0;         // N s/m
    int segments_ = 7;
    int point_count_ = 0;
    bool broken_ = false;
    double last_update_time_ = -1.0;  // s
    VskFilter force_filter_;
    std::vector<AmxPoint3f> points_;
    double lat_ = 0.0, lon_ = 0.0, alt_ = 0.0;
    double heading_ = 0.0;
    AmxPoint3d winch_pos_;
    AmxPoint3d end_pos_;
    AmxPoint3d origin_;
    AmxVector3d end_velocity_;
    AmxVector3d cable_dir_;           // from the cable end toward the winch
    double target_speed_ = 110.0 * 0.2777778;  // m/s
    VskPIDControl speed_control_;
    double cable_mass_ = 18.0;        // kg
    double metric_weight_ = 0.015;    // kg/m
    double parachute_length_ = 10.0;  // m, from the hook to the cable end
    double drum_radius_ = 1.0;        // m
    double drum_omega_ = 0.0;         // rad/s, positive reels in
    double drum_inertia_ = 50.0;      // kg m2
    double drum_max_power_ = 223709.0;  // W
    double drum_power_ = 0.0;
    double drum_torque_ = 0.0;
    double tension_ = 0.0;            // N, filtered, of the last step
    bool reeling_ = false;
    bool control_armed_ = false;
    bool running_ = true;
    bool cable_released_ = false;
    bool mp_visible_ = false;
    bool first_step_ = true;
    VskCableVisualHook* visual_ = nullptr;  // owned

private:
    AmxPoint3d hookPoint(VskAircraft const& aircraft) const;
};

// The per-step driver of the own winch launch: the winch once started, and
// the wing holder while the glider stands.
class VskWinchLaunch {
public:
    void start() { started_ = true; }
    void stop() { started_ = false; }
    void update(double dt, VskWinch& winch, VskAircraft& glider);
    // The launch is over: the wing holder lets go.
    void end(VskAircraft& glider) { holder_.release(glider); }

    VskWingHolder holder_;
    bool started_ = false;
};
