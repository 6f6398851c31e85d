#pragma once
// The camera of the chase view: the eye flies the path the viewed aircraft
// flew a moment ago (lag_ seconds at normal speed). Every physics step the
// flight module records the aircraft's position and attitude as a key
// frame; every frame the camera picks the state lag_ / Vsk::time_scale
// seconds back from that history and builds from it the earth-to-local and
// local-to-body rotations of the view, so the eye trails the aircraft along
// its path and turns with its lagged attitude. The eye stays at least
// min_distance from the aircraft, and panning moves it sideways and up.

#include <deque>

#include "AmxTransform3.h"
#include "AmxVector.h"
#include "cameras/VskCamera.h"

class VskAircraftState;

class VskChaseCam : public VskCamera {
public:
    struct KeyFrame {
        double time;                 // time_ after adding the step
        double lat, lon, alt;        // degrees, metres
        float roll, pitch, heading;  // degrees
    };

    // Closest the eye comes to the aircraft, metres.
    static constexpr double min_distance = 7.0;

    // Chase mode.
    VskChaseCam();

    // Empties the history, restarts its time and puts the lag back to 1 s:
    // when the chase view is chosen and when the viewed aircraft changes.
    void reset();
    // Records one key frame after a physics step of dt simulated seconds:
    // the aircraft's position and its attitude in degrees.
    void updatePos(double dt, double lat, double lon, double alt, double roll, double pitch, double heading);
    // Once per frame before the view is built: picks the lagged state (the
    // oldest frame while there are two or fewer; with none, the eye as it
    // was, or the aircraft's own state if it was never placed), places the
    // eye there (lat_, lon_, alt_), builds the two rotations, keeps
    // min_distance and adds the pan offset to local_to_body_. dt is not
    // used.
    void update(double dt, VskAircraftState const& aircraft);
    // ecef_pos_ and earth_to_local_ (rows north, east, down) at lat_, lon_,
    // alt_.
    void updateEarthToLocal();
    // local_to_body_ = R1(roll_) R2(pitch_) R3(heading_).
    void updateLocalToBody();

    AmxTransform3d local_to_body_;   // local frame at the lagged point to lagged body axes, then the pan offset
    AmxTransform3d earth_to_local_;  // earth-centred axes to north-east-down at the lagged point
    AmxVector3d ecef_pos_;           // earth-centred lagged point, metres
    double heading_ = 0.0;           // lagged attitude, degrees
    double pitch_ = 0.0;
    double roll_ = 0.0;
    double time_ = 0.0;                // simulated seconds recorded since reset
    double lag_ = 1.0;                 // seconds behind at time scale 1
    std::deque<KeyFrame> key_frames_;  // oldest first
};
