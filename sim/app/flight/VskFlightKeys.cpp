// The flight's keys: windows first, the quit question, then the bindings
// in one fixed order, so that a key bound twice does the earlier command
// unless that one cannot act and lets the key go on.

#include <algorithm>
#include <cstdio>

#include "KbxLogger.h"
#include "NyxGroup.h"
#include "NyxKeyCodes.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "VskAtmosphereNode.h"
#include "VskAutoPilot.h"
#include "VskKeyboard.h"
#include "VskResearchPilot.h"
#include "VskSimClock.h"
#include "flight/VskFlightModule.h"
#include "hooks/VskVisualHook.h"

namespace {

using F = VskKeyboard::Function;

// The order in which a pressed key is compared with the bindings.
constexpr F binding_order[] = {
    F::quit, F::pause, F::space, F::toggle_joystick, F::auto_rudder, F::auto_speed, F::auto_speed_cmd,
    F::auto_heading, F::auto_roll, F::auto_research, F::hud_mode, F::inside_view, F::spot_view, F::fixed_view,
    F::flyby_view, F::free_flight_view, F::chase_view, F::overview, F::toggle_padlock_view,
    F::cycle_aircraft_view, F::cycle_padlock_view, F::pan_left, F::pan_right, F::pan_up, F::pan_down, F::zoom_in,
    F::zoom_out, F::left_rudder, F::center_rudder, F::right_rudder, F::center_stick, F::elevator_down,
    F::elevator_up, F::left_aileron, F::right_aileron, F::trim_up, F::trim_down, F::wheelbrakes, F::parkbrake,
    F::extend_airbrakes, F::retract_airbrakes, F::extend_flaps, F::retract_flaps, F::inc_throttle,
    F::dec_throttle, F::inc_prop_pitch, F::dec_prop_pitch, F::inc_prop_speed, F::dec_prop_speed, F::prop_brake,
    F::prop_stop, F::inc_engine_mixture, F::dec_engine_mixture, F::inc_engine_turbo, F::dec_engine_turbo,
    F::mast_extend, F::mast_retract, F::decompression, F::mirror, F::main_switch, F::ignition, F::engine_start,
    F::cowling_flap, F::carb_heat, F::fuel_pump, F::fuel_primer, F::inc_fuel_valve, F::dec_fuel_valve,
    F::inc_magnetos, F::dec_magnetos, F::gear, F::canopy, F::drop_water, F::close_water, F::eng_retract,
    F::release, F::map, F::thermal_cheat, F::speed_cmd, F::vario_mode, F::time_scale_up, F::time_scale_down,
    F::force_vectors, F::inc_vario_vol, F::dec_vario_vol, F::inc_mcready, F::dec_mcready, F::inc_altimeter,
    F::dec_altimeter, F::show_cockpit, F::toggle_labels, F::track_ribbon, F::select_aircraft, F::select_padlock,
    F::nav_menu, F::nav_alpha_menu, F::results_menu, F::standings_plot, F::screen_saver, F::screenshot,
    F::draw_task, F::start_gate, F::inc_towspeed, F::dec_towspeed, F::towleft, F::towright, F::chat, F::help,
    F::auto_pan, F::record_movie, F::speak_key, F::inc_comm_volume_key, F::dec_comm_volume_key,
    F::set_comm_frq_key};

// DEL trims nose up whatever "trim_up" is bound to.
constexpr int delete_key = 127;

// Limits read from aircraft files may come reversed: the lower one wins.
template <class T>
void step(T& value, T delta, T lo, T hi) {
    // The order of max and min matters: with lo 3000 and hi 2000 the min yields at most 2000 and
    // the max then returns 3000, where std::clamp would be undefined. In the normal case 0.95 plus
    // 0.1 within -1 to 1 gives 1.0. T is deduced from all four arguments, so literals must match
    // the field: 1.0 for a double, 0.1f for a float, 1 for an int.
    value = std::max(lo, std::min(static_cast<T>(value + delta), hi));
}

// Null both for no aircraft and for a pilot that is not a VskAutoPilot; a non-null result
// therefore also proves that the aircraft exists.
VskAutoPilot* autopilotOf(VskAircraft* a) { return a ? dynamic_cast<VskAutoPilot*>(a->autopilot_) : nullptr; }

}  // namespace

// A key passes through stages until one takes it: the windows, the open quit question, the
// bindings through boundKeyPress, and last the debug wireframe switch or a log line.
void VskFlightModule::keyPressEvent(int x, int y, int key) {
    // A key may turn a knob the panel shows (MacCready, altimeter, the
    // radio's frequency typed in).
    instruments_changed_ = true;
    // The open windows first: the chat takes the keys while it is typed in.
    if (windows_.keyPressEvent(x, y, key)) return;
    // Without an application there are no bindings, and only the windows and the quit question can
    // use the key.
    VskKeyboard* keys = app_ ? &app_->keyboard_ : nullptr;
    // Recorded before the quit question is looked at, so keys that answer it count as down too.
    // Keys taken by a window have already returned and are not recorded here.
    if (keys) keys->setKeyState(key, true);
    if (quit_pending_) {
        if (key == 'y') {
            if (app_) app_->quit();
            return;
        }
        // In a shared flight there is no restart, so there 'r' cancels the question like any other
        // key.
        if (key == 'r' && !multiplayer_) {
            if (app_) app_->restart();
            return;
        }
        // Logged so that a prompt dismissed by a stray key can be told from
        // one that never came.
        Kbx::log.logPrintf(Kbx::LOG_INFO, "End of flight cancelled by key %d", key);
        // The cancelling key is used up by this: it returns before the bindings, so its own
        // command does not run. Pressing the quit key a second time thus withdraws the question,
        // unless that key is one of the answers.
        quit_pending_ = false;
        removeNotice(quitText());
        clock_.reset();
        return;
    }
    // A bound key that some command has taken stops here, so the wireframe key below works only
    // while no binding claims it.
    if (!keys || boundKeyPress(*keys, key)) return;
    // The mask keeps the low five bits: 'w' is 0x77, which gives 0x17, or 23, added to the control
    // offset.
    if (key == Nyx::control_offset + ('w' & 0x1F) && VskApplication::opts_.debug_mode) {
        // Super+W, debug wireframe
        wireframe_ = !wireframe_;
    } else if (key % 10000 != 0) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Pressed key %d", key);
    }
}

// Tries the commands bound to this key in the order of binding_order until one returns true. If
// start_gate and help share a key, the gate is asked first; when it returns false because no gate
// waits, the help window opens.
bool VskFlightModule::boundKeyPress(VskKeyboard const& keys, int key) {
    for (F f : binding_order) {
        // The delete key matches at trim_up's place in the order, so a command listed earlier and
        // bound to the same code still goes first.
        if (keys.binding(f) != key && !(f == F::trim_up && key == delete_key)) continue;
        // In a shared flight the gate opens at its time for everyone.
        if (f == F::start_gate && multiplayer_) continue;
        if (keyCommand(f, keys, key)) return true;
    }
    return false;
}

// Offers the command to controlKey, then to displayKey, and handles what both refuse in its own
// switch. True means that the key is taken, even if nothing could be done; false sends
// boundKeyPress on to the next command with the same key. Cases that hand the key to another
// method return that method's answer.
bool VskFlightModule::keyCommand(F f, VskKeyboard const& keys, int key) {
    if (controlKey(f)) return true;
    if (displayKey(f)) return true;
    VskAutoPilot* const ap = autopilotOf(player_aircraft_);
    // Real seconds of this frame for panning and zooming; 1/60 s while no
    // simulated time passes.
    double const real_dt = frame_time_ > 0.0 ? frame_time_ / Vsk::time_scale : 1.0 / 60.0;
    VskOptions const& o = VskApplication::opts_;
    switch (f) {
        case F::quit:
            // This only asks. keyPressEvent reads the answer from the next key that no window
            // takes, and until then updateInstruments treats the flight as if it were paused.
            quit_pending_ = true;
            Kbx::log.logPrintf(Kbx::LOG_INFO, "Asking whether to end the flight");
            addNotice(quitText(), 0.0, 10);
            return true;
        case F::pause:
            // In a shared sky the key switches the holds instead.
            if (multiplayer_) return viewKeyPress(key);
            pause(!paused_);
            return true;
        case F::space:
            // A launch waiting for its start has the first claim on the key. Only when none takes
            // it does the key reset the view, the time scale and the padlock.
            if (launchKey(keys, key)) return true;
            // The free camera has no centre to return to here, so it is halted where it is; the
            // others turn to the centre angles from the options.
            if (curr_cam_ == &free_flight_cam_) {
                free_flight_cam_.stop();
            } else {
                curr_cam_->setPanning(o.cam_ctr_horiz, o.cam_ctr_vert);
                view_changed_ = true;
            }
            // Skipped at normal speed, so that setTimeScale is not called without a change.
            if (Vsk::time_scale != 1.0) setTimeScale(1.0);
            curr_cam_->padlock_ = false;
            look_key_held_ = snap_hold_ = false;
            return true;
        case F::toggle_joystick:
            joystick_.enabled_ = !joystick_.enabled_;
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "joystick %s", joystick_.enabled_ ? "on" : "off");
            if (show_messages_) confirm(joystick_.enabled_ ? "Joystick enabled" : "Joystick disabled");
            return true;
        case F::auto_rudder:
            // The switch is made with or without an autopilot, but only with one is it confirmed.
            // The text reads the flag after the action and so reports what was really set.
            setAutoRudderAction(!auto_rudder_);
            if (ap && show_messages_) confirm(auto_rudder_ ? "Auto Rudder ON" : "Auto Rudder OFF");
            return true;
        case F::auto_heading:
            // Past this line player_aircraft_ cannot be null, since ap was found through it; the
            // heading is read from it unchecked.
            if (!ap) return true;
            if (ap->heading_bank_on_)
                releaseHeadingAction();
            else
                holdHeadingAction(player_aircraft_->heading_deg_);
            // Read again after the action, so the message follows the autopilot's actual state and
            // not the one asked for.
            if (show_messages_) confirm(ap->heading_bank_on_ ? "Auto Heading ON" : "Auto Heading OFF");
            return true;
        case F::auto_research:
            // With any other kind of pilot the key is taken without effect or message.
            if (auto* rp = player_aircraft_ ? dynamic_cast<VskResearchPilot*>(player_aircraft_->autopilot_) : nullptr) {
                rp->setUseAutopilots(!rp->use_autopilots_);
                shortMessage(rp->use_autopilots_ ? "Rmode ap ON" : "Rmode ap OFF");
            }
            return true;
        case F::hud_mode: stepHUDMode(); return true;
        case F::inside_view: setInsideView(); return true;
        case F::spot_view: setSpotView(); return true;
        case F::fixed_view: setFixedView(); return true;
        case F::free_flight_view: setFreeFlightView(); return true;
        case F::chase_view: setChaseView(); return true;
        case F::overview: setOverviewMode(); return true;
        case F::auto_speed:
        case F::auto_speed_cmd:
        case F::auto_roll:
        case F::flyby_view:
        case F::toggle_padlock_view:
        case F::cycle_aircraft_view:
        case F::cycle_padlock_view:
        case F::screen_saver:
        // Only the key is passed on, not the command, so viewKeyPress has to work from the key.
        // Its answer decides whether later bindings get a turn.
        case F::auto_pan: return viewKeyPress(key);
        case F::pan_left:
        case F::pan_right:
        case F::pan_up:
        case F::pan_down: {
            // Auto pan snaps the cockpit view; else the camera turns by the
            // real frame time at the option's speed (degrees/s), once.
            if (auto_pan_ && curr_cam_ == &cockpit_cam_) return viewKeyPress(key);
            // The direction comes from the key and not from f. Both agree when one key has several
            // pan bindings, because the tests below run left, right, up, down just as
            // binding_order does.
            auto const bound = [&](F g) { return keys.binding(g) == key; };
            if (bound(F::pan_left))
                curr_cam_->panLeft(real_dt * o.cam_horiz_speed);
            else if (bound(F::pan_right))
                curr_cam_->panRight(real_dt * o.cam_horiz_speed);
            else if (bound(F::pan_up))
                curr_cam_->panUp(real_dt * o.cam_vert_speed);
            else
                curr_cam_->panDown(real_dt * o.cam_vert_speed);
            view_changed_ = true;
            return true;
        }
        case F::zoom_in:
        case F::zoom_out:
            if (f == F::zoom_in)
                curr_cam_->zoomIn(real_dt * o.cam_zoom_speed);
            else
                curr_cam_->zoomOut(real_dt * o.cam_zoom_speed);
            curr_cam_->zoom_latched_ = false;
            return true;
        case F::release:
        case F::inc_towspeed:
        case F::dec_towspeed:
        case F::towleft:
        // launchKey refuses the turn keys while no tug is on the rope, and boundKeyPress then goes
        // on to later commands with the same key.
        case F::towright: return launchKey(keys, key);
        case F::map:
            if (curr_cam_ == &overview_cam_) leaveOverview();
            if (app_) app_->enterMapMode(0.0);
            return true;
        // Each press doubles or halves the scale asked for: two presses up from 1 ask for 4. The
        // space key's view reset asks for 1 again.
        case F::time_scale_up: setTimeScale(Vsk::time_scale * 2.0); return true;
        case F::time_scale_down: setTimeScale(Vsk::time_scale * 0.5); return true;
        case F::screenshot: screenshot_pending_ = true; return true;
        case F::start_gate:
            // Without a race start, or once the gate is open, the key is left to later bindings.
            // Shared flights do not come this far, as boundKeyPress skips the command there.
            if (!race_start_ || gate_open_) return false;
            gate_open_ = true;
            shortMessage("Start gate manually opened");
            return true;
        case F::chat:
            // With the window already open the key is still taken, so it cannot set off a later
            // binding.
            if (chat_window_ && !chat_window_->isVisible()) {
                chat_window_->show();
                chat_window_->enterInputMode();
            }
            return true;
        case F::help:
            // The visibility test also keeps an open window from being added to the list a second
            // time. The list gets a plain pointer; help_window_ remains the owner.
            if (help_window_ && !help_window_->isVisible()) {
                help_window_->show();
                windows_.add(help_window_.get());
            }
            return true;
        case F::record_movie:
            // With capture switched off in the options the key stays free for a later binding.
            if (!o.movie_capture) return false;
            movie_recording_ = !movie_recording_;
            return true;
        case F::speak_key:
        case F::inc_comm_volume_key:
        case F::dec_comm_volume_key: return voiceKeyPress(key, keys);
        case F::select_aircraft:
        case F::select_padlock:
        case F::results_menu:
        case F::standings_plot: return resultsKeyPress(f, key);
        case F::nav_menu:
        case F::nav_alpha_menu:
        case F::set_comm_frq_key: return menuKeyPressEvent(key);
        default:
            // Bound commands whose windows the flight has not got: the key
            // is taken all the same.
            return true;
    }
}

// The player's controls; false for the commands that are not theirs.
bool VskFlightModule::controlKey(F f) {
    // This first switch only sorts out which commands belong here; the second one carries them
    // out. A new control has to be entered in both: missing here it is passed on as not a control,
    // missing below its key is taken and does nothing.
    switch (f) {
        case F::left_rudder: case F::right_rudder: case F::center_rudder: case F::center_stick:
        case F::elevator_down: case F::elevator_up: case F::left_aileron: case F::right_aileron:
        case F::trim_up: case F::trim_down: case F::wheelbrakes: case F::parkbrake: case F::extend_airbrakes:
        case F::retract_airbrakes: case F::extend_flaps: case F::retract_flaps: case F::inc_throttle:
        case F::dec_throttle: case F::inc_prop_pitch: case F::dec_prop_pitch: case F::inc_prop_speed:
        case F::dec_prop_speed: case F::prop_brake: case F::prop_stop: case F::inc_engine_mixture:
        case F::dec_engine_mixture: case F::inc_engine_turbo: case F::dec_engine_turbo: case F::mast_extend:
        case F::mast_retract: case F::decompression: case F::mirror: case F::main_switch: case F::ignition:
        case F::engine_start: case F::cowling_flap: case F::carb_heat: case F::fuel_pump: case F::fuel_primer:
        case F::inc_fuel_valve: case F::dec_fuel_valve: case F::inc_magnetos: case F::dec_magnetos: case F::gear:
        case F::canopy: case F::drop_water: case F::close_water: case F::eng_retract: break;
        default: return false;
    }
    VskAircraft* const a = player_aircraft_;
    // The key is taken even with no aircraft to steer, so that it does not slip through to another
    // command bound to it.
    if (!a || !a->controls_) return true;
    VskAircraftControls& c = *a->controls_;
    VskAutoPilot const* const ap = autopilotOf(a);
    switch (f) {
        // Left is negative. With the pedals at -0.95 and a step of 0.1 the result is held at -1.0.
        case F::left_rudder: step(c.pedals_, -c.pedals_step_, -1.0, 1.0); break;
        case F::right_rudder: step(c.pedals_, c.pedals_step_, -1.0, 1.0); break;
        case F::center_rudder: c.pedals_ = 0.0; break;
        case F::center_stick: c.ailerons_ = c.elevator_ = 0.0; break;
        // The stick alone within its travel: the trim is added by those who
        // read it, as for the joystick and the remote.
        case F::elevator_down:
            // While the autopilot holds the speed by pitch the elevator is its own: the key is
            // taken but must not move the stick against it. The trim keys have no such lock.
            if (!(ap && ap->speed_pitch_on_)) step(c.elevator_, -c.elevator_step_, -1.0, 1.0);
            break;
        case F::elevator_up:
            if (!(ap && ap->speed_pitch_on_)) step(c.elevator_, c.elevator_step_, -1.0, 1.0);
            break;
        case F::left_aileron:
            // The same rule for the ailerons, tied to the roll hold instead of the speed hold.
            if (!(ap && ap->roll_on_)) step(c.ailerons_, -c.ailerons_step_, -1.0, 1.0);
            break;
        case F::right_aileron:
            if (!(ap && ap->roll_on_)) step(c.ailerons_, c.ailerons_step_, -1.0, 1.0);
            break;
        case F::trim_up: step(c.elevator_trim_, c.elevator_trim_step_, -1.0, 1.0); break;
        case F::trim_down: step(c.elevator_trim_, -c.elevator_trim_step_, -1.0, 1.0); break;
        case F::wheelbrakes:
            // When the wheel brakes hang on the airbrake lever this key leaves them alone and only
            // lets off the parking brake.
            if (!c.wheelbrakes_on_airbrakes_) c.wheel_brake_ = 1.0;
            c.parking_brake_ = false;
            break;
        case F::parkbrake:
            c.parking_brake_ = !c.parking_brake_;
            Kbx::log.logPuts(Kbx::LOG_INFO, c.parking_brake_ ? "Parking brake set" : "Parking brake released");
            break;
        // Not limited by step() as the levers are: 0.95 with a step of 0.1 passes 1.05 to
        // setAirbrakesAction.
        case F::extend_airbrakes: setAirbrakesAction(c.airbrakes_ + c.airbrakes_step_); break;
        case F::retract_airbrakes: setAirbrakesAction(c.airbrakes_ - c.airbrakes_step_); break;
        case F::extend_flaps:
        case F::retract_flaps:
            if (f == F::extend_flaps)
                c.extendFlaps();
            else
                c.retractFlaps();
            Kbx::log.logPrintf(Kbx::LOG_INFO, "Flaps at %.2f", c.flaps_);
            break;
        case F::inc_throttle: step(c.throttle_, c.throttle_step_, 0.0, 1.0); break;
        case F::dec_throttle: step(c.throttle_, -c.throttle_step_, 0.0, 1.0); break;
        case F::inc_prop_pitch: step(c.prop_pitch_lever_, c.prop_pitch_step_, 0.0, 1.0); break;
        case F::dec_prop_pitch: step(c.prop_pitch_lever_, -c.prop_pitch_step_, 0.0, 1.0); break;
        // Here the limits are fields of the controls and not constants, so this is a place where
        // step() may meet reversed ones.
        case F::inc_prop_speed: step(c.prop_rpm_, c.prop_rpm_step_, c.prop_rpm_min_, c.prop_rpm_max_); break;
        case F::dec_prop_speed: step(c.prop_rpm_, -c.prop_rpm_step_, c.prop_rpm_min_, c.prop_rpm_max_); break;
        // A partly set brake (the remote sets any value) comes off.
        case F::prop_brake: c.prop_brake_ = c.prop_brake_ <= 0.0 ? 1.0 : 0.0; break;
        case F::prop_stop: c.prop_stop_ = !c.prop_stop_; break;
        case F::inc_engine_mixture: step(c.mixture_, c.mixture_step_, 0.0, 1.0); break;
        case F::dec_engine_mixture: step(c.mixture_, -c.mixture_step_, 0.0, 1.0); break;
        case F::inc_engine_turbo: step(c.turbo_lever_, c.turbo_step_, 0.0, 1.0); break;
        case F::dec_engine_turbo: step(c.turbo_lever_, -c.turbo_step_, 0.0, 1.0); break;
        // Held: the key's release clears them.
        case F::mast_extend: c.engine_extend_ = true; break;
        case F::mast_retract: c.engine_retract_ = true; break;
        case F::decompression: c.decompression_ = true; break;
        case F::engine_start: c.starter_ = true; break;
        case F::fuel_primer: c.primer_ = true; break;
        case F::mirror: c.mirror_ = !c.mirror_; break;
        case F::main_switch: c.main_switch_ = !c.main_switch_; break;
        case F::ignition: c.ignition_ = !c.ignition_; break;
        case F::cowling_flap: c.cowl_flaps_ = !c.cowl_flaps_; break;
        case F::carb_heat: c.carb_heat_ = !c.carb_heat_; break;
        case F::fuel_pump: c.fuel_pump_ = !c.fuel_pump_; break;
        // The top position is one above the limit: a limit of 2 gives the positions 0 to 3.
        case F::inc_fuel_valve: step(c.fuel_valve_, 1, 0, c.fuel_valve_limit_ + 1); break;
        case F::dec_fuel_valve: step(c.fuel_valve_, -1, 0, c.fuel_valve_limit_ + 1); break;
        // Four whole positions, 0 to 3; a press at either end changes nothing.
        case F::inc_magnetos: step(c.magnetos_, 1, 0, 3); break;
        case F::dec_magnetos: step(c.magnetos_, -1, 0, 3); break;
        // Goes through the same action as the joystick's gear command, so both inputs change the
        // gear in one way.
        case F::gear: setGearAction(!c.gear_down_); break;
        case F::canopy:
            // Opened or closed only at a standstill.
            if (a->v_abs_ < 5.0) {
                // At a speed of 5.0 or more the key is taken and the canopy stays as it was.
                c.canopy_open_ = !c.canopy_open_;
                Kbx::log.logPrintf(Kbx::LOG_INFO, c.canopy_open_ ? "Canopy opening" : "Canopy closing");
                // Either visual may be missing. Both get the same new state so that the inside and
                // outside models move together.
                for (VskVisualHook* v : {a->int_visual_, a->ext_visual_})
                    if (v) v->startCanopyMotion(c.canopy_open_);
            }
            break;
        case F::eng_retract:
            // One press flips the state, unlike mast_extend and mast_retract, which act only while
            // their key is held.
            c.engine_extended_ = !c.engine_extended_;
            for (VskVisualHook* v : {a->int_visual_, a->ext_visual_})
                if (v) v->startEngineMotion(c.engine_extended_);
            break;
        case F::drop_water: c.openWater(); break;
        case F::close_water: c.closeWater(); break;
        default: break;
    }
    return true;
}

// Instruments and what the scene shows; false for other commands.
bool VskFlightModule::displayKey(F f) {
    // Asked after controlKey. Commands that need the aircraft or its controls are still taken when
    // these are null, just without effect.
    VskAircraft* const a = player_aircraft_;
    VskAircraftControls* const c = a ? a->controls_ : nullptr;
    char text[48];
    switch (f) {
        case F::thermal_cheat:
            // Needs the lowest bit of the server flags: a value of 2 refuses, 3 allows. A refusal
            // still takes the key and explains itself on the screen.
            if (!(Vsk::server_flags & 1)) {
                shortMessage("Thermal visuals are not allowed on this server!", 2.0);
                return true;
            }
            thermals_visible_ = !thermals_visible_;
            // The node's flag has the opposite sense, hence the negation. Without a node the
            // choice is still kept in thermals_visible_.
            if (atmosphere_node_) atmosphere_node_->hidden_ = !thermals_visible_;
            return true;
        case F::speed_cmd: stf_visible_ = !stf_visible_; return true;
        case F::vario_mode:
            if (!c) return true;
            c->stf_mode_ = !c->stf_mode_;
            shortMessage(c->stf_mode_ ? "Vario set to Speed Command mode" : "Vario set to Variometer mode");
            return true;
        case F::force_vectors: toggleForceArrows(); return true;
        case F::inc_vario_vol:
        case F::dec_vario_vol:
            if (!c) return true;
            // The float literals are required, since the field is a float and step() accepts only
            // one type. From 0.95 a press up ends at 1.0.
            step(c->vario_volume_, f == F::inc_vario_vol ? 0.1f : -0.1f, 0.0f, 1.0f);
            std::snprintf(text, sizeof text, "Vario volume: %.1f", static_cast<double>(c->vario_volume_));
            shortMessage(text);
            return true;
        case F::inc_mcready:
            // There is no upper limit on the way up; on the way down the value stops at zero, so
            // 0.05 becomes 0.0.
            if (c) c->maccready_ += 0.1f;
            return true;
        case F::dec_mcready:
            if (c) c->maccready_ = std::max(0.0f, c->maccready_ - 0.1f);
            return true;
        // The reference up, the shown altitude down.
        case F::inc_altimeter:
            // Kept in the aircraft itself, so this works even when it has no controls.
            if (a) a->qfe_elevation_ += 10.0f;
            return true;
        case F::dec_altimeter:
            if (a) a->qfe_elevation_ -= 10.0f;
            return true;
        case F::show_cockpit: show_cockpit_ = !show_cockpit_; return true;
        case F::toggle_labels: toggleLabels(); return true;
        case F::track_ribbon: toggleTrackRibbons(); return true;
        case F::draw_task:
            // With no task graphics there is nothing to switch, but the key counts as used.
            if (task_gfx_) setTaskVisible(!taskVisible());
            return true;
        default: return false;
    }
}
