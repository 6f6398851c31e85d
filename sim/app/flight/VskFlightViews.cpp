// The viewed and the padlocked aircraft, the automatic camera, the fly-by
// camera, the view steering of each frame, the player's autopilot holds and
// the keys that drive them.

#include <cmath>
#include <string>
#include <vector>
#include <cstdio>
#include <iterator>

#include "Amx.h"
#include "AmxGeo.h"
#include "KbxLogger.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskKeyboard.h"
#include "VskMPAircraft.h"
#include "VskSimClock.h"
#include "VskTrackingAircraft.h"
#include "flight/VskFlightModule.h"

namespace {

// A neighbour this close (straight line, m) and this little above or below
// (m) is padlocked by the automatic camera's spot view.
constexpr double auto_padlock_distance = 500.0;
constexpr double auto_padlock_height = 300.0;
// A peer is stale when its last fix is older than this (s).
constexpr double stale_fix_age = 20.0;

// Latitude and longitude stay in degrees here; steerView converts to radians itself where a call
// wants them.
Vsk::GeoPosition positionOf(VskAircraft const& a) { return {a.lat_, a.lon_, a.alt_}; }

}  // namespace

// ---- viewed aircraft ----

bool VskFlightModule::isStale(VskAircraft const* aircraft) {
    // The cast gives null for a null pointer and for an aircraft that is not a VskMPAircraft, so
    // both count as fresh. A peer with curr_time_ 100 and a last fix at 79 is 21 s old and stale;
    // at exactly 20 s it is not.
    auto const* peer = dynamic_cast<VskMPAircraft const*>(aircraft);
    return peer && peer->curr_time_ - peer->last_fix_.time_ > stale_fix_age;
}

// An index outside the list leaves the view as it is. The iterator moves along with the viewed
// aircraft, so that cycleVisibleAircraft goes on from the one chosen here.
void VskFlightModule::selectCurrentAircraft(int n) {
    if (n < 0 || n >= static_cast<int>(aircraft_list_.size())) return;
    curr_aircraft_it_ = std::next(aircraft_list_.begin(), n);
    setCurrentAircraft(*curr_aircraft_it_);
}

// Keeps a list position rather than the pointer, because cyclePadlockAircraft steps on from it. An
// aircraft not in the list leaves the old padlock. The camera's padlock_ flag is not touched:
// callers set it themselves.
void VskFlightModule::setPadlockAircraft(VskAircraft const* aircraft) {
    for (auto it = aircraft_list_.begin(); it != aircraft_list_.end(); ++it)
        if (*it == aircraft) {
            padlock_it_ = it;
            return;
        }
}

// A negative n means the first aircraft. On an empty list that is end(), which the users of
// padlock_it_ read as no padlock.
void VskFlightModule::selectPadlockAircraft(int n) {
    if (n >= static_cast<int>(aircraft_list_.size())) return;
    padlock_it_ = n < 0 ? aircraft_list_.begin() : std::next(aircraft_list_.begin(), n);
}

void VskFlightModule::cycleVisibleAircraft() {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "cycleVisibleAircraft()");
    if (aircraft_list_.empty()) return;
    // end() is tested before the increment, since stepping past it is undefined; the last aircraft
    // wraps to the first.
    auto const next = [this](VskAircraftList::iterator it) {
        if (it == aircraft_list_.end()) return aircraft_list_.begin();
        return ++it == aircraft_list_.end() ? aircraft_list_.begin() : it;
    };
    curr_aircraft_it_ = next(curr_aircraft_it_);
    // One stale peer is passed over, not a run of them.
    if (isStale(*curr_aircraft_it_)) curr_aircraft_it_ = next(curr_aircraft_it_);
    setCurrentAircraft(*curr_aircraft_it_);
}

void VskFlightModule::cyclePadlockAircraft() {
    if (aircraft_list_.empty()) return;
    // With no padlock yet the first aircraft is taken as it is, without the stale test of the
    // other branch.
    if (padlock_it_ == aircraft_list_.end()) {
        padlock_it_ = aircraft_list_.begin();
    } else {
        auto const next = [this](VskAircraftList::iterator it) {
            return ++it == aircraft_list_.end() ? aircraft_list_.begin() : it;
        };
        padlock_it_ = next(padlock_it_);
        if (isStale(*padlock_it_)) padlock_it_ = next(padlock_it_);
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Current aircraft = %s", (*padlock_it_)->type_.c_str());
}

// A null ref stands for the viewed aircraft. Returns null when there is no reference or no other
// fresh aircraft, so callers must test the result.
VskAircraft* VskFlightModule::findNearestAircraft(VskAircraft const* ref) const {
    if (!ref) ref = curr_aircraft_;
    if (!ref) return nullptr;
    VskAircraft* nearest = nullptr;
    // Larger than any distance between two aircraft near the Earth, so the first valid candidate
    // wins. A distance that is not a number fails the comparison and is skipped.
    double best = 999999999.0;
    for (VskAircraft* a : aircraft_list_) {
        if (a == ref || isStale(a)) continue;
        double const d = (a->pos_ecef_ - ref->pos_ecef_).length();
        if (d < best) {
            best = d;
            nearest = a;
        }
    }
    if (nearest) Kbx::log.logPrintf(Kbx::LOG_DEBUG, "nearest aircraft: %s", nearest->registration_.c_str());
    return nearest;
}

// With nobody else to look at, the earlier padlock stays.
void VskFlightModule::padlockNearest() {
    if (!curr_aircraft_) return;
    if (VskAircraft* a = findNearestAircraft(nullptr)) setPadlockAircraft(a);
}

// ---- the automatic camera ----

void VskFlightModule::updateAutoCam(double dt) {
    // One step is taken per period, chosen by the camera in use: cockpit to fly-by, fly-by to spot
    // on another aircraft, spot to map and cockpit. A map still on the screen is left first, which
    // uses up a step of its own.
    if (!curr_aircraft_) return;
    auto_cam_elapsed_ += dt;
    if (!(auto_cam_elapsed_ > auto_cam_period_)) return;
    if (app_ && app_->map_screen_ && VskApplication::curr_screen_ == app_->map_screen_) {
        app_->enterFlightMode();
    } else if (curr_cam_ == &cockpit_cam_) {
        Kbx::log.logPuts(Kbx::LOG_INFO, "Automatic camera: fly-by");
        setFlybyView();
    } else if (curr_cam_ == &flyby_cam_) {
        Kbx::log.logPuts(Kbx::LOG_INFO, "Automatic camera: spot");
        setSpotView();
        // Tracked gliders with nothing to show yet are passed over; the
        // bound ends a round that never comes back to where it began.
        VskAircraft const* const first = curr_aircraft_;
        cycleVisibleAircraft();
        // Example with A viewed and A, B and C all without data: the step above reaches B, the
        // loop goes on to C and then to A, where it stops because A is the first again.
        for (std::size_t n = aircraft_list_.size(); n > 0; --n) {
            auto const* tracked = dynamic_cast<VskTrackingAircraft const*>(curr_aircraft_);
            if (!tracked || !tracked->no_data_ || curr_aircraft_ == first) break;
            cycleVisibleAircraft();
        }
        // Cleared before the search, so that a padlock from an earlier round does not outlive its
        // neighbour.
        spot_cam_.padlock_ = false;
        if (VskAircraft* n = findNearestAircraft(nullptr)) {
            double const d = (n->pos_ecef_ - curr_aircraft_->pos_ecef_).length();
            // Both limits must hold: a neighbour 400 m away but 350 m higher is not padlocked.
            if (d < auto_padlock_distance && std::fabs(n->alt_ - curr_aircraft_->alt_) < auto_padlock_height) {
                setPadlockAircraft(n);
                spot_cam_.padlock_ = true;
            }
        }
    } else if (curr_cam_ == &spot_cam_) {
        Kbx::log.logPuts(Kbx::LOG_INFO, "Automatic camera: map and cockpit");
        if (app_) app_->enterMapMode(auto_cam_period_);
        setInsideView();
    }
    // Reset even when no branch matched, so another camera is left alone for a further full
    // period. The time beyond the period is not carried over.
    auto_cam_elapsed_ = 0.0;
}

// ---- fly-by ----

void VskFlightModule::placeFlybyCamera(VskAircraft const& a) {
    // Works out a new spot from the aircraft's present motion and the terrain, and moves the
    // camera there. curr_cam_ is left alone, so that setFlybyView can call this before the switch
    // and steerView during the fly-by.
    Vsk::FlybyStart start;
    start.lat = a.lat_, start.lon = a.lon_, start.alt = a.alt_;
    start.heading = a.heading_deg_;
    start.yaw_rate = a.omega_.z;
    start.v_down = a.v_ned_.z;
    start.airspeed = a.tas_;
    Vsk::GeoPosition const p = Vsk::placeFlyby(start, VskApplication::opts_.flyby_drop_distance,
                                               terrain_group_.get(), flyby_rng_);
    flyby_cam_.lat_ = p.lat, flyby_cam_.lon_ = p.lon, flyby_cam_.alt_ = p.alt;
    // The camera jumps here, and steerView's call has no other place that raises this flag.
    view_changed_ = true;
}

// The camera is placed before it becomes the current one, so the view does not start from the spot
// of an earlier fly-by. Without a viewed aircraft nothing changes.
void VskFlightModule::setFlybyView() {
    if (!curr_aircraft_) return;
    leaveOverview();
    placeFlybyCamera(*curr_aircraft_);
    curr_cam_ = &flyby_cam_;
    setLensFlareVisible(true);
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: fly-by");
}

// ---- the view's steering ----

void VskFlightModule::steerView(VskAircraft& a) {
    // The fly-by branch returns early: padlock, head look and terrain clearance below do not apply
    // to it.
    if (curr_cam_ == &flyby_cam_) {
        // The camera waits where it was put; once the aircraft is past and
        // far enough it is put ahead again, seen from there at once.
        auto const look = [&](double& c, double& r, double& dh) {
            double s = 0.0;
            TzxTools::courseAndDistance(flyby_cam_.lat_ * Amx::deg_to_rad, flyby_cam_.lon_ * Amx::deg_to_rad,
                                        a.lat_ * Amx::deg_to_rad, a.lon_ * Amx::deg_to_rad, c, s);
            dh = a.alt_ - flyby_cam_.alt_;
            // Slant range, so height counts towards the switch distance too: 300 along the ground
            // and 400 up give 500.
            r = std::sqrt(s * s + dh * dh);
        };
        double c = 0.0, r = 0.0, dh = 0.0;
        look(c, r, dh);
        // Written as a negation so that a range that is not a number also puts the camera in a new
        // place. The second look is needed because c, r and dh still describe the old one.
        if (!(r <= VskApplication::opts_.flyby_switch_distance)) {
            placeFlybyCamera(a);
            look(c, r, dh);
        }
        flyby_cam_.setPanning(Amx::courseToHeading(c), std::atan2(dh, r) * Amx::rad_to_deg);
        // A range that is still not finite must not reach the distance matrix.
        flyby_cam_.distance_ = std::isfinite(r) ? r : 0.0;
        flyby_cam_.updateDistMatrix();
        return;
    }
    int const mode = curr_cam_->mode_;
    // A camera set to padlock while padlock_it_ is end() falls through to the head look below.
    if (curr_cam_->padlock_ && padlock_it_ != aircraft_list_.end()) {
        // Alone in the sky there is nothing to look at; the chase and the
        // overview keep their own aim.
        bool const steer = aircraft_list_.size() >= 2 && mode != VskCamera::CAM_CHASE && mode != VskCamera::CAM_OVERVIEW;
        // An aircraft has no bearing to itself, so the padlock steps on. This must come before the
        // reference t is taken, because it changes padlock_it_.
        if (steer && *padlock_it_ == &a) cyclePadlockAircraft();
        VskAircraft const& t = **padlock_it_;
        double hor = 0.0, vert = 0.0;
        if (steer && mode == VskCamera::CAM_SPOT) {
            // Only the horizontal angle follows the target; the vertical one stays as set, until
            // the terrain check at the end. When bearingTo fails the old aim is kept.
            if (Vsk::bearingTo(positionOf(a), positionOf(t), hor, vert)) spot_cam_.setPanning(hor, spot_cam_.pan_vert_);
        } else if (steer && (mode == VskCamera::CAM_INSIDE || mode == VskCamera::CAM_FIXED)) {
            // Seen from on board, the direction must be turned into the body's axes, or bank and
            // pitch would shift the target out of view. The fixed camera takes only the horizontal
            // angle and keeps its own vertical one.
            if (Vsk::padlockBodyPan(a.earth_to_local_, a.local_to_body_, a.pos_ecef_, t.pos_ecef_, hor, vert))
                curr_cam_->setPanning(hor, mode == VskCamera::CAM_FIXED ? curr_cam_->pan_vert_ : vert);
        }
    } else if (mode == VskCamera::CAM_INSIDE && auto_pan_) {
        // The look keys hold their snap; the joystick's last one frame.
        Vsk::Snaps snaps{snap_left_, snap_right_, snap_up_, snap_down_, look_key_held_ || snap_hold_};
        Vsk::HeadLook head;
        head.hor = look_yaw_, head.vert = look_pitch_;
        // The head turns in real time whatever the simulation's speed: a frame_time_ of 0.08 s at
        // time scale 4 gives 0.02 s. A scale of 0 gives 0 instead of a division by zero.
        double const real_dt = Vsk::time_scale > 0.0 ? frame_time_ / Vsk::time_scale : 0.0;
        Vsk::stepHeadLook(head, snaps, real_dt);
        // stepHeadLook worked on local copies, so the look angles and the snap flags go back to
        // the members for the next frame.
        look_yaw_ = head.hor, look_pitch_ = head.vert;
        snap_left_ = snaps.left, snap_right_ = snaps.right, snap_up_ = snaps.up, snap_down_ = snaps.down;
        double hor = 0.0, vert = 0.0;
        Vsk::headMotion(a.roll_, a.pitch_, a.omega_.y, a.omega_.z, hor, vert);
        // While the pointer steers the look, the steps above still run but their result is not
        // applied, which leaves the pointer's aim alone.
        if (!pointer_look_) curr_cam_->setPanning(hor + look_yaw_, vert + look_pitch_);
    }
    // Runs after the padlock has set the horizontal angle, since the terrain to clear depends on
    // where the camera ends up.
    if (mode == VskCamera::CAM_SPOT && terrain_group_) {
        double const vert = Vsk::spotClearedPan(a.lat_, a.lon_, a.alt_, spot_cam_.pan_hor_, spot_cam_.pan_vert_,
                                                spot_cam_.distance_, *terrain_group_, spot_cam_.search_triangle_);
        if (vert != spot_cam_.pan_vert_) spot_cam_.setPanning(spot_cam_.pan_hor_, vert);
    }
}

// True means that the padlock owns the camera's aim, even in a frame where no bearing could be
// found and the old aim stays.
bool VskFlightModule::steerFreeCamera() {
    VskFreeFlightCam& cam = free_flight_cam_;
    if (!cam.padlock_ || padlock_it_ == aircraft_list_.end()) return false;
    VskAircraft const& t = **padlock_it_;
    double hor = 0.0, vert = 0.0;
    if (Vsk::bearingTo({cam.lat_, cam.lon_, cam.alt_}, positionOf(t), hor, vert)) cam.setPanning(hor, vert);
    return true;
}

// ---- autopilot holds ----

namespace {

// Null for no aircraft, no autopilot or one of another type. The setters below then do nothing and
// the getters report off.
VskAutoPilot* autopilotOf(VskAircraft const* a) { return a ? dynamic_cast<VskAutoPilot*>(a->autopilot_) : nullptr; }

}  // namespace

void VskFlightModule::confirm(char const* text) const {
    // Notices of level 0 or below are dropped from the list as well as the HUD before the new one
    // joins both, so quick key presses do not pile up texts.
    std::erase_if(notices_, [](Notice const& n) { return n.level <= 0; });
    hud_.clearMessages(0);
    notices_.push_back({text, 1.0, 0});
    hud_.addMessage(text, 1.0, 0);
}

void VskFlightModule::setAutoSpeed(bool on, bool announce) {
    VskAutoPilot* ap = autopilotOf(player_aircraft_);
    if (!ap) return;
    if (on) {
        // The hold starts at the speed flown now. Target, filter and filtered target all get this
        // same value, so the switch brings no jump from an older target.
        double const eas = player_aircraft_->eas_;
        ap->speed_target_ = eas;
        ap->speed_filter_.reset(eas);
        ap->speed_target_filtered_ = eas;
        ap->speed_pitch_on_ = ap->pitch_on_ = true;
        ap->speed_pitch_reset_ = ap->pitch_reset_ = true;
    } else {
        ap->speed_pitch_on_ = ap->pitch_on_ = false;
    }
    // Cleared either way, so a plain speed hold ends the command mode.
    ap->speed_command_on_ = false;
    if (announce && show_messages_) confirm(on ? "Auto Speed ON" : "Auto Speed OFF");
}

void VskFlightModule::setAutoSpeedCmd(bool on, bool announce) {
    VskAutoPilot* ap = autopilotOf(player_aircraft_);
    if (!ap) return;
    // Must come before the flag is set, because setAutoSpeed clears it. It is silent so that one
    // press gives one notice. Switching off ends the speed hold too, hence the text below.
    setAutoSpeed(on, false);
    ap->speed_command_on_ = on;
    if (announce && show_messages_) confirm(on ? "Auto Speed Command ON" : "Auto Speed OFF");
}

void VskFlightModule::setAutoBank(bool on, bool announce) {
    VskAutoPilot* ap = autopilotOf(player_aircraft_);
    if (!ap) return;
    if (on) {
        ap->roll_on_ = ap->roll_reset_ = true;
        // Holds the bank of this moment, so a glider at 30 degrees of bank stays there instead of
        // levelling its wings.
        ap->roll_target_ = player_aircraft_->roll_;
        ap->rudder_on_ = true;
        ap->ground_heading_set_ = false;
        ap->heading_bank_on_ = false;
    } else {
        releaseHeadingAction();
    }
    if (announce && show_messages_) confirm(on ? "Auto Roll ON" : "Auto Roll OFF");
}

bool VskFlightModule::getAutoSpeed() const {
    VskAutoPilot const* ap = autopilotOf(player_aircraft_);
    return ap && ap->speed_pitch_on_;
}

bool VskFlightModule::getAutoSpeedCmd() const {
    VskAutoPilot const* ap = autopilotOf(player_aircraft_);
    return ap && ap->speed_command_on_;
}

bool VskFlightModule::getAutoBank() const {
    VskAutoPilot const* ap = autopilotOf(player_aircraft_);
    return ap && ap->roll_on_;
}

// ---- keys ----

bool VskFlightModule::viewKeyPress(int key) {
    // Returns true when the key is used up here and false when the caller may still act on it. The
    // tests run in order, so for a key bound twice the earlier function wins.
    VskKeyboard const* keys = app_ ? &app_->keyboard_ : nullptr;
    if (!keys) return false;
    using F = VskKeyboard::Function;
    auto const bound = [&](F f) { return keys->binding(f) == key; };
    if (bound(F::quit)) return false;
    if (bound(F::pause) && multiplayer_) {
        // No pause in a shared sky: the key flies the glider on its holds.
        bool const was = getAutoSpeed();
        setAutoSpeed(!was, false);
        setAutoBank(!was, false);
        confirm(was ? "Auto Pilot OFF" : "Auto Pilot ON");
        return true;
    }
    if (bound(F::space)) {
        // Lets go of a held look, but returns false so that the key can still do its other work.
        look_key_held_ = snap_hold_ = false;
        return false;
    }
    if (bound(F::auto_speed)) {
        setAutoSpeed(!getAutoSpeed(), true);
    } else if (bound(F::auto_speed_cmd)) {
        setAutoSpeedCmd(!getAutoSpeedCmd(), true);
    } else if (bound(F::auto_roll)) {
        setAutoBank(!getAutoBank(), true);
    } else if (bound(F::flyby_view)) {
        setFlybyView();
    } else if (bound(F::toggle_padlock_view)) {
        curr_cam_->padlock_ = !curr_cam_->padlock_;
        // Switching on picks the nearest aircraft anew; switching off leaves padlock_it_ where it
        // was.
        if (curr_cam_->padlock_) padlockNearest();
    } else if (bound(F::cycle_aircraft_view)) {
        cycleVisibleAircraft();
    } else if (bound(F::cycle_padlock_view)) {
        curr_cam_->padlock_ = true;
        cyclePadlockAircraft();
    } else if (auto_pan_ && curr_cam_ == &cockpit_cam_ &&
               (bound(F::pan_up) || bound(F::pan_left) || bound(F::pan_right) || bound(F::pan_down))) {
        // Held until the key's release.
        snap_up_ = snap_up_ || bound(F::pan_up);
        snap_left_ = snap_left_ || bound(F::pan_left);
        snap_right_ = snap_right_ || bound(F::pan_right);
        snap_down_ = snap_down_ || bound(F::pan_down);
        look_key_held_ = true;
    } else if (bound(F::screen_saver)) {
        auto_cam_ = !auto_cam_;
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Automatic camera %s", auto_cam_ ? "on" : "off");
        confirm(auto_cam_ ? "Auto Camera: ON" : "Auto Camera: OFF");
        // Called for on and off alike. When switched on from here, the next automatic step is
        // therefore the one from spot to map and cockpit.
        setSpotView();
    } else if (bound(F::auto_pan)) {
        auto_pan_ = !auto_pan_;
        confirm(auto_pan_ ? "Auto Pan: ON" : "Auto Pan: OFF");
    } else {
        return false;
    }
    return true;
}
