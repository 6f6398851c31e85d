// The cameras that leave the aircraft: the free-flight camera and the
// overview. Their view switches, the pointer events they take and their
// step before each frame's view.

#include <algorithm>
#include <mutex>

#include "Amx.h"
#include "KbxLogger.h"
#include "KbxTime.h"
#include "NyxCamera.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "flight/VskFlightModule.h"
#include "setup/VskFlightRules.h"
#include "VskSimClock.h"
#include "task/VskTask.h"

namespace {

// The flight module's scene and switches as the overview asks for them.
class FlightOverviewHost final : public VskOverviewHost {
public:
    explicit FlightOverviewHost(VskFlightModule& flight) : flight_(flight) {}

    bool viewedPosition(double& lat, double& lon, double& alt) const override {
        VskAircraft const* a = flight_.curr_aircraft_;
        if (!a) return false;
        lat = a->lat_, lon = a->lon_, alt = a->alt_;
        return true;
    }
    TzxGroundQuery const* ground() const override { return flight_.terrain_group_.get(); }
    NyxCamera* sceneCamera() const override { return flight_.camera_.get(); }
    NyxNode* sceneRoot() const override { return flight_.scene_ ? flight_.scene_->root_.get() : nullptr; }
    bool taskVisible() const override { return flight_.taskVisible(); }
    void setTaskVisible(bool on) override { flight_.setTaskVisible(on); }
    // No track ribbons or labels are drawn in a flight yet: their state is
    // only kept, so that it comes back as it was.
    bool trackVisible() const override { return track_visible_; }
    void setTrackVisible(bool on) override { track_visible_ = on; }
    bool trackRibbonsAllowed() const override { return !flight_.multiplayer_ || (Vsk::server_flags & 2) != 0; }
    int labelMode() const override { return label_mode_; }
    void setLabelMode(int mode) override { label_mode_ = mode; }
    void setLabelsVisible(bool) override {}
    void setLensFlareVisible(bool on) override { flight_.setLensFlareVisible(on); }
    void setCloudsVisible(bool on) override { flight_.setCloudsVisible(on); }
    void setSkyVisible(bool on) override { flight_.setSkyVisible(on); }
    void setSunVisible(bool on) override { flight_.setSunVisible(on); }
    void enableFog(bool on) override { flight_.enableFog(on); }

private:
    VskFlightModule& flight_;
    bool track_visible_ = false;
    int label_mode_ = 0;
};

}  // namespace

VskOverviewHost& VskFlightModule::overviewHost() {
    if (!overview_host_) overview_host_ = std::make_unique<FlightOverviewHost>(*this);
    return *overview_host_;
}

void VskFlightModule::leaveOverview() {
    if (curr_cam_ == &overview_cam_) overview_cam_.restore(overviewHost());
}

void VskFlightModule::detachedStart(double& lat, double& lon, double& alt) const {
    if (curr_cam_->lat_ != VskCamera::unplaced) {
        lat = curr_cam_->lat_, lon = curr_cam_->lon_, alt = curr_cam_->alt_;
    } else if (terrain_group_) {
        lat = (terrain_group_->lat_min_ + terrain_group_->lat_max_) / 2.0;
        lon = (terrain_group_->lon_min_ + terrain_group_->lon_max_) / 2.0;
        alt = 0.0;
    } else {
        lat = lon = alt = 0.0;
    }
}

void VskFlightModule::setFreeFlightView() {
    VskFreeFlightCam& cam = free_flight_cam_;
    double lat, lon, alt;
    if (curr_aircraft_)
        lat = curr_aircraft_->lat_, lon = curr_aircraft_->lon_, alt = curr_aircraft_->alt_;
    else
        detachedStart(lat, lon, alt);
    leaveOverview();
    cam.lat_ = lat, cam.lon_ = lon, cam.alt_ = alt;
    cam.stop();
    cam.speed_ = 0.0;
    cam.turn_rate_ = 0.0;
    if (curr_aircraft_) cam.heading_ = curr_aircraft_->heading_ * Amx::rad_to_deg;
    cam.terrain_ = terrain_group_.get();
    cam.updateEarthToLocal();
    cam.updateLocalToBody();
    if (curr_aircraft_ && curr_aircraft_->task_) cam.task_ = *curr_aircraft_->task_;
    curr_cam_ = &cam;
    free_cam_epoch_ = 0.0;
    setLensFlareVisible(true);
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: free flight");
}

void VskFlightModule::setOverviewMode() {
    double lat, lon, alt;
    if (curr_aircraft_)
        lat = curr_aircraft_->lat_, lon = curr_aircraft_->lon_, alt = curr_aircraft_->alt_;
    else
        detachedStart(lat, lon, alt);
    // Entered again: what the last entry hid comes back before it is
    // remembered anew.
    leaveOverview();
    overview_cam_.init(lat, lon, alt, 10000.0, overviewHost());
    curr_cam_ = &overview_cam_;
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: overview");
}

// ---- pointer ----
// The overview picks and queries the ground: under the terrain lock, as the
// frame does. Positions arrive as the window gives them, y from the top.

bool VskFlightModule::cameraClick(int x, int y, int buttons) {
    if (curr_cam_ == &free_flight_cam_) {
        if (width_ > 0 && height_ > 0) free_flight_cam_.mousePress(buttons, double(x) / width_, double(y) / height_);
        return true;
    }
    if (curr_cam_ != &overview_cam_) return false;
    std::lock_guard<KbxMutex> lock(VskApplication::terrain_mutex_);
    overview_cam_.mouseClickEvent(x, height_ - y, buttons);
    view_changed_ = true;
    return true;
}

bool VskFlightModule::cameraRelease(int x, int y, int buttons) {
    if (curr_cam_ == &free_flight_cam_) {
        free_flight_cam_.mouseRelease();
        return true;
    }
    if (curr_cam_ != &overview_cam_) return false;
    overview_cam_.mouseReleaseEvent(x, height_ - y, buttons);
    return true;
}

bool VskFlightModule::cameraDoubleClick(int x, int y, int buttons) {
    if (curr_cam_ == &free_flight_cam_) {
        free_flight_cam_.stop();
        return true;
    }
    if (curr_cam_ != &overview_cam_) return false;
    overview_cam_.doubleClickEvent(x, height_ - y, buttons);
    return true;
}

bool VskFlightModule::cameraDrag(int x, int y) {
    if (curr_cam_ == &free_flight_cam_) {
        if (width_ > 0 && height_ > 0) free_flight_cam_.mouseMove(double(x) / width_, double(y) / height_);
        return true;
    }
    if (curr_cam_ != &overview_cam_) return false;
    std::lock_guard<KbxMutex> lock(VskApplication::terrain_mutex_);
    overview_cam_.mouseDragEvent(x, height_ - y);
    view_changed_ = true;
    return true;
}

bool VskFlightModule::cameraWheel(int delta, int x, int y, int buttons) {
    if (curr_cam_ != &overview_cam_) return false;
    overview_cam_.mouseWheelEvent(delta, x, height_ - y, buttons);
    view_changed_ = true;
    return true;
}

// ---- the view step ----

bool VskFlightModule::updateDetachedCamera() {
    if (curr_cam_ == &overview_cam_) {
        overview_cam_.update(frame_time_, overviewHost());
        return true;
    }
    if (curr_cam_ != &free_flight_cam_) return false;
    // Real seconds: time acceleration does not speed the camera up, and
    // it flies on while the flight is paused.
    double const now = KbxTime::epoch();
    double dt = frame_time_ / Vsk::time_scale;
    if (paused_ || quit_pending_ || frame_time_ <= 0.0)
        dt = free_cam_epoch_ > 0.0 ? std::clamp(now - free_cam_epoch_, 0.0, 0.25) : 0.0;
    free_cam_epoch_ = now;
    free_flight_cam_.update(dt);
    return true;
}
