// Commands from the remote-control port: each line a keyword and its
// arguments, run on the main thread once per frame, also while paused.
// They set controls to absolute values where the keyboard steps them.

#include <cmath>
#include <cstdio>
#include <sstream>

#include <algorithm>

#include "Amx.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "label/VskAircraftLabel.h"
#include "VskApplication.h"
#include "VskAtmosphereNode.h"
#include "NyxGroup.h"
#include "VskAutoPilot.h"
#include "VskRemoteControl.h"
#include "flight/VskFlightModule.h"
#include "setup/VskFlightRules.h"

namespace {

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Sets up the listener when the options ask for it. A null remote_control_ afterwards means no
// remote control, and runRemoteControl checks just that.
void VskFlightModule::initRemoteControl() {
    VskOptions const& o = VskApplication::opts_;
    if (!o.use_remote_control) return;
    remote_control_ = std::make_unique<VskRemoteControl>(VskRemoteControl::modeFromOption(o.remote_control_mode),
                                                         o.remote_control_port);
    if (!o.remote_control_address.empty()) remote_control_->setAddress(o.remote_control_address);
    // A port in use leaves the flight without remote control, as the
    // listener's own line says; the flight goes on.
    if (!remote_control_->begin()) remote_control_.reset();
}

void VskFlightModule::runRemoteControl() {
    if (!remote_control_) return;
    // At most a frame's share: a flood waits in the bounded queue instead
    // of stretching this frame.
    remote_control_->takeLines(remote_lines_, remote_lines_per_frame);
    for (auto const& line : remote_lines_) parseRemoteControl(line);
}

// Reads one argument into v and tells whether it did; a caller may use v only on true.
bool VskFlightModule::remoteNumber(std::istream& in, std::string const& key, float& v) {
    if (in >> v) return true;
    // A line whose argument is missing or not a number is left alone
    // (logged for the sender's author) rather than acting on whatever the
    // variable held.
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Remote control: bad or missing argument in \"%s\"", key.c_str());
    return false;
}

// Reading stops at the first character that cannot belong to a whole number: "1.5" gives 1 and
// succeeds, while a value too large for an int fails.
bool VskFlightModule::remoteNumber(std::istream& in, std::string const& key, int& v) {
    if (in >> v) return true;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Remote control: bad or missing argument in \"%s\"", key.c_str());
    return false;
}

// Handles the keywords that set the player's controls. True means the keyword was recognised, even
// if there is no aircraft or the argument was bad, so the caller stops looking. False is returned
// before anything is read from the stream, which leaves the argument for the next handler.
bool VskFlightModule::remoteControlWord(std::string const& key, std::istream& in, VskAircraft* a) {
    VskAircraftControls* const c = a ? a->controls_ : nullptr;
    // The type of the variable passed picks the remoteNumber overload, so f or n decides how the
    // argument is read.
    auto number = [&](auto& v) { return remoteNumber(in, key, v); };
    float f = 0.0f;
    int n = 0;

    struct Clamped {
        char const* key;
        double VskAircraftControls::*member;
        double lo, hi;
    };
    static Clamped const clamped[] = {
        {"AIL", &VskAircraftControls::ailerons_, -1.0, 1.0},
        {"ELE", &VskAircraftControls::elevator_, -1.0, 1.0},
        {"RUD", &VskAircraftControls::pedals_, -1.0, 1.0},
        {"THR", &VskAircraftControls::throttle_, 0.0, 1.0},
        {"PIT", &VskAircraftControls::prop_pitch_lever_, 0.0, 1.0},
        {"PRBK", &VskAircraftControls::prop_brake_, 0.0, 1.0},
        {"MIX", &VskAircraftControls::mixture_, 0.0, 1.0},
        {"TBO", &VskAircraftControls::turbo_lever_, 0.0, 1.0},
    };
    for (auto const& k : clamped) {
        if (key != k.key) continue;
        // Values out of range are brought to the nearest end: "AIL 1.5" stores 1.0 and "THR -0.2"
        // stores 0.0. Without controls the argument is not even read, so nothing is logged.
        if (c && number(f)) c->*k.member = clamp(f, k.lo, k.hi);
        return true;
    }
    struct Switch {
        char const* key;
        bool VskAircraftControls::*member;
        // How the argument is read: "CHT 0.4" switches on because 0.4 is not zero, where a
        // whole-number read would see 0 and switch off.
        bool from_float;
    };
    static Switch const switches[] = {
        {"PBK", &VskAircraftControls::parking_brake_, false}, {"IGN", &VskAircraftControls::ignition_, false},
        {"FUP", &VskAircraftControls::fuel_pump_, false},     {"PRM", &VskAircraftControls::primer_, false},
        {"CHT", &VskAircraftControls::carb_heat_, true},      {"CWFP", &VskAircraftControls::cowl_flaps_, true},
        {"ENST", &VskAircraftControls::starter_, false},      {"DCMP", &VskAircraftControls::decompression_, false},
        {"EEXT", &VskAircraftControls::engine_extend_, false}, {"ERET", &VskAircraftControls::engine_retract_, false},
    };
    for (auto const& k : switches) {
        if (key != k.key) continue;
        if (!c) return true;
        if (k.from_float) {
            if (number(f)) c->*k.member = f != 0.0f;
        } else if (number(n)) {
            c->*k.member = n != 0;
        }
        return true;
    }

    if (key == "ABK") {
        if (c && number(f)) setAirbrakesAction(f, a);
    } else if (key == "FLP") {
        if (c && number(f)) c->setFlaps(f);
    } else if (key == "GEAR") {
        if (c && number(f)) setGearAction(f != 0.0f, a);
    } else if (key == "WTR") {
        if (c && number(n)) c->setWater(n);
    } else if (key == "WBK") {
        if (c && number(f)) {
            // With the wheel brake tied to the airbrakes the value is ignored, but the parking
            // brake comes off either way, even for "WBK 0".
            if (!c->wheelbrakes_on_airbrakes_) c->wheel_brake_ = clamp(f, 0.0, 1.0);
            c->parking_brake_ = false;
        }
    } else if (key == "MAG") {
        if (c && number(n)) c->magnetos_ = std::clamp(n, 0, 3);
    } else if (key == "FUV" || key == "FUT") {
        // Both select a tank within what the aircraft has: a number past
        // the last tank would feed from nothing.
        if (c && number(n)) c->fuel_valve_ = std::clamp(n, 0, c->fuel_valve_limit_ + 1);
    } else if (key == "TRM") {
        if (c && number(f)) c->elevator_trim_ = f;
    } else {
        return false;
    }
    return true;
}

// Handles the keywords for cameras, display, program modes and time, with the same rule for its
// result as remoteControlWord: true for a known keyword, whatever became of its argument.
bool VskFlightModule::remoteViewWord(std::string const& key, std::istream& in) {
    auto number = [&](auto& v) { return remoteNumber(in, key, v); };
    float f = 0.0f;
    int n = 0;
    if (key == "PANH") {
        if (number(f)) curr_cam_->setPanHor(f);
        view_changed_ = true;
    } else if (key == "PANV") {
        if (number(f)) curr_cam_->setPanVert(f);
        view_changed_ = true;
    } else if (key == "ZOOM") {
        if (number(f)) {
            // The sign picks the direction, and zoomOut takes the amount without it: "ZOOM -2"
            // zooms out by 2.
            if (f > 0.0f)
                curr_cam_->zoomIn(f);
            else
                curr_cam_->zoomOut(-f);
            curr_cam_->zoom_latched_ = false;
        }
    } else if (key == "HUD") {
        if (number(n)) hud_.hud_mode_ = std::clamp(n, 0, 2);
    } else if (key == "VIEW") {
        if (!number(n)) return true;
        switch (n) {
            case 0: setInsideView(); break;
            case 1: setSpotView(); break;
            case 2: setFixedView(); break;
            case 3: setFlybyView(); break;
            case 4: setFreeFlightView(); break;
            case 5: setChaseView(); break;
            case 6: setOverviewMode(); break;
            default: Kbx::log.logPrintf(Kbx::LOG_WARNING, "Unknown camera mode for VIEW command"); break;
        }
    } else if (key == "CPT") {
        if (number(n)) show_cockpit_ = n != 0;
    } else if (key == "LAB") {
        if (number(n)) {
            // The mode is clamped, but the group's visibility follows the number as sent: "LAB 5"
            // sets mode 2 and shows the labels, "LAB -1" sets mode 0 and hides them.
            VskAircraftLabel::labelMode = std::clamp(n, 0, 2);
            if (label_group_) label_group_->hidden_ = n <= 0;
        }
    } else if (key == "PIC") {
        screenshot_pending_ = true;
    } else if (key == "TSK") {
        if (number(n) && task_gfx_) setTaskVisible(n != 0);
    } else if (key == "MAP") {
        if (app_) {
            if (curr_cam_ == &overview_cam_) leaveOverview();
            app_->enterMapMode(0.0);
        }
    } else if (key == "FLT") {
        if (app_) app_->enterFlightMode();
    } else if (key == "AC") {
        // Aircraft count from 1 in the command and from 0 in the call: "AC 1" passes 0.
        if (number(n)) selectCurrentAircraft(n - 1);
    } else if (key == "SRT") {
        if (number(f)) setTimeScale(f);
    } else if (key == "QUIT") {
        if (app_) app_->quit();
    } else if (key == "RST") {
        if (app_) app_->restart();
    } else if (key == "PAUSE") {
        if (!number(n)) return true;
        if (!multiplayer_) {
            pause(n != 0);
        } else {
            // No pause with others: the autopilot holds the glider instead.
            setAutoSpeed(n != 0, false);
            setAutoBank(n != 0, false);
            shortMessage(n != 0 ? "Auto Pilot ON" : "Auto Pilot OFF");
        }
    } else if (key == "RSLT") {
        if (number(n)) remoteResults(n);
    } else if (key == "SPLT") {
        if (number(n)) remoteStandings(n);
    } else if (key == "HELP") {
        if (!number(n) || !help_window_) return true;
        // Both branches check the present state, so a repeated "HELP 1" does not add a window that
        // is already showing to windows_ again.
        if (n != 0 && !help_window_->isVisible()) {
            help_window_->show();
            windows_.add(help_window_.get());
        } else if (n == 0 && help_window_->isVisible()) {
            help_window_->hide();
        }
    } else {
        return false;
    }
    return true;
}

// Runs one line: the keyword is offered to one group of commands after another, and || stops at
// the first that knows it. Keywords that none of them takes are compared below; an unknown one, or
// an empty line, does nothing. The handlers that take the stream share it, so one that returns
// false must not have read from it.
void VskFlightModule::parseRemoteControl(std::string const& line) {
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) return;
    if (remoteControlWord(key, in, player_aircraft_) || remoteViewWord(key, in) || remotePassesWord(key, in) ||
        remoteWeatherWord(key))
        return;

    VskAircraft* const a = player_aircraft_;
    // Null when there is no aircraft, no autopilot or one of another type; the commands that use
    // ap return early on it.
    VskAutoPilot* const ap = a ? dynamic_cast<VskAutoPilot*>(a->autopilot_) : nullptr;
    auto number = [&](auto& v) { return remoteNumber(in, key, v); };
    float f = 0.0f;
    int n = 0;

    if (key == "TRK") {
        // The bit of value 2 in server_flags must be set for tracks to be shown or hidden, and the
        // bit of value 1 for thermals below: flags of 1 let THM work but not TRK.
        if (number(n) && (Vsk::server_flags & 2) && track_group_) track_group_->hidden_ = n == 0;
    } else if (key == "THM") {
        if (number(n) && (Vsk::server_flags & 1)) {
            thermals_visible_ = n != 0;
            if (atmosphere_node_) atmosphere_node_->hidden_ = !thermals_visible_;
        }
    } else if (key == "VEC") {
        if (number(n) && force_arrows_) force_arrows_->hidden_ = n == 0;

        // ---- autopilot ----
    } else if (key == "APHDG") {
        // Takes a switch and, when that is not 0, a heading: "APHDG 1 270" holds 270, "APHDG 0"
        // lets go, and "APHDG 1" alone is logged and changes nothing.
        if (!number(n) || !ap) return;
        if (n == 0)
            releaseHeadingAction();
        else if (number(f))
            holdHeadingAction(f);
    } else if (key == "APSPD") {
        if (!number(n) || !ap) return;
        if (n == 0) {
            ap->speed_pitch_on_ = ap->speed_pitch_reset_ = ap->pitch_on_ = ap->pitch_reset_ = false;
            ap->speed_command_on_ = false;
        } else if (number(f)) {
            // Sent in km/h and held in m/s: "APSPD 1 90" gives a target of 25.
            ap->speed_target_ = static_cast<double>(f / 3.6f);
            // The filter is reset to the new target, so it does not carry on from the old one.
            ap->speed_filter_.reset(ap->speed_target_);
            // The speed and pitch flags go on together, each with its reset flag, while
            // speed_command_on_ goes off here just as it does on release.
            ap->speed_pitch_on_ = ap->speed_pitch_reset_ = ap->pitch_on_ = ap->pitch_reset_ = true;
            ap->speed_command_on_ = false;
        }
    } else if (key == "APROL") {
        if (!number(n) || !ap) return;
        if (n == 0) {
            // The same action as for "APHDG 0", so either command ends a heading or a roll hold.
            releaseHeadingAction();
        } else if (number(f)) {
            // Sent in degrees and held in radians: 30 becomes about 0.524.
            ap->roll_target_ = static_cast<double>(f * static_cast<float>(Amx::deg_to_rad));
            ap->roll_on_ = ap->roll_reset_ = ap->rudder_on_ = true;
            // The heading flags go off, as the bank now comes from the number sent.
            ap->ground_heading_set_ = ap->heading_bank_on_ = false;
        }
    } else if (key == "APSPDC") {
        if (number(n)) setAutoSpeedCmd(n != 0, false);
    } else if (key == "JOY") {
        if (number(n)) joystick_.enabled_ = n != 0;
    } else if (key == "APRUD") {
        if (number(n)) setAutoRudderAction(n != 0);
    } else if (key == "CHAT") {
        // The rest of the line as typed, its leading blank included; never
        // a local "/" command, whatever the sender puts there.
        std::string text = line.substr(line.find("CHAT") + 4);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Cut after the line end is gone, so all 4095 bytes can be text.
        if (text.size() > 4095) text.resize(4095);
        if (!text.empty() && text[0] != '/') sendChatMessage(text.c_str());
    }
}
