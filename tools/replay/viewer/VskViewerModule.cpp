/*
 * Drives the replay viewer frame by frame. idleEvent() passes the clock's interval, or zero while
 * paused or quitting, to frame(), which steps aircraft, camera, sounds and sky under the terrain
 * mutex and draws once that lock is released. The viewed replay sets Vsk::sim_time early in the
 * frame, and the time-of-day check further down reads it. The playback controls are placed on a
 * resize and again in each running frame, until the user moves them.
 */
#include "VskViewerModule.h"

#include <cmath>
#include <mutex>
#include <thread>

#include "Amx.h"
#include "KbxLogger.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskScriptAircraft.h"
#include "VskSimClock.h"

VskViewerModule::VskViewerModule(VskApplication* app) : VskFlightModule(app) {}

VskViewerModule::~VskViewerModule() = default;

bool VskViewerModule::initialize() {
    if (!VskFlightModule::initialize()) return false;
    playback_controls_ = new VskPlaybackControls(this, 100, 150, 400, 70, nullptr);
    playback_controls_->show();
    if (app_) playback_controls_->close_key_ = app_->keyboard_.binding(VskKeyboard::Function::playback_controls);
    windows_.add(playback_controls_.get());
    return true;
}

void VskViewerModule::resizeEvent(int width, int height) {
    VskFlightModule::resizeEvent(width, height);
    if (playback_controls_ && !playback_controls_->moved_) {
        playback_controls_->x_ = static_cast<float>(width) * 0.5f;
        playback_controls_->y_ = 90.0f;
    }
}

void VskViewerModule::setTimeScale(double scale) const {
    // The scale is a global, which is how a const method can change it; the message shows the
    // clamped value, not the one asked for.
    Vsk::time_scale = std::clamp(scale, Vsk::viewer_time_scale.min, Vsk::viewer_time_scale.max);
    char text[64];
    std::snprintf(text, sizeof text, "Time speedup: x%.1f", Vsk::time_scale);
    confirm(text);
}

void VskViewerModule::placePlaybackControls() {
    if (!playback_controls_ || playback_controls_->moved_) return;
    playback_controls_->x_ = static_cast<float>(width_) * 0.5f;
    playback_controls_->y_ = curr_cam_ == &overview_cam_ ? 50.0f : 90.0f;
}

void VskViewerModule::idleEvent() {
    bool const running = !paused_ && !quit_pending_;
    // A paused frame passes 0.0, which frame() lets through because it skips zero time only while
    // running.
    frame(running ? clock_.interval() : 0.0);
}

void VskViewerModule::redraw() {
    if (app_) app_->redrawEvent();
}

void VskViewerModule::frame(double dt) {
    bool const running = !paused_ && !quit_pending_;
    // A frame in which no time passed (the clock's resolution) would step
    // nothing; held, the frame still takes lines and draws.
    if (running && dt == 0.0) return;
    // The drawing ends the timed frame, as in the flight.
    frame_timing_.frameStart();
    {
        std::lock_guard<KbxMutex> lock(VskApplication::terrain_mutex_);
        if (terrain_group_)
            for (auto const& t : terrain_group_->terrains_) t->processFinishedData();
        if (running) {
            if (dt < 1e-6) Kbx::log.logPrintf(Kbx::LOG_DEBUG, "dt = %lf", dt);
            frame_time_ = movie_recording_ ? fixedRateFrameTime(dt) : dt;
            if (++fps_frames_ >= 10) {
                int const ms = fps_timer_.restart();
                // Averaged over ten frames: 200 ms for ten gives 50. An elapsed time of 0 ms gives
                // 0 instead of a division by zero.
                fps_ = ms > 0 ? 10.0 / (ms / 1000.0) : 0.0;
                fps_frames_ = 0;
            }
            VskAircraft* const viewed = curr_aircraft_;
            if (viewed && viewed->active_) {
                // The scene's time of day is the viewed replay's.
                if (auto* replay = dynamic_cast<VskScriptAircraft*>(viewed)) {
                    // Wrapped into one day: offset 2 h and replay time 82800 s make 90000 s, so
                    // 3600000 ms or 01:00. fmod keeps the sign, so -1 h needs a day added to
                    // become 23:00. A non-finite result leaves the old time, as it cannot be cast
                    // to an integer.
                    double const ms = std::fmod((replay->utc_offset_ * 3600.0 + replay->curr_time_) * 1000.0, 86400000.0);
                    if (std::isfinite(ms)) Vsk::sim_time = static_cast<std::uint32_t>(ms < 0.0 ? ms + 86400000.0 : ms);
                }
                if (atmosphere_) {
                    // Thermals are set up once, around the first active viewed aircraft; viewing
                    // another one later only changes what update() is given.
                    if (!thermals_started_) {
                        atmosphere_->initThermals(viewed->lat_, viewed->lon_);
                        thermals_started_ = true;
                    } else {
                        atmosphere_->update(frame_time_, *viewed);
                    }
                }
            }
            for (VskAircraft* a : aircraft_list_) {
                a->timeStep(frame_time_, *this);
                // Inside the loop and after timeStep(), so the chase camera gets this frame's
                // position and attitude, not the last one's.
                if (a == curr_aircraft_ && curr_cam_ == &chase_cam_)
                    chase_cam_.updatePos(frame_time_, a->lat_, a->lon_, a->alt_, a->roll_ * Amx::rad_to_deg,
                                         a->pitch_ * Amx::rad_to_deg, a->heading_ * Amx::rad_to_deg);
                a->updateSounds(*this);
            }
            base_alt_timer_ -= frame_time_;
            if (base_alt_timer_ <= 0.0) {
                for (VskAircraft* a : aircraft_list_) {
                    auto* replay = dynamic_cast<VskScriptAircraft*>(a);
                    // A base altitude of exactly 0.0 counts as not found yet, so such replays are
                    // tried again every 5 simulated seconds.
                    if (replay && replay->base_alt_ == 0.0) replay->findBaseAltitude(terrain());
                }
                base_alt_timer_ = 5.0;
            }
            placePlaybackControls();
            if (playback_controls_) playback_controls_->update(frame_time_);
            // Notices age in real time: at x4, a step of 0.2 simulated seconds ages them by 0.05.
            ageNotices(frame_time_ / Vsk::time_scale);
            updateSound(true);
            // The replay jumps: the sky follows when the time of day moved
            // by more than a minute either way.
            double const now = Vsk::sim_time / 1000.0;
            // Passing midnight also triggers this: from 86390 to 5 the difference is 86385.
            if (std::fabs(now - time_of_day_at_) > 60.0) {
                updateTimeOfDay();
                time_of_day_at_ = now;
            }
            if (auto_cam_) updateAutoCam(frame_time_);
        } else {
            frame_time_ = 0.0;
            updateSound(false);
        }
        runRemoteControl();
        if (terrain_group_)
            for (auto const& t : terrain_group_->terrains_) t->cacheCleanup();
    }
    redraw();
}
