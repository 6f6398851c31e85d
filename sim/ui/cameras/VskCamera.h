#pragma once
// One view of a flight: how far the user has turned it away from straight
// ahead (pan angles), how far the eye stands back from the point it pivots
// about (distance), the field of view and where the eye is. The angles and
// the distance are kept as two ready matrices, a pan rotation P and a
// distance translation D, that the flight module multiplies into the frame's
// view. The flight module owns one camera per view mode.
//
// Matrices act on column vectors (v' = M v). Body axes: x forward, y right,
// z down. R1, R2, R3 are the frame rotations about x, y and z.

#include "AmxTransform3.h"
#include "TzxSearchTriangle.h"

class VskOptions;

class VskCamera {
public:
    // The view a camera serves; it selects the pan limits and what a zoom
    // changes. 6 is not used.
    enum CameraMode : int {
        CAM_INSIDE = 0,  // cockpit: limits from the options, zoom the field of view
        CAM_SPOT = 1,
        CAM_FLYBY = 2,
        CAM_FREE_FLIGHT = 3,
        CAM_FIXED = 4,
        CAM_CHASE = 5,
        CAM_OVERVIEW = 7,
    };

    // Field-of-view bounds of a cockpit zoom, degrees.
    static constexpr double min_fov = 10.0;
    static constexpr double max_fov = 80.0;
    // lat_ and lon_ before the eye has been placed.
    static constexpr double unplaced = -9999.0;

    VskCamera();
    VskCamera(VskCamera const&) = default;
    VskCamera& operator=(VskCamera const&) = default;

    // Stores the mode; distance 0 for the cockpit, default_distance_ for
    // any other; rebuilds D.
    void setMode(CameraMode mode);

    // Pan by deg (left and down subtract), within the mode's limits;
    // rebuild P.
    void panLeft(double deg);
    void panRight(double deg);
    void panDown(double deg);
    void panUp(double deg);
    void setPanHor(double deg);
    void setPanVert(double deg);
    void setPanning(double hor, double vert);

    // Outside the cockpit: the distance shrinks (zoomIn) or grows by amount,
    // unbounded. In the cockpit the amount is ignored: unless zoom_latched_
    // is set, the field of view changes by fov_step_ within min_fov..max_fov
    // and the latch is set. Both rebuild D.
    void zoomIn(double amount);
    void zoomOut(double amount);

    // Cockpit: the horizontal angle within -cam_max_pan_left ..
    // cam_max_pan_right, the vertical within -cam_max_pan_down ..
    // cam_max_pan_up, read from the options at every check. Other modes:
    // the horizontal angle wraps once into -180..180, the vertical is
    // clamped to -90..90. An angle that is not finite becomes 0.
    void checkHLimits();
    void checkVLimits();

    // P = R2(pan_vert_) R3(pan_hor_): turn right by the horizontal angle,
    // then tilt up by the vertical one; rotation flag.
    void updatePanMatrix();
    // D = translation by (distance_, 0, 0): everything in front of the eye
    // moves that much further along the viewing axis; translation flag.
    void updateDistMatrix();

    // The options the cockpit limits come from; null: their defaults. Not
    // owned.
    void setOptions(VskOptions const* options) { options_ = options; }

    double pan_hor_ = 0.0;   // degrees, positive to the right
    double pan_vert_ = 0.0;  // degrees, positive upwards
    double distance_ = 0.0;  // metres the eye stands back from its pivot
    double default_distance_ = 10.0;
    double fov_ = 50.0;  // degrees; used by the cockpit view
    double fov_step_ = 10.0;
    double lat_ = unplaced;  // eye position, degrees and metres
    double lon_ = unplaced;
    double alt_ = 0.0;
    CameraMode mode_ = CAM_INSIDE;
    bool zoom_latched_ = false;  // set by a cockpit zoom step, cleared by the caller
    bool padlock_ = false;       // the view is locked onto another aircraft
    AmxTransform3d pan_matrix_;
    AmxTransform3d dist_matrix_;
    // Ground queries at the camera.
    TzxSearchTriangle search_triangle_{0.0f};

private:
    VskOptions const* options_ = nullptr;
};
