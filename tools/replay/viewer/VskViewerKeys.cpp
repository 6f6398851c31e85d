// The viewer's keys: windows first, the quit question, then its own table
// of viewing and replay keys, searched top to bottom; the first row bound
// to the key acts.

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "KbxLogger.h"
#include "NyxGroup.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "label/VskAircraftLabel.h"
#include "VskApplication.h"
#include "VskReplayTime.h"
#include "VskScriptAircraft.h"
#include "VskSimClock.h"
#include "VskViewerModule.h"
#include "hooks/VskVisualHook.h"
#include "task/VskTask.h"

namespace {

using F = VskKeyboard::Function;

// The order decides when two functions share a key: the upper row gets it first, and a lower one
// only if the upper is passed over or declines. A function missing from this list does nothing
// here, whatever key it is bound to.
constexpr F viewer_order[] = {
    F::quit, F::pause, F::space, F::hud_mode, F::forward_key, F::backward_key, F::forward_single_key,
    F::backward_single_key, F::forward_10_key, F::backward_10_key, F::inside_view, F::spot_view, F::fixed_view,
    F::flyby_view, F::free_flight_view, F::chase_view, F::overview, F::fly_to_tp, F::toggle_padlock_view,
    F::cycle_aircraft_view, F::cycle_padlock_view, F::pan_left, F::pan_right, F::pan_up, F::pan_down, F::zoom_in,
    F::zoom_out, F::extend_airbrakes, F::retract_airbrakes, F::extend_flaps, F::retract_flaps, F::gear, F::canopy,
    F::drop_water, F::map, F::speed_cmd, F::time_scale_up, F::time_scale_down, F::inc_vario_vol, F::dec_vario_vol,
    F::force_tp, F::toggle_labels, F::track_ribbon, F::select_aircraft, F::select_padlock, F::results_menu,
    F::standings_plot, F::screen_saver, F::screenshot, F::debug_console, F::playback_controls, F::draw_task,
    F::auto_pan, F::record_movie, F::help};

// The rows that work the viewed aircraft's controls.
bool controlRow(F f) {
    // keyPressEvent() passes over these rows when the viewed aircraft has no controls, and
    // viewerKey() relies on that: it uses c and viewed in them without a check. A new row that
    // uses them belongs here too.
    switch (f) {
        case F::extend_airbrakes: case F::retract_airbrakes: case F::extend_flaps: case F::retract_flaps:
        case F::gear: case F::canopy: case F::drop_water: return true;
        default: return false;
    }
}

// One constant, because the notice is taken down again by its text.
constexpr char const* viewer_quit_text = "Really quit? [Y/N]";

}  // namespace

void VskViewerModule::keyPressEvent(int x, int y, int key) {
    if (windows_.keyPressEvent(x, y, key)) return;
    // A held key repeats within a tenth of a second: it steps by the time
    // between its repeats, so it moves at the option's rate.
    double const t = clock_.time_of_day_;
    double const gap = t - key_last_time_;
    // Repeats 0.05 s apart give a = 0.05. A first press, a second key at the same clock time or a
    // clock set back falls to one frame's time, so a long pause cannot turn into one big step.
    double const a = gap > 0.0 && gap <= 0.1 ? gap : frame_time_;
    key_last_time_ = t;
    // There is no return here, so the answering key also goes on to the table: pressing quit again
    // clears the question and then asks it anew.
    if (quit_pending_) {
        if (key == 'y') {
            if (app_) app_->quit();
        } else {
            quit_pending_ = false;
            removeNotice(viewer_quit_text);
            clock_.reset();
        }
    }
    VskKeyboard const* keys = app_ ? &app_->keyboard_ : nullptr;
    if (!keys) return;
    bool const controls = curr_aircraft_ && curr_aircraft_->controls_;
    VskOptions& o = VskApplication::opts_;
    for (F f : viewer_order) {
        if (keys->binding(f) != key) continue;
        // Passed over, not taken: a lower row bound to the same key still gets its chance.
        if (controlRow(f) && !controls) continue;
        // Panning and zooming are handled here because they need the step a, which viewerKey() is
        // not given. With a = 0.05 and a speed of 40, one repeat asks the camera for a step of 2.
        if (f == F::pan_left || f == F::pan_right) {
            f == F::pan_left ? curr_cam_->panLeft(a * o.cam_horiz_speed) : curr_cam_->panRight(a * o.cam_horiz_speed);
            view_changed_ = true;
            return;
        }
        if (f == F::pan_up || f == F::pan_down) {
            f == F::pan_up ? curr_cam_->panUp(a * o.cam_vert_speed) : curr_cam_->panDown(a * o.cam_vert_speed);
            view_changed_ = true;
            return;
        }
        if (f == F::zoom_in || f == F::zoom_out) {
            f == F::zoom_in ? curr_cam_->zoomIn(a * o.cam_zoom_speed) : curr_cam_->zoomOut(a * o.cam_zoom_speed);
            curr_cam_->zoom_latched_ = false;
            return;
        }
        // False means the row declined the key, and the search goes on below it.
        if (viewerKey(*keys, key, f)) return;
    }
    std::cerr << "pressed key: " << key << "\n";
}

// Carries out one row and returns whether the key is used up. Rows outside controlRow() can run
// with no viewed aircraft, so viewed has to be tested in them.
bool VskViewerModule::viewerKey(VskKeyboard const& /*keys*/, int /*key*/, F f) {
    VskOptions& o = VskApplication::opts_;
    VskAircraft* const viewed = curr_aircraft_;
    VskAircraftControls* const c = viewed ? viewed->controls_ : nullptr;
    char text[64];
    switch (f) {
        case F::quit:
            // Only asks; the next key that no window takes gives the answer in keyPressEvent().
            quit_pending_ = true;
            addNotice(viewer_quit_text, 0.0, 10);
            return true;
        case F::pause: pause(!paused_); return true;
        case F::space:
            if (curr_cam_ == &free_flight_cam_)
                free_flight_cam_.stop();
            else
                curr_cam_->setPanning(o.cam_ctr_horiz, o.cam_ctr_vert);
            view_changed_ = true;
            // The automatic camera moves on to its next shot.
            if (auto_cam_) auto_cam_elapsed_ = auto_cam_period_;
            return true;
        case F::hud_mode:
            // Switches between 0 and 2. From mode 1 the key goes to 0 and then to 2, so it does
            // not come back to 1.
            hud_.hud_mode_ = hud_.hud_mode_ == 0 ? 2 : 0;
            return true;
        case F::forward_key: VskReplayTime::shift(*this, 60.0); return true;
        // back() leaves a replay at 60 s or earlier alone: one at 100 goes to 40, one at 50 stays.
        case F::backward_key: VskReplayTime::back(*this, 60.0); return true;
        case F::forward_single_key:
            // The test is needed, as a null third argument means every aircraft and the key would
            // then move them all.
            if (viewed) VskReplayTime::shift(*this, 60.0, viewed);
            return true;
        case F::backward_single_key:
            if (viewed) VskReplayTime::back(*this, 60.0, viewed);
            return true;
        case F::forward_10_key: VskReplayTime::shift(*this, 600.0); return true;
        case F::backward_10_key: VskReplayTime::back(*this, 600.0); return true;
        case F::inside_view: setInsideView(); return true;
        case F::spot_view: setSpotView(); return true;
        case F::fixed_view: setFixedView(); return true;
        case F::flyby_view: setFlybyView(); return true;
        case F::free_flight_view: setFreeFlightView(); return true;
        case F::chase_view: setChaseView(); return true;
        case F::overview: setOverviewMode(); return true;
        case F::fly_to_tp:
            if (curr_cam_ == &free_flight_cam_) free_flight_cam_.flyToNextWaypoint();
            return true;
        case F::toggle_padlock_view:
            curr_cam_->padlock_ = !curr_cam_->padlock_;
            if (curr_cam_->padlock_) padlockNearest();
            return true;
        case F::cycle_aircraft_view: cycleVisibleAircraft(); return true;
        case F::cycle_padlock_view:
            curr_cam_->padlock_ = true;
            cyclePadlockAircraft();
            return true;
        case F::extend_airbrakes: setAirbrakesAction(c->airbrakes_ + c->airbrakes_step_, viewed); return true;
        case F::retract_airbrakes: setAirbrakesAction(c->airbrakes_ - c->airbrakes_step_, viewed); return true;
        case F::extend_flaps:
        case F::retract_flaps:
            f == F::extend_flaps ? c->extendFlaps() : c->retractFlaps();
            std::cerr << "flaps = " << c->flaps_ << "\n";
            return true;
        case F::gear: setGearAction(!c->gear_down_, viewed); return true;
        case F::canopy:
            // The canopy moves only below a v_abs_ of 5; at higher speed the key is used up with
            // no effect.
            if (viewed->v_abs_ < 5.0) {
                // Switched before the loop, so both visuals are told the new state; either of them
                // may be null.
                c->canopy_open_ = !c->canopy_open_;
                for (VskVisualHook* v : {viewed->int_visual_, viewed->ext_visual_})
                    if (v) v->startCanopyMotion(c->canopy_open_);
            }
            return true;
        case F::drop_water:
            // One open valve is enough to make the key close the water; it opens only when none is
            // open.
            if (c->open_water_valves_ > 0) {
                std::cerr << "Closing water valves \n";
                c->closeWater();
            } else {
                std::cerr << "Opening water valves \n";
                c->openWater();
            }
            return true;
        case F::map:
            // The overview's switches put back first, as the flight does.
            if (curr_cam_ == &overview_cam_) leaveOverview();
            if (app_) app_->enterMapMode(0.0);
            return true;
        case F::speed_cmd: stf_visible_ = !stf_visible_; return true;
        case F::time_scale_up: setTimeScale(Vsk::time_scale * 2.0); return true;
        case F::time_scale_down: setTimeScale(Vsk::time_scale * 0.5); return true;
        case F::inc_vario_vol:
        case F::dec_vario_vol: {
            float const v = static_cast<float>(o.master_volume) + (f == F::inc_vario_vol ? 0.1f : -0.1f);
            // Holds the volume at the ends: 0.95 and a step up give 1, not 1.05.
            o.master_volume = std::clamp(v, 0.0f, 1.0f);
            std::snprintf(text, sizeof text, "Volume: %.1f", static_cast<double>(o.master_volume));
            confirm(text);
            return true;
        }
        case F::force_tp:
            if (auto* replay = dynamic_cast<VskScriptAircraft*>(viewed); replay && replay->task_) {
                // With no viewed aircraft the cast gives null too, so this block is not entered.
                // recalc() comes second, to work with what forceTPFix() did.
                replay->task_->forceTPFix(replay->fixes_);
                replay->task_->recalc(replay->curr_time_, replay->fixes_, -1);
            }
            return true;
        case F::toggle_labels: toggleLabels(); return true;
        case F::track_ribbon:
            // No server here to forbid them.
            if (track_group_) {
                track_group_->hidden_ = !track_group_->hidden_;
                confirm(track_group_->hidden_ ? "Track ribbons: OFF" : "Track ribbons: ON");
            }
            return true;
        case F::select_aircraft:
        case F::select_padlock:
        case F::results_menu:
        case F::standings_plot: resultsKeyPress(f, app_ ? app_->keyboard_.binding(f) : -1); return true;
        case F::screen_saver:
            auto_cam_ = !auto_cam_;
            // Zeroed on each switch, so the first shot runs its full period.
            auto_cam_elapsed_ = 0.0;
            confirm(auto_cam_ ? "Auto Camera: ON" : "Auto Camera: OFF");
            setSpotView();
            return true;
        case F::screenshot: screenshot_pending_ = true; return true;
        case F::debug_console: hud_.show_console_ = !hud_.show_console_; return true;
        case F::playback_controls:
            // A bar already visible is left alone, so it is not added to the window list a second
            // time.
            if (playback_controls_ && !playback_controls_->isVisible()) {
                playback_controls_->show();
                windows_.add(playback_controls_.get());
            }
            return true;
        case F::draw_task:
            if (task_gfx_) setTaskVisible(!taskVisible());
            return true;
        case F::auto_pan:
            auto_pan_ = !auto_pan_;
            confirm(auto_pan_ ? "Auto Pan: ON" : "Auto Pan: OFF");
            return true;
        case F::record_movie:
            // Without the movie option the key is declined, and a lower row bound to it may act.
            if (!o.movie_capture) return false;
            movie_recording_ = !movie_recording_;
            return true;
        case F::help:
            if (help_window_ && !help_window_->isVisible()) {
                help_window_->show();
                windows_.add(help_window_.get());
            }
            return true;
        default: return false;
    }
}
