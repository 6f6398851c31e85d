// The launches during the flight: aerotow and winch stepped with the
// physics, their ends, the ropes and cables drawn each frame, and the
// launch keys.

#include <cstdio>
#include <string>

#include "Amx.h"
#include "KbxLogger.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskCableVisual.h"
#include "VskConstants.h"
#include "VskKeyboard.h"
#include "VskSimClock.h"
#include "VskTowPilot.h"
#include "VskUAVPilot.h"
#include "flight/VskFlightModule.h"
#include "hooks/VskPeerAircraft.h"
#include "hooks/VskTowHook.h"

namespace {

bool engaged(VskTowHook const* hook) { return hook && hook->attached_; }

// A peer is drawn with its rope or cable only while its fixes come.
constexpr double peer_fix_timeout = 20.0;  // s

bool peerCurrent(VskAircraft const& aircraft) {
    VskPeerAircraft const* peer = aircraft.asPeerAircraft();
    // An aircraft that is no peer has no fixes to wait for and always counts as current.
    return !peer || peer->secondsSinceFix() <= peer_fix_timeout;
}

// Metres of the aircraft's reference point above the ground under it.
double aboveGround(VskAircraft const& aircraft, TzxGroundQuery const& ground) {
    // At 850 m altitude over ground at 600 m the result is 250 m. Where the terrain has no data
    // the altitude itself, 850 m, stands in for the height.
    double const elevation = ground.calcElevation(aircraft.lat_, aircraft.lon_, 0.0);
    return elevation == TzxGroundQuery::no_data ? aircraft.alt_ : aircraft.alt_ - elevation;
}

// The format must hold exactly one conversion for a double; text beyond 95 characters is cut off.
std::string formatted(char const* format, double value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Without a launch the physics runs all its steps in one go. With one, the aircraft and the launch
// take turns step by step, so the rope or cable works on positions at most one step old.
void VskFlightModule::runPhysicsAndLaunches(int steps) {
    if (!aerotow_ && !winch_launch_) {
        runPhysics(steps);
        // Still needed with no launch under way: after the release the tug flies on alone, and
        // this call notices when it has finished.
        updateLaunches(0);
        return;
    }
    for (int i = 0; i < steps; ++i) {
        for (VskAircraft* a : aircraft_list_) {
            a->timeStep(physics_step_, *this);
            if (a == curr_aircraft_ && curr_cam_ == &chase_cam_)
                chase_cam_.updatePos(physics_step_, a->lat_, a->lon_, a->alt_, a->roll_ * Amx::rad_to_deg,
                                     a->pitch_ * Amx::rad_to_deg, a->heading_ * Amx::rad_to_deg);
        }
        // Kept outside the loop over the aircraft, because it may remove the tug from the very
        // list being walked.
        updateLaunches(1);
    }
    // With zero steps the loop above never ran, so the ends of launches are checked here.
    if (steps == 0) updateLaunches(0);
    for (VskAircraft* a : aircraft_list_) a->updateSounds(*this);
}

// Advances the launches by the given number of steps, then looks for their ends; with 0 it does
// only the latter. Tow, tug and winch are handled apart, since the tug outlasts the tow.
void VskFlightModule::updateLaunches(int steps) {
    VskAircraft* glider = player_aircraft_;
    if (aerotow_ && tug_aircraft_ && tow_rope_ && glider && tug_aircraft_->tow_hook_ && glider->tow_hook_) {
        for (int i = 0; i < steps; ++i) aerotow_->update(physics_step_, *tow_rope_, *tug_aircraft_, *glider);
        // The climb on tow, every 100 m, for the pilot's log.
        int const hundreds = static_cast<int>(aboveGround(*glider, terrain()) / 100.0);
        if (hundreds > tow_height_logged_) {
            tow_height_logged_ = hundreds;
            Kbx::log.logPrintf(Kbx::LOG_INFO, "On tow: %d m above the ground", hundreds * 100);
        }
        // A broken rope or a release at either end finishes the tow, and both hooks are then
        // opened so that neither stays attached alone. The rope object is kept, as the log line
        // below still reads it.
        if (tow_rope_->broken_ || !tug_aircraft_->tow_hook_->attached_ || !glider->tow_hook_->attached_) {
            tug_aircraft_->tow_hook_->attached_ = false;
            glider->tow_hook_->attached_ = false;
            aerotow_->end(*glider);
            aerotow_.reset();
            Kbx::log.logPrintf(Kbx::LOG_INFO, "Aerotow ended%s at %.0f m above the ground",
                               tow_rope_->broken_ ? " by a broken rope" : "", aboveGround(*glider, terrain()));
        }
    }
    if (tug_aircraft_) {
        auto const* pilot = dynamic_cast<VskTowPilot const*>(tug_aircraft_->autopilot_);
        if (pilot && pilot->finished_) {
            // The rope goes with its tug.
            aerotow_.reset();
            tow_rope_.reset();
            // Taken off the list while the object still exists, then deleted. Setting the pointer
            // to null is what turns off all later tests for a tug.
            removeAircraft(tug_aircraft_);
            delete tug_aircraft_;
            tug_aircraft_ = nullptr;
            Kbx::log.logPuts(Kbx::LOG_INFO, "Towplane left the flight");
            // The others drop the tug at once, not after its fixes stop.
            sendTugGone();
        }
    }
    if (winch_launch_ && winch_ && glider) {
        // Noted before the steps and compared after them, which shows a release that happened in
        // between.
        bool const hooked = engaged(glider->winch_hook_);
        for (int i = 0; i < steps; ++i) winch_launch_->update(physics_step_, *winch_, *glider);
        // The climb on the cable, every 100 m, as on tow.
        int const hundreds = static_cast<int>(aboveGround(*glider, terrain()) / 100.0);
        if (hooked && hundreds > tow_height_logged_) {
            tow_height_logged_ = hundreds;
            Kbx::log.logPrintf(Kbx::LOG_INFO, "On the winch: %d m above the ground", hundreds * 100);
        }
        if (hooked && !engaged(glider->winch_hook_))
            Kbx::log.logPrintf(Kbx::LOG_INFO, "Winch launch: released at %.0f m above the ground",
                               aboveGround(*glider, terrain()));
        // The launch lasts until the winch stops, not just until the glider lets go. A glider
        // still hooked on is freed at that point.
        if (!winch_->running_) {
            if (glider->winch_hook_) glider->winch_hook_->attached_ = false;
            winch_launch_->end(*glider);
            winch_launch_.reset();
            Kbx::log.logPuts(Kbx::LOG_INFO, "Winch launch ended");
        }
    }
}

// Every rope and winch follows one pattern: decide whether it is in use, update its shape only
// then, and hide it otherwise.
void VskFlightModule::drawLaunches() {
    AmxPoint3d const& origin = TzxTerrain::curr_origin_;
    auto show = [](VskCableVisualHook* hook, bool on) {
        if (auto* visual = dynamic_cast<VskCableVisual*>(hook)) visual->group_->hidden_ = !on;
    };
    if (tow_rope_) {
        // The rope outlives the tow until the tug leaves, so it has to be hidden in the meantime.
        bool const towing = aerotow_ && tug_aircraft_ && player_aircraft_;
        if (towing) tow_rope_->updateGfx(*tug_aircraft_, *player_aircraft_, origin);
        show(tow_rope_->visual_, towing);
    }
    for (PeerLaunch& slot : peer_launches_) {
        VskAircraft* peer = slot.aircraft;
        if (slot.rope) {
            bool const on = peer && slot.towplane && slot.towplane->active_ && peerCurrent(*peer) &&
                            engaged(peer->tow_hook_);
            if (on) slot.rope->updateGfx(*slot.towplane, *peer, origin);
            show(slot.rope->visual_, on);
        }
        if (slot.winch) {
            // A peer's winch shows for either kind of hook, and also after the release for as long
            // as it runs.
            bool const on = peer && (engaged(peer->tow_hook_) || engaged(peer->winch_hook_) || slot.winch->running_) &&
                            peerCurrent(*peer);
            if (on) {
                slot.winch->updateMP(*peer, Vsk::sim_time / 1000.0);
                slot.winch->updateGfx(origin);
            }
            show(slot.winch->visual_, on);
        }
    }
    if (winch_) {
        bool const launching = winch_launch_ && player_aircraft_;
        if (launching) winch_->updateGfx(origin);
        show(winch_->visual_, launching);
    }
}

bool VskFlightModule::launchKeyPressed(int key) { return app_ && launchKey(app_->keyboard_, key); }

// Returns true when the key is used up. Space starts a waiting launch, trying tow, winch and UAV
// in that order; the other keys act on a launch in progress.
bool VskFlightModule::launchKey(VskKeyboard const& keys, int key) {
    using F = VskKeyboard::Function;
    auto bound = [&](F f) { return keys.binding(f) == key; };
    auto* tow_pilot = tug_aircraft_ ? dynamic_cast<VskTowPilot*>(tug_aircraft_->autopilot_) : nullptr;
    bool const tug_hooked = tow_pilot && aerotow_ && engaged(tug_aircraft_->tow_hook_);

    if (bound(F::space)) {
        // A waiting launch starts; otherwise the key keeps its view reset.
        if (tow_pilot && !tow_pilot->active_ && !tow_pilot->finished_) {
            tow_pilot->start();
            return true;
        }
        if (winch_launch_ && !winch_launch_->started_) {
            winch_launch_->start();
            Kbx::log.logPuts(Kbx::LOG_INFO, "Winch launch started");
            return true;
        }
        auto* uav = player_aircraft_ ? dynamic_cast<VskUAVPilot*>(player_aircraft_->autopilot_) : nullptr;
        if (uav && !uav->active_ && !uav->landing_) {
            uav->start();
            return true;
        }
        return false;
    }
    if (bound(F::release)) {
        if (player_aircraft_)
            Kbx::log.logPrintf(Kbx::LOG_INFO, "Release key at %.0f m above the ground",
                               aboveGround(*player_aircraft_, terrain()));
        if (tow_pilot) {
            // With a tug still waiting this key starts the tow; only an active one is released.
            // The joystick's towRelease calls aerotowRelease directly and so cannot start
            // anything.
            if (!tow_pilot->active_)
                tow_pilot->start();
            else
                aerotowRelease();
        }
        if (winch_launch_ && winch_launch_->started_ && winch_ && winch_->running_) aerotowRelease();
        return true;
    }
    bool const up = bound(F::inc_towspeed);
    if (up || bound(F::dec_towspeed)) {
        // The change carries its sign: up is 5 km/h, about 1.39 m/s, and down is -1.39 m/s. The
        // dec calls below receive the negative value.
        double const dv = (up ? 5.0 : -5.0) * Vsk::kmh2ms;
        // A running winch has precedence over a tug. With neither, the key is still taken, but
        // there is no change and no message.
        if (winch_launch_ && winch_launch_->started_ && winch_ && winch_->running_) {
            if (up)
                winch_->incTargetSpeed(dv);
            else
                winch_->decTargetSpeed(dv);
            shortMessage(formatted(up ? "Increasing winch towing speed to %.1f km/h"
                                      : "Decreasing winch towing speed to %.1f km/h",
                                   winch_->target_speed_ * Vsk::ms2kmh));
        } else if (tug_hooked) {
            if (up)
                tow_pilot->incTowingSpeed(dv);
            else
                tow_pilot->decTowingSpeed(dv);
            shortMessage(formatted(up ? "Increasing towing speed to %.1f km/h" : "Decreasing towing speed to %.1f km/h",
                                   tow_pilot->best_climb_speed_ * Vsk::ms2kmh));
        }
        return true;
    }
    bool const right = bound(F::towright);
    if ((right || bound(F::towleft)) && tug_hooked) {
        if (right)
            tow_pilot->incTowingHeading(10.0);
        else
            tow_pilot->decTowingHeading(-10.0);
        shortMessage(formatted(right ? "Towplane turning right heading %.0f" : "Towplane turning left heading %.0f",
                               tow_pilot->tow_heading_));
        return true;
    }
    // Without a tug on the rope the turn keys fall through to later bindings.
    return false;
}
