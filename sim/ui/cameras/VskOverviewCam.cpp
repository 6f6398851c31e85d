/*
 * Keeps an orbit camera about a centre point: the centre comes from the followed aircraft, from a
 * pick in the middle of the view or from a left drag, and the eye is derived from it. init must
 * run first: it stores the host used by the mouse events and records the visibility state that
 * restore hands back. Whenever the centre moves, updateEarthToLocal has to follow, and whenever
 * centre, distance or pan change, calcCameraPos has to. Drags are measured from the values stored
 * at the click, not from the last event, so rounding does not add up.
 */
#include "cameras/VskOverviewCam.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "NyxCamera.h"
#include "NyxNode.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "cameras/VskGreatCircle.h"
#include "cameras/VskOverviewHost.h"
#include "objects/TzxRayIntersectVisitor.h"

// The one function of the interface with a body. Defined out of line, it gives the vtable a single
// home under ABIs that place it with the first non-inline virtual function.
VskOverviewHost::~VskOverviewHost() = default;

VskOverviewCam::VskOverviewCam() { setMode(CAM_OVERVIEW); }

void VskOverviewCam::init(double lat, double lon, double alt, double distance, VskOverviewHost& host) {
    host_ = &host;
    lat_ = lat;
    lon_ = lon;
    alt_ = alt;
    updateEarthToLocal();
    setPanning(0.0, -45.0);
    distance_ = distance;
    updateDistMatrix();
    // Zero stands for an unknown scale: a left drag then covers no distance and the centre stays
    // where the drag began. A real value needs a scene camera and a resizeEvent before init, since
    // the view height is a divisor here.
    pixel_scale_ = 0.0;
    if (NyxCamera const* cam = host.sceneCamera(); cam && cam->getNear() > 0.0f && view_height_ > 0)
        pixel_scale_ = 2.0f * cam->getTop() / cam->getNear() / static_cast<float>(view_height_);
    calcCameraPos();

    // Read before the setters below change the same switches; otherwise restore would bring back
    // the overview's own settings.
    saved_task_visible_ = host.taskVisible();
    saved_track_visible_ = host.trackVisible();
    saved_label_mode_ = host.labelMode();
    following_ = true;
    moving_ = rotating_ = false;
    if (host.trackRibbonsAllowed()) host.setTrackVisible(true);
    host.setLabelMode(1);
    host.setLabelsVisible(true);
    host.setTaskVisible(true);
    host.setLensFlareVisible(false);
    host.setCloudsVisible(false);
    host.enableFog(false);
}

void VskOverviewCam::restore(VskOverviewHost& host) {
    host.setTaskVisible(saved_task_visible_);
    host.setTrackVisible(saved_track_visible_);
    host.setLabelMode(saved_label_mode_);
    // Label visibility is not saved by itself but derived from the saved mode, where 0 means no
    // labels.
    host.setLabelsVisible(saved_label_mode_ != 0);
    host.setSkyVisible(true);
    host.setSunVisible(true);
    host.setLensFlareVisible(true);
    host.setCloudsVisible(true);
    host.enableFog(true);
    moving_ = rotating_ = false;
}

void VskOverviewCam::update(double, VskOverviewHost const& host) {
    double lat, lon, alt;
    // Without a viewed aircraft the last centre stays in force and following_ stays set, so the
    // camera takes up the next position that is reported.
    if (following_ && host.viewedPosition(lat, lon, alt)) {
        lat_ = lat;
        lon_ = lon;
        alt_ = alt;
        updateEarthToLocal();
    }
    // Keys and remote commands pan and zoom it too: the eye follows.
    calcCameraPos();
}

// Splits the distance into a height and a ground distance. At 10000 m and a tilt of -45 the eye is
// 7071 m above the centre and 7071 m away over the ground; with a pan of 0 (north) the bearing is
// 180, so it stands to the south.
void VskOverviewCam::calcCameraPos() {
    double const v = pan_vert_ * Amx::deg_to_rad;
    eye_height_ = -distance_ * std::sin(v);
    double const h = distance_ * std::cos(v);
    double b = pan_hor_ + 180.0;
    if (b > 360.0) b -= 360.0;
    double lat, lon;
    VskGreatCircle::destination(lat_ * Amx::deg_to_rad, lon_ * Amx::deg_to_rad, b * Amx::deg_to_rad,
                                VskGreatCircle::metresToArc(h), lat, lon);
    eye_lat_ = lat * Amx::rad_to_deg;
    eye_lon_ = lon * Amx::rad_to_deg;
}

void VskOverviewCam::updateEarthToLocal() {
    double const p = lat_ * Amx::deg_to_rad, l = lon_ * Amx::deg_to_rad;
    double const sp = std::sin(p), cp = std::cos(p), sl = std::sin(l), cl = std::cos(l);
    // The matrix is stored by columns, so m[0], m[4], m[8] form the first row. At latitude 0,
    // longitude 0 the rows are north (0, 0, 1), east (0, 1, 0) and down (-1, 0, 0).
    double* m = earth_to_local_.m_;
    m[0] = -sp * cl, m[4] = -sp * sl, m[8] = cp, m[12] = 0.0;
    m[1] = -sl, m[5] = cl, m[9] = 0.0, m[13] = 0.0;
    m[2] = -cp * cl, m[6] = -cp * sl, m[10] = -sp, m[14] = 0.0;
    m[3] = 0.0, m[7] = 0.0, m[11] = 0.0, m[15] = 1.0;
    earth_to_local_.flags_ = AmxTransform3d::ROTATION;
}

bool VskOverviewCam::groundAt(double lat, double lon, double& height) {
    TzxGroundQuery const* ground = host_ ? host_->ground() : nullptr;
    // Where no terrain answers, the record would still hold an old height.
    if (!ground || !ground->findTriangle(lat, lon, search_triangle_)) return false;
    height = search_triangle_.height_;
    return true;
}

void VskOverviewCam::mouseClickEvent(int x, int y, int button) {
    if (button == 1) {
        double lat, lon, alt;
        // The position itself is not used; the call only tests that an aircraft is being followed.
        // A later click finds following_ false and skips the pick, so the centre does not jump
        // again.
        if (following_ && host_ && host_->viewedPosition(lat, lon, alt)) {
            // The ground in the middle of the view becomes the centre.
            NyxCamera* cam = host_->sceneCamera();
            NyxNode* root = host_->sceneRoot();
            if (cam && root) {
                TzxRayIntersectVisitor ray(cam, static_cast<int>(view_width_ / 2.0),
                                           static_cast<int>(view_height_ / 2.0));
                root->accept(ray);
                if (!ray.hits_.empty()) {
                    AmxPoint3d const& p = ray.hits_.front().position;
                    // The hit is earth-centred, so its length less the earth radius is the height.
                    // A point on the positive y axis gives acos(0) = 90, hence latitude 0, and
                    // longitude 90. Without a hit the centre stays at the aircraft's last place.
                    double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                    alt_ = r - Tzx::earth_radius;
                    lat_ = 90.0 - std::acos(p.z / r) * Amx::rad_to_deg;
                    lon_ = std::atan2(p.y, p.x) * Amx::rad_to_deg;
                }
            }
            updateDistMatrix();
            updateEarthToLocal();
            following_ = false;
        }
        drag_x_ = x;
        drag_y_ = y;
        // Taken after the pick, so the drag starts from the new centre.
        drag_lat_ = lat_;
        drag_lon_ = lon_;
        moving_ = true;
    } else if (button & 4) {
        rot_x_ = x;
        rot_y_ = y;
        rot_pan_hor_ = pan_hor_;
        rot_pan_vert_ = pan_vert_;
        rotating_ = true;
    }
    calcCameraPos();
}

void VskOverviewCam::mouseReleaseEvent(int, int, int button) {
    if (button == 1) moving_ = false;
    if (button == 4) rotating_ = false;
}

void VskOverviewCam::mouseDragEvent(int x, int y) {
    if (moving_) {
        float const dx = static_cast<float>(x - drag_x_), dy = static_cast<float>(y - drag_y_);
        // Straight up the screen 0, to the right 90: the ground under the
        // pointer goes with it, so the centre moves the other way.
        float const theta = std::atan2(dx, dy) * static_cast<float>(Amx::rad_to_deg);
        // With a pan of 0, a drag to the right has theta 90 and b 270: the centre moves west. A
        // negative b needs no wrap, as it only enters sine and cosine.
        float b = static_cast<float>(pan_hor_ + 180.0 + theta);
        while (b > 360.0f) b -= 360.0f;
        // Pixels to metres at the centre's distance: 100 pixels at a scale of 0.001 and 10000 m
        // make 1000 m.
        float const s = static_cast<float>(distance_ * pixel_scale_ * std::sqrt(dx * dx + dy * dy));
        double lat, lon;
        VskGreatCircle::destination(drag_lat_ * Amx::deg_to_rad, drag_lon_ * Amx::deg_to_rad, b * Amx::deg_to_rad,
                                    VskGreatCircle::metresToArc(s), lat, lon);
        lat_ = lat * Amx::rad_to_deg;
        lon_ = lon * Amx::rad_to_deg;
        double g;
        // Without a usable ground height the centre keeps its altitude while latitude and
        // longitude still move.
        if (groundAt(lat_, lon_, g) && g < 99999.0) alt_ = g;
        updateEarthToLocal();
    }
    if (rotating_) {
        // A drag across the whole view turns 180 degrees or tilts 90: 250 pixels in a view 1000
        // wide turn 45. A view without size keeps the old angle instead of dividing by zero.
        double hor = view_width_ > 0 ? rot_pan_hor_ + double(x - rot_x_) / view_width_ * 180.0 : rot_pan_hor_;
        double vert = view_height_ > 0 ? rot_pan_vert_ + double(y - rot_y_) / view_height_ * 90.0 : rot_pan_vert_;
        if (hor > 180.0) hor -= 360.0;
        if (hor < -180.0) hor += 360.0;
        vert = std::clamp(vert, -90.0, 90.0);
        // Where the new angles put the eye it stays 1 m above the ground,
        // measured from the centre: a high centre over low ground needs no
        // tilt, a low one under a hill needs more.
        double const saved_hor = pan_hor_, saved_vert = pan_vert_;
        // calcCameraPos reads the pan fields, so the new angles are put in just long enough to
        // learn where the eye would be; setPanning below applies the final pair.
        pan_hor_ = hor;
        pan_vert_ = vert;
        calcCameraPos();
        pan_hor_ = saved_hor;
        pan_vert_ = saved_vert;
        double g;
        if (distance_ > 0.0 && groundAt(eye_lat_, eye_lon_, g)) {
            // Example: centre at 200 m, ground under the eye at 699 m, distance 1000 m. g becomes
            // 700, the eye must be 500 m above the centre, asin(0.5) is 30, so vert is -30. The
            // clamp keeps asin defined when the hill rises more than the distance above the
            // centre.
            g += 1.0;
            if (eye_height_ + alt_ < g)
                vert = -std::asin(std::clamp((g - alt_) / distance_, -1.0, 1.0)) * Amx::rad_to_deg;
        }
        setPanning(hor, vert);
    }
    calcCameraPos();
}

void VskOverviewCam::mouseWheelEvent(int delta, int, int, int) {
    if (delta > 0)
        zoomIn(0.1 * distance_);
    else
        zoomOut(0.1 * distance_);
    // Read after the zoom, so sky and sun follow the new distance.
    bool const near = distance_ <= sky_limit;
    if (host_) {
        host_->setSkyVisible(near);
        host_->setSunVisible(near);
    }
    calcCameraPos();
}

void VskOverviewCam::doubleClickEvent(int, int, int) {}

void VskOverviewCam::resizeEvent(int width, int height) {
    view_width_ = width;
    view_height_ = height;
}
