/*
 * Turns pan and zoom requests into the two matrices of a view. A setter stores the raw angle, has
 * it limited and then rebuilds the pan rotation, in that order, because the matrix must be built
 * from the limited value. Zooming and mode changes end by rebuilding the distance translation.
 * Code that writes the angle or distance fields directly has to call the matching update method
 * itself.
 */
#include "cameras/VskCamera.h"

#include <cmath>

#include "Amx.h"
#include "VskOptions.h"

namespace {

VskOptions const& defaultOptions() {
    static VskOptions const options;
    return options;
}

}  // namespace

// The matrices have to agree with the initial angles and distance before the first frame reads
// them.
VskCamera::VskCamera() {
    updatePanMatrix();
    updateDistMatrix();
}

// The pan angles keep their values; the new mode's limits reach them at the next pan call.
void VskCamera::setMode(CameraMode mode) {
    mode_ = mode;
    distance_ = mode == CAM_INSIDE ? 0.0 : default_distance_;
    updateDistMatrix();
}

void VskCamera::panLeft(double deg) { setPanHor(pan_hor_ - deg); }
void VskCamera::panRight(double deg) { setPanHor(pan_hor_ + deg); }
void VskCamera::panDown(double deg) { setPanVert(pan_vert_ - deg); }
void VskCamera::panUp(double deg) { setPanVert(pan_vert_ + deg); }

void VskCamera::setPanHor(double deg) {
    pan_hor_ = deg;
    checkHLimits();
    updatePanMatrix();
}

void VskCamera::setPanVert(double deg) {
    pan_vert_ = deg;
    checkVLimits();
    updatePanMatrix();
}

void VskCamera::setPanning(double hor, double vert) {
    pan_hor_ = hor;
    pan_vert_ = vert;
    checkHLimits();
    checkVLimits();
    updatePanMatrix();
}

void VskCamera::zoomIn(double amount) {
    if (mode_ != CAM_INSIDE) {
        distance_ -= amount;
    } else if (!zoom_latched_) {
        // One step per latch: 50 becomes 40, and further calls leave the field alone until the
        // caller clears zoom_latched_.
        fov_ -= fov_step_;
        if (fov_ < min_fov) fov_ = min_fov;
        zoom_latched_ = true;
    }
    updateDistMatrix();
}

void VskCamera::zoomOut(double amount) {
    if (mode_ != CAM_INSIDE) {
        distance_ += amount;
    } else if (!zoom_latched_) {
        fov_ += fov_step_;
        if (fov_ > max_fov) fov_ = max_fov;
        zoom_latched_ = true;
    }
    updateDistMatrix();
}

void VskCamera::checkHLimits() {
    // An angle that is no number (e.g. from a remote-control line) would
    // blank the view for good.
    if (!std::isfinite(pan_hor_)) pan_hor_ = 0.0;
    if (mode_ == CAM_INSIDE) {
        VskOptions const& o = options_ ? *options_ : defaultOptions();
        if (pan_hor_ < -o.cam_max_pan_left) pan_hor_ = -o.cam_max_pan_left;
        if (pan_hor_ > o.cam_max_pan_right) pan_hor_ = o.cam_max_pan_right;
    } else {
        // A full circle is possible outside, so the angle wraps instead of stopping: 190 becomes
        // -170.
        if (pan_hor_ < -180.0) pan_hor_ += 360.0;
        if (pan_hor_ > 180.0) pan_hor_ -= 360.0;
    }
}

void VskCamera::checkVLimits() {
    if (!std::isfinite(pan_vert_)) pan_vert_ = 0.0;
    if (mode_ == CAM_INSIDE) {
        VskOptions const& o = options_ ? *options_ : defaultOptions();
        if (pan_vert_ < -o.cam_max_pan_down) pan_vert_ = -o.cam_max_pan_down;
        if (pan_vert_ > o.cam_max_pan_up) pan_vert_ = o.cam_max_pan_up;
    } else {
        if (pan_vert_ > 90.0) pan_vert_ = 90.0;
        if (pan_vert_ < -90.0) pan_vert_ = -90.0;
    }
}

// With 90 degrees to the right and no tilt the first row is (0, 1, 0): what lay to the right is
// now straight ahead.
void VskCamera::updatePanMatrix() {
    double const h = pan_hor_ * Amx::deg_to_rad, v = pan_vert_ * Amx::deg_to_rad;
    double const ch = std::cos(h), sh = std::sin(h), cv = std::cos(v), sv = std::sin(v);
    // Rows (cv ch, cv sh, -sv), (-sh, ch, 0), (sv ch, sv sh, cv); m_ is by column.
    double* m = pan_matrix_.m_;
    m[0] = cv * ch, m[4] = cv * sh, m[8] = -sv, m[12] = 0.0;
    m[1] = -sh, m[5] = ch, m[9] = 0.0, m[13] = 0.0;
    m[2] = sv * ch, m[6] = sv * sh, m[10] = cv, m[14] = 0.0;
    m[3] = 0.0, m[7] = 0.0, m[11] = 0.0, m[15] = 1.0;
    pan_matrix_.flags_ = AmxTransform3d::ROTATION;
}

void VskCamera::updateDistMatrix() { dist_matrix_.setTranslate(distance_, 0.0, 0.0); }
