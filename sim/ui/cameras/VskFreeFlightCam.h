#pragma once
// A camera that flies by itself over the scenery, detached from every
// aircraft. The mouse steers it: a left drag turns (rate from the pointer's
// offset, banking with it) and pitches, a right drag sets the speed. Its
// speed grows with its altitude. flyTo sends it along a smooth timed path
// (a cubic Hermite curve between earth-centred points) to a position and
// attitude; flyToNextWaypoint tours the task points of task_.
//
// Angles in degrees: heading clockwise from north, pitch nose up, roll
// right wing down. Local frame north-east-down, body frame forward, right,
// down.

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "AmxVector.h"
#include "cameras/VskCamera.h"
#include "task/VskTask.h"

class TzxGroundQuery;

class VskFreeFlightCam : public VskCamera {
public:
    // Free-flight mode, at rest, identity rotations, an empty task.
    VskFreeFlightCam();

    // buttons: 1 left, 4 right; x, y: fractions of the window, y from the top.
    void mousePress(int buttons, double x, double y);
    // Pointer motion with a button held: left turns and pitches, right sets
    // the speed (-1..1).
    void mouseMove(double x, double y);
    // Ends the turn; pitch and speed setting stay.
    void mouseRelease();
    // Speed setting 0 and no path; the turn rate stays.
    void stop();

    // Advances by dt real seconds: along the path while one is flown, else
    // by the speed setting and the turn rate.
    void update(double dt);
    // local_to_body_ = R1(roll_) R2(pitch_) R3(heading_).
    void updateLocalToBody();
    // earth_to_local_ at lat_, lon_ (rows north, east, down).
    void updateEarthToLocal();

    // A path from here (present heading, level) to the point, arriving with
    // the heading and pitch after the given seconds. False, with a log line
    // and nothing changed, when the time is not positive.
    bool flyTo(double lat, double lon, double alt, double heading, double pitch, double seconds);
    // One step of dt seconds along the path.
    void followPath(double dt);
    // Flies to a point 2000 m back from the task's current task point,
    // opposite its zone direction, 1000 m above the ground there, looking
    // over it 30 degrees down; then moves the task's index on, cyclically.
    void flyToNextWaypoint();

    AmxTransform3d local_to_body_;   // north-east-down to body axes
    AmxTransform3d earth_to_local_;  // earth-centred to north-east-down
    AmxPoint3d path_end_;            // earth-centred, metres
    AmxPoint3d path_start_;
    AmxVector3d end_tangent_;  // metres
    AmxVector3d start_tangent_;
    VskTask task_;  // its curr_tp_ is the next task point to visit
    TzxGroundQuery const* terrain_ = nullptr;  // not owned
    double heading_ = 0.0;
    double pitch_ = 0.0;
    double roll_ = 0.0;
    double press_x_ = 0.0;  // fraction of the width at the last press
    double last_y_ = 0.0;   // fraction of the height, from the top
    double speed_ = 0.0;    // m/s along the forward axis
    double speed_setting_ = 0.0;  // -1..1
    double turn_rate_ = 0.0;      // degrees per second
    double max_roll_ = 60.0;
    double ground_elevation_ = 0.0;  // below the camera, 0 without terrain
    double path_time_ = 0.0;         // seconds flown on the path
    double path_duration_ = 0.0;
    int buttons_ = 0;
    bool animating_ = false;  // a path is being flown

private:
    // Ground elevation at the point, 0 where no terrain answers.
    double elevation(double lat, double lon, double resolution) const;
};
