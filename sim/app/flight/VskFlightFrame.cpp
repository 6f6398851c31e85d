// One frame of a flight: the update (clock, physics, start gate, time of
// day, terrain streaming), the view step and the drawing; and the keys.

#include <GL/gl.h>
#include <cmath>
#include <mutex>

#include "Amx.h"
#include "KbxLogger.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxKeyCodes.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrain.h"
#include "tiles/TzxTile.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskAtmosphereNode.h"
#include "VskCloudGroup.h"
#include "flight/VskFlightModule.h"
#include "VskKeyboard.h"
#include "VskPreRenderVisitor.h"
#include "setup/VskSimBuilder.h"
#include "VskSimClock.h"
#include "VskAircraftConfig.h"

namespace {

// Double-precision rotations and translations, as the view step composes
// them before they are stored in single precision.
using M = AmxTransform3d;

M translation(double x, double y, double z) {
    M t;
    t.setTranslate(x, y, z);
    return t;
}

AmxTransform3f toFloat(M const& m) { return AmxTransform3f(m); }

// Earth-centred axes to the local north-east-down frame at the point.
M earthToLocal(double lat, double lon) {
    double const p = lat * Amx::deg_to_rad, l = lon * Amx::deg_to_rad;
    double const rows[3][3] = {{-std::sin(p) * std::cos(l), -std::sin(p) * std::sin(l), std::cos(p)},
                               {-std::sin(l), std::cos(l), 0.0},
                               {-std::cos(p) * std::cos(l), -std::cos(p) * std::sin(l), -std::sin(p)}};
    M m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = rows[r][c];
    return m;
}

}  // namespace

// ---- the frame update ----

void VskFlightModule::idleEvent() {
    frame_timing_.frameStart();
    {
        std::lock_guard<KbxMutex> lock(VskApplication::terrain_mutex_);
        if (terrain_group_)
            for (auto const& t : terrain_group_->terrains_) t->processFinishedData();
        runRemoteControl();
        if (multiplayer_) updateMultiplayer();

        if (!paused_ && !quit_pending_) {
            double const elapsed = clock_.interval();
            frame_time_ = movie_recording_ ? fixedRateFrameTime(elapsed) : Vsk::frameTime(elapsed, Vsk::time_scale);
            // The time of day keeps step with the flight, not the wall.
            clock_.time_of_day_ -= elapsed - frame_time_;
            clock_.advanceSimTime(frame_time_);
            if (++fps_frames_ >= 10) {
                int const ms = fps_timer_.restart();
                fps_ = ms > 0 ? 10.0 / (ms / 1000.0) : 0.0;
                fps_frames_ = 0;
            }
            if (joystick_.enabled_) resolveJoystick();
            if (atmosphere_ && player_aircraft_) atmosphere_->update(frame_time_, *player_aircraft_);
            Vsk::PhysicsSteps const steps = Vsk::splitPhysics(physics_remainder_, frame_time_, physics_step_);
            physics_remainder_ = steps.remainder;
            if (race_start_ && !gate_open_) checkStartGate();
            search_budget_.renew(steps.count);
            runPhysicsAndLaunches(steps.count);
            ageNotices(frame_time_ / Vsk::time_scale);
            outputs_.frame(frame_time_ / Vsk::time_scale, clock_.time_of_day_, player_aircraft_, atmosphere(),
                           VskApplication::opts_);
            updateSound(true);
            if (auto_cam_) updateAutoCam(frame_time_);
            time_of_day_countdown_ -= frame_time_;
            if (time_of_day_countdown_ <= 0.0) {
                updateTimeOfDay();
                time_of_day_countdown_ = 60.0;
            }
        } else {
            frame_time_ = 0.0;
            updateSound(false);
        }
        updateVoice();
        if (terrain_group_)
            for (auto const& t : terrain_group_->terrains_) t->cacheCleanup();
    }
    if (app_) app_->redrawEvent();
}

void VskFlightModule::runPhysics(int steps) {
    for (VskAircraft* a : aircraft_list_) {
        bool const chase = a == curr_aircraft_ && curr_cam_ == &chase_cam_;
        for (int i = 0; i < steps; ++i) {
            a->timeStep(physics_step_, *this);
            if (chase)
                chase_cam_.updatePos(physics_step_, a->lat_, a->lon_, a->alt_, a->roll_ * Amx::rad_to_deg,
                                     a->pitch_ * Amx::rad_to_deg, a->heading_ * Amx::rad_to_deg);
        }
        a->updateSounds(*this);
    }
}

void VskFlightModule::checkStartGate() {
    Vsk::StartGate gate{gate_open_, gate_warned_3min_, gate_warned_60s_, gate_countdown_second_};
    Vsk::GateNotice const notice = Vsk::checkStartGate(gate, Vsk::sim_time, gate_open_time_, race_grand_prix_);
    if (gate.open && !gate_open_) Kbx::log.logPuts(Kbx::LOG_DEBUG, "Flightmodule: Start gate was opened. ");
    gate_open_ = gate.open;
    gate_warned_3min_ = gate.warned_3min;
    gate_warned_60s_ = gate.warned_60s;
    gate_countdown_second_ = gate.last_second;
    if (!notice.text.empty()) {
        shortMessage(notice.text, notice.seconds);
    }
}

// ---- the view step ----

void VskFlightModule::updateView() {
    if (updateDetachedCamera()) {
        // Free flight: the camera's own attitude; overview: panned about
        // its centre. The viewed aircraft is seen from outside.
        bool const free = curr_cam_ == &free_flight_cam_;
        VskCamera const& c = *curr_cam_;
        TzxTerrain::curr_origin_ = TzxTools::geoToXYZ(c.lat_, c.lon_, c.alt_);
        if (VskAircraft* a = curr_aircraft_) {
            if (auto* ext = dynamic_cast<VskAircraftVisual*>(a->ext_visual_)) ext->root_->hidden_ = false;
            if (auto* cockpit = dynamic_cast<VskAircraftVisual*>(a->int_visual_)) cockpit->root_->hidden_ = true;
        }
        // A padlocked free camera looks at its target instead of ahead.
        bool const own = free && !steerFreeCamera();
        setViewMatrices(free ? free_flight_cam_.earth_to_local_ : overview_cam_.earth_to_local_,
                        own ? free_flight_cam_.local_to_body_ : c.dist_matrix_ * c.pan_matrix_);
        return;
    }
    VskAircraft* a = curr_aircraft_;
    if (!a) return;
    int const mode = curr_cam_->mode_;
    // The viewpoint: the chase camera's lagged eye, else the aircraft.
    bool const chase = curr_cam_ == &chase_cam_;
    if (chase) chase_cam_.update(frame_time_, *a);
    double const lat = chase ? chase_cam_.lat_ : a->lat_, lon = chase ? chase_cam_.lon_ : a->lon_;
    double const alt = chase ? chase_cam_.alt_ : a->alt_;
    TzxTerrain::curr_origin_ = TzxTools::geoToXYZ(lat, lon, alt);
    steerView(*a);
    M const E = chase ? chase_cam_.earth_to_local_ : earthToLocal(lat, lon);
    M const& L = chase ? chase_cam_.local_to_body_ : a->local_to_body_;
    M const& P = curr_cam_->pan_matrix_;
    M const& D = curr_cam_->dist_matrix_;

    auto* ext = dynamic_cast<VskAircraftVisual*>(a->ext_visual_);
    auto* cockpit = dynamic_cast<VskAircraftVisual*>(a->int_visual_);
    bool const inside = mode == VskCamera::CAM_INSIDE;
    if (ext) ext->root_->hidden_ = inside;
    if (cockpit) cockpit->root_->hidden_ = !(inside && show_cockpit_);

    M V;
    if (inside) {
        AmxPoint3d e = a->config_ ? a->config_->eye_pos_ : AmxPoint3d(0, 0, 0);
        // The head sinks under load: a centimetre per g along the load.
        if (VskApplication::opts_.g_effects) e -= a->calcGForce() * 0.01;
        M const K = D * P * translation(-e.x, -e.y, -e.z);
        V = K * L;
        if (cockpit && show_cockpit_) {
            cockpit->root_->setTransMatrix(toFloat(K));
            cockpit->root_->invalidateBSphere();
        }
    } else if (mode == VskCamera::CAM_FIXED) {
        V = D * P * L;
    } else if (chase) {
        V = D * L;
    } else {
        V = D * P;  // spot, fly-by: panned about the local frame
    }
    setViewMatrices(E, V);
}

void VskFlightModule::setViewMatrices(AmxTransform3d const& E, AmxTransform3d const& V) {
    // The camera's viewing axis in the local frame: V's inverse rotation
    // (its transpose) applied to +x.
    view_dir_ = AmxVector3d(V(0, 0), V(0, 1), V(0, 2));
    surface_xform_->setTransMatrix(toFloat(V));
    surface_xform_->invalidateBSphere();
    geocentric_xform_->setTransMatrix(toFloat(E));
    geocentric_xform_->invalidateBSphere();
    if (cloud_group_) {
        AmxPoint3d const& o = cloud_group_->origin_;
        AmxPoint3d const& c = TzxTerrain::curr_origin_;
        cloud_xform_->setTransMatrix(toFloat(translation(o.x - c.x, o.y - c.y, o.z - c.z)));
        cloud_xform_->invalidateBSphere();
    }
}

// Exterior models follow their aircraft.
void VskFlightModule::placeAircraftModels() {
    for (VskAircraft* a : aircraft_list_) {
        auto* geo = dynamic_cast<VskGeoPlacement*>(a->geo_node_);
        if (!geo || !a->ext_visual_) continue;
        // Paused, the model still shows its controls and markings, its
        // animations standing still.
        if (!quit_pending_) a->updateGfx(paused_ ? 0.0 : frame_time_, *this);
        // Registrations and competition numbers, one text a frame.
        if (auto* ext = dynamic_cast<VskAircraftVisual*>(a->ext_visual_)) ext->drawPendingText();
        geo->node_->setPosition(a->lat_, a->lon_, a->alt_);
        geo->node_->setAttitude(a->heading_ * Amx::rad_to_deg, a->pitch_ * Amx::rad_to_deg,
                                a->roll_ * Amx::rad_to_deg);
        geo->node_->invalidateBSphere();
    }
}

void VskFlightModule::setupProjection() {
    VskOptions const& o = VskApplication::opts_;
    // The height the far plane is measured from: the eye's where it has
    // left the aircraft.
    bool const overview = curr_cam_ == &overview_cam_;
    double h = curr_aircraft_ ? curr_aircraft_->alt_ : 0.0;
    if (overview) h = overview_cam_.alt_ + overview_cam_.eye_height_;
    if (curr_cam_ == &free_flight_cam_) h = free_flight_cam_.alt_;
    double const visibility = atmosphere_ ? atmosphere_->visibility_ : 1e9;
    far_plane_ = Vsk::farPlane(h, visibility, overview);
    double n = 1.0;
    if (curr_cam_->mode_ != VskCamera::CAM_INSIDE && curr_aircraft_) {
        auto* ext = dynamic_cast<VskAircraftVisual*>(curr_aircraft_->ext_visual_);
        if (ext) {
            if (ext->root_->bsphere_dirty_) ext->root_->recalcBSphere();
            n = Vsk::nearPlane(true, curr_cam_->distance_, ext->root_->bs_radius_);
        }
    }
    double const fov = curr_cam_->mode_ == VskCamera::CAM_INSIDE ? curr_cam_->fov_ : o.fov_angle;
    camera_->viewport_ = {0, 0, width_, height_};
    camera_->setPerspective(fov, height_ > 0 ? double(width_) / height_ : 1.0, n, far_plane_);
}

// ---- the drawing ----

void VskFlightModule::setCockpitCamera(VskAircraftVisual& cockpit) {
    if (cockpit.root_->bsphere_dirty_) cockpit.root_->recalcBSphere();
    camera_->setNearFar(0.01, cockpit.root_->bs_radius_ + 1.0);
    cockpit_group_->hidden_ = false;
    world_group_->hidden_ = true;
    camera_->apply();
}

void VskFlightModule::redrawEvent() {
    if (!scene_) return;
    std::lock_guard<KbxMutex> lock(VskApplication::terrain_mutex_);
    passMark(VskFramePasses::UPDATE);
    if (terrain_group_)
        for (auto const& t : terrain_group_->terrains_) t->invalidateBSphere();

    updateView();
    placeAircraftModels();
    drawLaunches();
    if (atmosphere_node_ && player_aircraft_) atmosphere_node_->setAircraft(player_aircraft_->lat_, player_aircraft_->lon_);
    if (VskApplication::opts_.use_fog) {
        // The sky's colour at the horizon in the viewing direction.
        double a = std::atan2(view_dir_.y, view_dir_.x) * Amx::rad_to_deg;
        if (a < 0) a += 360.0;
        int const S = sky_.getSkyWidth(), R = sky_.getNumRings();
        if (S > 0 && sky_.getColorArray()) {
            int const k = static_cast<int>(a * S / 360.0) % S + S * R;
            if (k >= 0 && k < sky_.getNumSkyPoints()) {
                NyxColor4f const c = sky_.getColorArray()->getColor4f(k);
                GLfloat const fog[4] = {c.r, c.g, c.b, c.a};
                glFogfv(GL_FOG_COLOR, fog);
            }
        }
    }
    camera_->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(1, 0, 0), AmxVector3f(0, 0, -1));
    cockpit_group_->hidden_ = true;
    world_group_->hidden_ = false;
    setupProjection();

    if (wireframe_) {
        sky_xform_->hidden_ = true;
        glPushAttrib(GL_POLYGON_BIT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    // The pass before drawing finds what is in view for the whole frame,
    // refines the terrains and renews cloud impostors, a frame's budget of
    // them also after the view jumped: those not drawn yet come first.
    scene_->beginFrame();
    camera_->apply();
    {
        VskPreRenderVisitor pre(camera_.get(), 10);
        pre.impostor_texels_ = VskPreRenderVisitor::frame_texels;
        pre.update_shadows_ = VskApplication::opts_.terrain_shadows;
        view_changed_ = false;
        scene_->root_->accept(pre);
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The gauges take their places before the cockpit's outline is marked.
    updateInstruments();
    auto* cockpit = curr_aircraft_ ? dynamic_cast<VskAircraftVisual*>(curr_aircraft_->int_visual_) : nullptr;
    bool const cockpit_pass = curr_cam_->mode_ == VskCamera::CAM_INSIDE && cockpit && show_cockpit_;
    // What the cockpit will hide is not filled by the world. Only while the
    // whole cockpit lies before the far plane: fragments on it fail the
    // cockpit pass's depth test and would leave the world visible there.
    if (cockpit_pass && !wireframe_) {
        setCockpitCamera(*cockpit);
        AmxPoint3f const& c = cockpit->root_->bs_center_;
        double const reach = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z) +
                             cockpit->root_->bs_radius_;
        if (reach < 0.999 * camera_->getFar()) scene_->drawOccluders(camera_.get(), scene_->root_.get());
        cockpit_group_->hidden_ = true;
        world_group_->hidden_ = false;
        setupProjection();
    }
    passMark(VskFramePasses::PRE_RENDER);
    drawWorldPass();
    // The world goes to the renderer now: a software renderer rasterises it
    // on its threads while the cockpit and the overlays are issued.
    glFlush();

    // The cockpit pass: its own depth range over the world's colours.
    if (cockpit_pass) {
        glClear(GL_DEPTH_BUFFER_BIT);
        setCockpitCamera(*cockpit);
        scene_->redraw(camera_.get(), scene_->root_.get());
    }
    passMark(VskFramePasses::COCKPIT);
    if (wireframe_) {
        glPopAttrib();
        sky_xform_->hidden_ = false;
    }
    drawInstrumentDock();
    drawHUD();
    drawWindows();
    // Over everything the pilot sees, the windows too.
    drawVisionEffect();
    drawSunGlare();
    drawLoadingFade(KbxTime::epoch());
    passMark(VskFramePasses::OVERLAYS);
    // The frame's files are read from the back buffer before the swap,
    // whose contents are undefined after it.
    if (app_) {
        app_->webOutput(frame_time_ / Vsk::time_scale);
        if (screenshot_pending_) {
            std::string path;
            if (app_->grabScreenshot(&path)) {
                Kbx::log.logPrintf(Kbx::LOG_INFO, "Screen shot saved: %s", path.c_str());
                shortMessage("Screen shot saved");
            }
        }
    }
    screenshot_pending_ = false;
    recordMovieFrame();
    passMark(VskFramePasses::OUTPUTS);
    if (app_) app_->swapBuffers();
    passMark(VskFramePasses::SWAP);
    if (VskApplication::opts_.canopy_reflection_mode != 0 && curr_cam_->mode_ == VskCamera::CAM_INSIDE)
        updateReflections();
    passMark(VskFramePasses::REFLECTIONS);

    // The drawing rate, also while paused, for the frame benchmark.
    double const now = KbxTime::epoch();
    frame_timing_.frameEnd(now, paused_, aircraft_list_.size());
    if (first_frame_) {
        if (app_) Kbx::log.logPrintf(Kbx::LOG_INFO, "First frame %.2f s after start", now - app_->start_epoch_);
        draw_rate_start_ = now;
        draw_count_ = 0;
    } else if (++draw_count_, now - draw_rate_start_ >= 5.0) {
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Drawing rate: %.1f frames/s (%s, %dx%d)",
                           draw_count_ / (now - draw_rate_start_), paused_ ? "paused" : "flying", width_, height_);
        draw_rate_start_ = now;
        draw_count_ = 0;
    }
    first_frame_ = false;
}

// ---- views ----

void VskFlightModule::setInsideView() {
    if (!curr_aircraft_) return;
    leaveOverview();
    curr_cam_ = &cockpit_cam_;
    setLensFlareVisible(false);
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: cockpit");
}

void VskFlightModule::setSpotView() {
    if (!curr_aircraft_) return;
    leaveOverview();
    // Behind the aircraft, a little above it.
    if (curr_cam_ != &spot_cam_)
        spot_cam_.setPanning(curr_aircraft_->heading_deg_, -10.0);
    curr_cam_ = &spot_cam_;
    setLensFlareVisible(true);
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: spot");
}

void VskFlightModule::setFixedView() {
    if (!curr_aircraft_) return;
    leaveOverview();
    curr_cam_ = &fixed_cam_;
    setLensFlareVisible(true);
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: fixed");
}

void VskFlightModule::setChaseView() {
    if (!curr_aircraft_) return;
    leaveOverview();
    // Entered from another view, the eye starts at the aircraft until
    // frames are recorded (the flight may be paused): an eye kept from an
    // earlier chase could be anywhere by now.
    if (curr_cam_ != &chase_cam_) chase_cam_.lat_ = VskCamera::unplaced;
    chase_cam_.reset();
    curr_cam_ = &chase_cam_;
    setLensFlareVisible(true);
    view_changed_ = true;
    Kbx::log.logPuts(Kbx::LOG_INFO, "View: chase");
}

void VskFlightModule::cycleView() {
    if (!curr_aircraft_) return;
    switch (curr_cam_->mode_) {
        case VskCamera::CAM_INSIDE: setSpotView(); break;
        case VskCamera::CAM_SPOT: setFixedView(); break;
        case VskCamera::CAM_FIXED: setFlybyView(); break;
        case VskCamera::CAM_FLYBY: setChaseView(); break;
        default: setInsideView(); break;
    }
}
