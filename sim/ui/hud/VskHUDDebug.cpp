// The HUD's debug page (debug_mode in mode 1): what the viewed aircraft's
// models hold, row by row beside the flight-data lines, and the terrain's
// and textures' caches at the bottom left.

#include <algorithm>
#include <cmath>
#include <string>

#include "Amx.h"
#include "forest/TzxForestGen.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskAutoPilot.h"
#include "engines/VskEngineModel.h"
#include "VskFlightView.h"
#include "VskHumanPilot.h"
#include "VskScriptAircraft.h"
#include "hud/VskEngineLines.h"
#include "hud/VskHUD.h"
#include "mass/VskAircraftMass.h"

using VskEngineLines::fuel_density;

// Rows sit 12 px apart and count downward from fixed anchors: top for the left column, the screen
// height for the right, and y = 22 upward for the caches. Most offsets are constants, so a new row
// needs a free slot or a shift of everything below it.
void VskHUD::drawDebugLines(VskFlightView const& flight, VskAircraft const& ac, int top) {
    int const H = getHeight();
    // The division by four comes first and drops the remainder: a width of 1366 gives 3 * 341 + 10
    // = 1033.
    int const left = 10, right = 3 * (getWidth() / 4) + 10;
    VskAircraftControls const* c = ac.controls_;

    // Left column: attitude, controls and what the pilots hold.
    int const R = top;
    // Angles are held in radians and speeds in m/s; the factor 3.6 makes km/h, so 30 m/s prints as
    // 108.00.
    pagePrintf(left, R, "roll: %.2lf pitch: %.2lf yaw: %.2lf EAS: %.2lf", ac.roll_ * Amx::rad_to_deg,
               ac.pitch_ * Amx::rad_to_deg, ac.heading_ * Amx::rad_to_deg, ac.eas_ * 3.6);
    // Without controls these four rows stay blank; the wing flex row keeps its place at R - 60
    // either way.
    if (c) {
        // Trim adds to the stick and the sum is held to full travel: 0.8 with a trim of 0.3 prints
        // 1.00.
        double const elevator = std::clamp(c->elevator_ + c->elevator_trim_, -1.0, 1.0);
        pagePrintf(left, R - 12, "ailerons: %.2f elevator: %.2f rudder: %.2f", c->ailerons_, elevator, c->pedals_);
        pagePrintf(left, R - 24, "airbrake: %.2f throttle: %.2f", c->airbrakes_, c->throttle_);
        pagePrintf(left, R - 36, "propPitch: %.2f mixture: %.2f turbo: %.2f", c->prop_pitch_lever_, c->mixture_,
                   c->turbo_lever_);
        pagePrintf(left, R - 48, "FuelValve: %d Magnetos: %d", c->fuel_valve_, c->magnetos_);
    }
    pagePrintf(left, R - 60, "wingflex: %.2f", ac.wing_flex_);
    // M is the lowest row used so far. The autopilot's rows hang from it, starting at R - 84 below
    // a human pilot's row and at R - 72 without one.
    int M = R - 60;
    // The cast gives null for a missing pilot as well as for one of another kind, so one test
    // covers both.
    if (auto const* pilot = dynamic_cast<VskHumanPilot const*>(ac.human_pilot_)) {
        pagePrintf(left, R - 72, "blackout level: %.2f awareness level: %.2f", pilot->blackout_level_,
                   pilot->awareness_level_);
        M = R - 72;
    }
    if (auto const* ap = dynamic_cast<VskAutoPilot const*>(ac.autopilot_)) {
        pagePrintf(left, M - 12, "TargetHdg: %.2f TargetHdgF: %.2f", ap->heading_target_, ap->heading_target_filtered_);
        pagePrintf(left, M - 24, "TargetAlt: %.2f TargetAltF: %.2f", ap->altitude_target_,
                   ap->altitude_target_filtered_);
        pagePrintf(left, M - 36, "TargetSpeed: %.2f TargetSpeedF: %.2f", ap->speed_target_ * 3.6,
                   ap->speed_target_filtered_ * 3.6);
        // The course line is held unfiltered.
        pagePrintf(left, M - 48, "TargetTrackHdg: %.2f TargetTrackHdgF: %.2f", ap->course_, ap->course_);
    }

    // Right column: mass, motion, air and engine.
    int B = H - 24;
    // B is the row the rest of this column counts from. With a mass model the vertical speed lands
    // at H - 72, below the three mass rows; without one it moves up to H - 36 and leaves no gap.
    if (VskAircraftMass const* mass = ac.mass_model_) {
        B = H - 60;
        pagePrintf(right, H - 36, "C.G.: [ %.2lf %.2lf %.2lf ] m", mass->cg_.x, mass->cg_.y, mass->cg_.z);
        // No configuration means an area of zero, and the wing loading then prints as 0.0 instead
        // of dividing by it. With 450 kg on 10 m2 it prints 45.0.
        double const area = ac.config_ ? ac.config_->wing_area_ : 0.0;
        pagePrintf(right, H - 48, "w: %.2lf l  m: %.2lf kg  W: %.1lf kg/m2", mass->water_mass_, mass->total_mass_,
                   area > 0.0 ? mass->total_mass_ / area : 0.0);
        pagePrintf(right, H - 60, "fuel: %.2lf l", mass->fuel_mass_ / fuel_density);
    }
    AmxVector3d const g = ac.calcGForce();
    // The local velocity's z axis points down, so the sign is turned: a climb at 2 m/s is held as
    // -2 and prints as 2.00.
    pagePrintf(right, B - 12, "Vert. speed: %.2lf m/s G Force: %.2lf", -ac.v_ned_.z, -g.z);
    pagePrintf(right, B - 24, "Sideslip. speed: %.2lf m/s", ac.v_air_.y);
    AmxVector3d wind;
    // A replayed aircraft carries its own wind; for any other the atmosphere is asked at the
    // aircraft.
    if (auto const* replay = dynamic_cast<VskScriptAircraft const*>(&ac))
        wind = replay->wind_;
    else
        wind = flight.atmosphere().getWinds(ac);
    pagePrintf(right, B - 36, "wind: [ %.2lf %.2f %.2f ] m/s", wind.x, wind.y, wind.z);
    pagePrintf(right, B - 48, " abs: %.2lf m/s %.2lf deg",
               std::sqrt(wind.x * wind.x + wind.y * wind.y + wind.z * wind.z),
               std::atan2(wind.x, wind.y) * Amx::rad_to_deg);
    pagePrintf(right, B - 72, "Vgnd: [ %.2lf %.2f %.2f ] m/s", ac.v_ned_.x, ac.v_ned_.y, ac.v_ned_.z);
    pagePrintf(right, B - 84, "Vair: [ %.2lf %.2f %.2f ] m/s", ac.v_air_.x, ac.v_air_.y, ac.v_air_.z);
    pagePrintf(right, B - 96, "Aloc: [ %.2lf %.2f %.2f ] m/s", ac.accel_body_.x, ac.accel_body_.y, ac.accel_body_.z);
    pagePrintf(right, B - 108, "vario: %.2lf m/s int: %.2lf m/s l/d: %.1lf", ac.te_vario_, ac.te_average_,
               ac.glide_ratio_);
    pagePrintf(right, B - 120, "alpha: %.2lf deg beta: %.2lf deg", ac.alpha_ * Amx::rad_to_deg,
               ac.beta_ * Amx::rad_to_deg);
    // Shaft and propeller, then what the kind of engine adds, row by row.
    if (VskEngineModel const* engine = ac.engine_) {
        // The number of rows depends on the engine, so y runs along with the list instead of using
        // fixed offsets.
        int y = B - 132;
        for (std::string const& line : VskEngineLines::lines(*engine)) {
            pagePrint(right, y, line);
            y -= 12;
        }
    }

    // Bottom left: caches and queues.
    double used = 0.0, budget = 0.0;
    flight.textureCache(used, budget);
    pagePrintf(left, 22, "geometry cache: %.2f, max: %.2f, texture cache: %.2f, max: %.2f",
               static_cast<double>(TzxTerrain::memsize_) / 1e6, static_cast<double>(TzxTerrain::max_memsize_) / 1e6,
               used / 1e6, budget / 1e6);
    // The tri figure counts five for each l1 tree and one for each l0 tree: 100 and 200 of them
    // give 700.
    pagePrintf(left, 34, "Trees: %d (%d + %d) tri = %d KTrees/sec: %d", Tzx::num_trees_l1 + Tzx::num_trees_l0,
               Tzx::num_trees_l1, Tzx::num_trees_l0, 5 * Tzx::num_trees_l1 + Tzx::num_trees_l0, Tzx::trees_per_second);
    // The queues are summed over all terrains of the group; without a group the row still appears,
    // with zeros.
    int in_q = 0, out_q = 0;
    if (TzxTerrainGroup const* group = flight.terrainGroup())
        for (auto const& t : group->terrains_) {
            in_q += t->getInputQueueSize();
            out_q += t->getOutputQueueSize();
        }
    pagePrintf(left, 46, "In Q: %d Out Q: %d", in_q, out_q);
    double in_rate = 0.0, out_rate = 0.0;
    long long in_total = 0, out_total = 0;
    // This is the topmost row of the block, so leaving it out when there are no figures opens no
    // gap.
    if (flight.bandwidth(in_rate, out_rate, in_total, out_total))
        pagePrintf(left, 58, "Bandwidth: in %.1f B/sec, out %.1f B/sec, total data: in %lld bytes, out %lld bytes",
                   in_rate, out_rate, in_total, out_total);
}
