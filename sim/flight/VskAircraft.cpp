/*
 * Advances one aircraft through a simulation step and passes the result on to its logs, scoring
 * and displays. In a step the state is moved first, then the forces and moments of all sources are
 * summed and turned into accelerations for later use. Filters, wing flex, target waypoint, flight
 * log and fixes follow, because they read what the sums and the tow flags have become. Optional
 * parts are null when absent, so they are tested before use, and the small getters give a neutral
 * value instead. Messages wait in a queue that each step empties, even once the aircraft is
 * inactive.
 */
#include "VskAircraft.h"

#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFlightContext.h"
#include "VskFlightLogNames.h"
#include "VskOptions.h"
#include "VskSimClock.h"
#include "aero/VskAeroModel.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskFlightLogHook.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskPanelHook.h"
#include "hooks/VskParticleHook.h"
#include "hooks/VskPilot.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskTowHook.h"
#include "hooks/VskVisualHook.h"
#include "mass/VskAircraftMass.h"
#include "task/VskTask.h"
#include "task/VskWayPoint.h"

namespace {

// Colour of the aircraft's messages on the HUD.
constexpr VskColor4f message_colour(1.0f, 0.0f, 0.0f, 0.5f);

// Wake behind a tow plane: the direction in the tow plane's body axes
// (behind and about 10 degrees below) in which a towed glider meets it most.
AmxVector3d const wake_dir(-5.5, 0.0, 1.0);
// Square root of 5.5 * 5.5 + 1.0 * 1.0 = 31.25. It has to be changed together with wake_dir, or
// the wake angle comes out wrong.
constexpr double wake_dir_length = 5.5901699437494745;

// Returns a copy. In a call such as orDefault(...).c_str() the copy lives until the whole
// statement ends, long enough for the log call.
std::string orDefault(std::string const& s, char const* fallback) { return s.empty() ? fallback : s; }

}  // namespace

VskAircraft::VskAircraft() {
    {
        // The inner braces end the scope right after the configuration is made, so nothing later
        // in the constructor is made under it.
        VskPartPool::Scope const in_parts(parts_);
        config_ = new VskAircraftConfig;
    }
    // Eight and a half minutes of fixes (10 KB) before the log first
    // grows: doubling from one fix, a fleet's logs would move together
    // every few fixes in the first minutes, however staggered.
    fixes_.reserve(initial_fix_capacity);
    for (int i = 0; i < 3; ++i) {
        accel_filter_[i].tau_ = 0.16;
        omega_dot_filter_[i].tau_ = 0.16;
    }
}

// The header only declares these types, and deleting them needs their full definitions. A new
// owned pointer therefore needs both a delete here and its header included above. Null pointers
// need no test.
VskAircraft::~VskAircraft() {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "killing VskAircraft: reg = %s, comp = %s, pilot = %s",
                       orDefault(registration_, "XX-XXX").c_str(), orDefault(comp_id_, "XX").c_str(),
                       orDefault(pilot_name_, "Unknown Pilot").c_str());
    delete config_;
    delete aero_model_;
    delete engine_;
    delete mass_model_;
    delete controls_;
    delete tow_hook_;
    delete winch_hook_;
    delete autopilot_;
    delete ext_visual_;
    delete int_visual_;
    delete task_;
    delete waypoint_;
    delete prev_waypoint_;
    delete human_pilot_;
    delete sound_;
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "~VskAircraft done");
    delete flight_log_;
    // Comes after the log object is deleted, so the name stays taken for as long as the log
    // exists.
    VskFlightLogNames::release(this);
    delete panel_;
    delete ribbon_;
    delete label_;
    delete geo_node_;
    delete particles_;
}

void VskAircraft::timeStep(double dt, VskFlightContext const& context) {
    VskAtmosphere const& atmosphere = context.atmosphere();
    TzxGroundQuery const& terrain = context.terrain();

    if (active_) {
        if (autopilot_) autopilot_->timeStep(dt, *this, context);

        // This runs before the step's forces are known, so the accelerations found further down
        // can act on the motion from the next step at the earliest.
        updatePosVelAtt(dt, atmosphere, terrain);
        if (mass_model_) mass_model_->timeStep(dt, *this, atmosphere);
        config_->updateSTFparameters(*this);

        if (label_) label_->setHidden(context.isCockpitViewOf(*this));
        if (geo_node_) geo_node_->place(lat_, lon_, alt_ + 1.0);
        // Turns simulated time into real time: at a time scale of 4, a step of 0.02 s counts as
        // 0.005 s for the label.
        if (label_) label_->update(dt / Vsk::time_scale, *this);

        // The canopy closes by itself once the aircraft rolls.
        if (controls_ && controls_->canopy_open_ && v_abs_ > 5.0) {
            // Clearing the flag makes this happen once for each opening, so the models are not
            // told to close in every step.
            controls_->canopy_open_ = false;
            if (ext_visual_) ext_visual_->closeCanopy();
            if (int_visual_) int_visual_->closeCanopy();
        }

        // Forces and moments, in this order.
        force_sum_.set(0.0, 0.0, 0.0);
        moment_sum_.set(0.0, 0.0, 0.0);
        if (aero_model_) {
            aero_model_->timeStep(dt, *this, atmosphere);
            // Assigned rather than added, which is right only while the aerodynamic model is the
            // first source after the sums are cleared.
            force_sum_ = aero_model_->force_;
            moment_sum_ = aero_model_->moment_;
        }
        // Height above the ground found under the aircraft. It is also used in the log lines
        // below, so it is worked out even when the gear is skipped.
        double const height = alt_ - search_triangle_.height_;
        if (height < gear_height_limit) {
            gear_.timeStep(dt, *this, terrain);
            force_sum_ += gear_.force_;
            moment_sum_ += gear_.moment_;
        }
        if (engine_) {
            engine_->timeStep(dt, *this, atmosphere);
            force_sum_ += engine_->force_;
            moment_sum_ += engine_->moment_;
        }
        // Both flags are decided anew in each step. This must come before addTurbulence, which
        // looks for the wake only when towed, and before recordFix, which marks towed fixes.
        towed_ = false;
        if (tow_hook_ && tow_hook_->attached_) {
            force_sum_ += tow_hook_->force_;
            moment_sum_ += tow_hook_->moment_;
            towed_ = true;
        }
        winch_attached_ = false;
        if (winch_hook_ && winch_hook_->attached_) {
            force_sum_ += winch_hook_->force_;
            moment_sum_ += winch_hook_->moment_;
            winch_attached_ = true;
        }
        addTurbulence(dt, atmosphere);
        force_sum_ += turb_force_;
        moment_sum_ += turb_moment_;
        force_sum_ += ext_force_;
        moment_sum_ += ext_moment_;

        if (mass_model_) {
            updateAccel(force_sum_, moment_sum_, *mass_model_, *config_);
            // A model fed absurd numbers (an overflowing coefficient, an
            // infinite value in a file) must not turn the state into NaN for
            // good: that step the aircraft feels gravity only.
            if (!accel_ned_.isFinite() || !omega_dot_.isFinite()) {
                if (!bad_force_logged_) {
                    bad_force_logged_ = true;
                    Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s: force or moment not finite, ignored", comp_id_.c_str());
                }
                // The sums are what the step applied: the g-meter and the
                // water valves read them.
                force_sum_.set(0.0, 0.0, 0.0);
                moment_sum_.set(0.0, 0.0, 0.0);
                // The axes are north, east and down, so gravity is positive in z.
                accel_ned_.set(0.0, 0.0, Vsk::gravity_accel);
                omega_dot_.set(0.0, 0.0, 0.0);
                accel_body_ = local_to_body_ * accel_ned_ + omega_.cross(v_body_);
            }
        }

        double const force = force_sum_.length();
        // Only logs; the step goes on with the same values. The altitude test takes the absolute
        // value, so an aircraft that has sunk far below the ground is reported too.
        if (force > 100000.0 || std::fabs(alt_) > 10000.0) {
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Excessive force: %s", comp_id_.c_str());
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "F = [%lf, %lf, %lf], |F| = %lf", force_sum_.x, force_sum_.y, force_sum_.z,
                               force);
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "gear = %lf, aero = %lf, d_gnd = %lf", gear_.force_.length(),
                               aero_model_ ? aero_model_->force_.length() : 0.0, height);
        }

        for (int i = 0; i < 3; ++i) {
            // Filtering comes after the check for finite values, since a NaN taken into a filter's
            // running value would stay there.
            accel_filtered_[i] = accel_filter_[i].eval(accel_ned_[i], dt);
            omega_dot_filtered_[i] = omega_dot_filter_[i].eval(omega_dot_[i], dt);
        }

        updateWingFlex(dt);
        updateTargetWaypoint(dt, context);

        log_timer_ += dt;
        // The timer restarts whether or not the record could be written, so a failed write is
        // tried again after the next interval and not in every step.
        if (log_timer_ > log_interval_) {
            writeFlightLog(context);
            log_timer_ = 0.0;
        }

        recordFix(dt, context);

        // The ribbon shows the last ten minutes. Signed arithmetic: shortly
        // after midnight the window starts before 0 instead of wrapping.
        if (ribbon_) {
            // With sim_time at 120000, two minutes after midnight, the window runs from -480 to
            // 120 seconds.
            double const now = static_cast<double>(Vsk::sim_time / 1000u);
            ribbon_->update(static_cast<float>(now - 600.0), static_cast<float>(now));
        }

        if (panel_) panel_->eomIter(dt, *this);
    }

    bool const user = context.isUserAircraft(*this);
    // Messages of other aircraft are dropped rather than kept, or their queues would grow without
    // end. This stands outside the active part so that the message from impact still gets out.
    while (!messages_.empty()) {
        if (user) context.addHudMessage(messages_.front(), message_colour, 2.0, 0);
        messages_.pop_front();
    }

    if (human_pilot_) human_pilot_->timeStep(dt, *this, context);
}

// Fills turb_force_ and turb_moment_ from smooth noise read along turb_time_, which runs faster
// with airspeed. Two strengths feed it: i from the atmosphere, and w with wm from the tow plane's
// wake.
void VskAircraft::addTurbulence(double dt, VskAtmosphere const& atmosphere) {
    // At a tas_ of 30 this moves 10 units per second through the noise. Inside the wake another 40
    // are added below, giving a much quicker shaking.
    turb_time_ += tas_ / 30.0 * 10.0 * dt;
    if (turb_time_ > 999999999999.0) turb_time_ = 0.0;

    turb_intensity_ = tas_ * tas_ * atmosphere.getTurbulence(*this);
    double const i = turb_intensity_;

    double w = 0.0;
    double wm = 0.0;
    if (towed_ && tow_hook_) {
        AmxVector3d const& d = tow_hook_->rope_dir_;
        double const len = d.length();
        if (len > 0.0) {
            // Cosine of the angle between the rope and the wake. The rope vector need not have
            // unit length, as its length is divided out, which is why a zero length is excluded
            // first.
            double const c = d.dot(wake_dir) / (len * wake_dir_length);
            // Rounding can push the cosine just past 1, where acos would give NaN, hence the
            // clamp.
            double const a = std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * Amx::rad_to_deg;
            if (a < 25.0) {
                turb_time_ += tas_ / 30.0 * 40.0 * dt;
                // Strongest in the middle of the wake and falling off quickly: 5000 at 0 degrees,
                // about 135 at 10 (5000 / 37) and about 22 at 25 (5000 / 226), where it is cut
                // off.
                w = 5000.0 / (1.0 + (0.6 * a) * (0.6 * a));
                wm = 0.3 * w;
            }
        }
    }

    // Calm air off the tow plane's wake: nothing to scale the noise by.
    if (i == 0.0 && w == 0.0 && wm == 0.0) {
        // Without this the values of the last rough step would stay and be added again in every
        // calm one.
        turb_force_.set(0.0, 0.0, 0.0);
        turb_moment_.set(0.0, 0.0, 0.0);
        return;
    }
    double const t = turb_time_;
    // The fixed offsets read the same noise at places far apart, so the six components do not rise
    // and fall together. The wake adds to the sideways and vertical force but not to the one along
    // the fuselage.
    turb_force_.set(i * turb_noise_.getNoise(t + 53.2345),  //
                    (i + w) * turb_noise_.getNoise(t + 6433.2456),
                    (i + w) * turb_noise_.getNoise(t + 6.4356));
    // Roll gets ten times the weight of yaw, and pitch 0.7 times.
    turb_moment_.set((i + wm) * 10.0 * turb_noise_.getNoise(t + 6435326.342),
                     (i + wm) * 0.7 * turb_noise_.getNoise(t + 634432235.64),
                     (i + wm) * turb_noise_.getNoise(t + 1235.64));
}

void VskAircraft::updateWingFlex(double dt) {
    double const aero_z = aero_model_ ? aero_model_->force_.z : 0.0;
    // Body z points down, so lift is negative and so is the ground's push on the gear. Subtracting
    // the gear force makes a push from below bend the tips down: no lift and a gear force of -3000
    // N give +3000 N.
    stepWingFlex(dt, aero_z - gear_.force_.z);
}

// Treats the wing as a damped spring with stiffness k and damping c. The step depends only on its
// arguments, the configuration and the water on board, so it can be run without the other models.
void VskAircraft::stepWingFlex(double dt, double force_z) {
    double constexpr g = 9.81;
    double const c = config_->wingflex_c_;
    double const k = config_->wingflex_k_;
    double const mw = config_->wingflex_mass_;
    double const water = mass_model_ ? mass_model_->water_mass_ : 0.0;
    double const accel =
        (force_z - 0.5 * g * water - 0.5 * g * mw - c * wing_flex_rate_ - k * wing_flex_) / (2.0 * mw);
    // The rate is updated first and the new rate then moves the flex. Using the old rate instead
    // would feed energy into the spring and make it less stable.
    wing_flex_rate_ += accel * dt;
    wing_flex_ += wing_flex_rate_ * dt;
    // A wing-flex mass of zero (or below) from the file lets the flex run
    // away to infinity and then NaN, which no limit below would catch.
    if (!std::isfinite(wing_flex_) || !std::isfinite(wing_flex_rate_)) {
        // Both values are reset, because a bad one left in either would spoil the other in the
        // next step.
        wing_flex_ = 0.0;
        wing_flex_rate_ = 0.0;
    }
    if (wing_flex_ > 10.0) wing_flex_ = 10.0;
    if (wing_flex_ < -10.0) wing_flex_ = -10.0;
}

// Refreshes the wind along the course about once a minute and retires the target once it is
// reached. Without a target nothing happens and the timer stands still.
void VskAircraft::updateTargetWaypoint(double dt, VskFlightContext const& context) {
    if (!waypoint_) return;
    waypoint_timer_ += dt;
    if (waypoint_timer_ > 58.15) {
        waypoint_timer_ = 0.0;
        double dist = 0.0;
        double bearing = 0.0;
        waypoint_->calcDistBearing(lat_, lon_, dist, bearing);
        double const b = bearing * Amx::deg_to_rad;
        AmxVector3d const w = context.atmosphere().getWinds(*this);
        double const s = std::sqrt(w.x * w.x + w.y * w.y);
        double angle = 0.0;
        // In still air the angle stays 0 and the division by s is avoided.
        if (s > 0.0) {
            // The angle is 0 when the vector w points straight against the course and pi when it
            // points along it. For a bearing of 90 degrees and w = (0, -5), c = (-5 * -1) / 5 = 1,
            // so the angle is 0.
            double const c = (w.x * -std::cos(b) + w.y * -std::sin(b)) / s;
            angle = std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
        }
        config_->updateWindComponent(s, angle, *this);
    }
    if (waypoint_->calcDist(lat_, lon_) < context.options().def_beercan) {
        // The reached waypoint becomes the previous one and ownership moves with it, so the older
        // one is deleted first. The target must then be cleared, or both pointers would own the
        // same object.
        delete prev_waypoint_;
        prev_waypoint_ = waypoint_;
        waypoint_ = nullptr;
    }
}

void VskAircraft::recordFix(double dt, VskFlightContext const& context) {
    fix_timer_ += dt;
    if (!(fix_timer_ > fix_interval_)) return;
    fix_timer_ = 0.0;

    VskFix fix;
    // Seconds as a float: late in the day neighbouring values lie about 0.008 s apart, which is
    // fine enough for fixes some two seconds apart.
    fix.time = static_cast<float>(Vsk::sim_time / 1000.0);
    fix.latitude = lat_;
    fix.longitude = lon_;
    fix.altitude = alt_;
    if (engine_ && engine_->power_ > 0.001) fix.flags |= VskFix::MOTOR;
    if (towed_) fix.flags |= VskFix::IGNORE;  // on aerotow: not scored
    double const ground_speed = std::sqrt(v_ned_.x * v_ned_.x + v_ned_.y * v_ned_.y) * 3.6;
    // Both must hold, so a slow glider high in a strong headwind is not taken as landed. 2.5 m/s
    // is 9 km/h and counts as slow, 3 m/s is 10.8 km/h and does not.
    if (ground_speed < 10.0 && alt_ - search_triangle_.height_ < 2.0) fix.flags |= VskFix::ON_GROUND;
    // Room is made before the push so that the growth follows the seeded, staggered scheme and not
    // the vector's own.
    VskGrowth::makeRoom(fixes_, fix_growth_seed_);
    fixes_.push_back(fix);

    // Scoring reads the list of fixes, so it comes after the new one is added.
    if (task_ && !task_->tps_.empty() && context.startGateOpen())
        task_->recalc(fix.time, fixes_, context.startGateTime());
}

void VskAircraft::updateTextLabel() {
    if (!label_) return;
    std::string text = type_;
    if (!comp_id_.empty()) text += " (" + comp_id_ + ")";
    label_->setText(text);
}

void VskAircraft::impact() {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft: %s, %s: impact!", type_.c_str(), registration_.c_str());
    if (sound_) sound_->setCrash();
    // Put at the front, so it is shown before any damage messages still waiting.
    messages_.push_front("Aircraft destroyed!");
    setActive(false);
    if (controls_) {
        // Close every valve: stepping the selector down from none would open all.
        controls_->setWater(0);
        controls_->throttle_ = 0.0;
    }
}

// Takes effect on looks, messages and sound only; no force or mass is changed here. Of several
// damages in one step, the last is shown first.
void VskAircraft::addDamage(std::string const& text, std::string const& part) {
    if (!part.empty()) {
        if (ext_visual_) ext_visual_->hidePart(part);
        if (int_visual_) int_visual_->hidePart(part);
    }
    std::string const message = "Structural damage: " + text;
    messages_.push_front(message);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft: %s, %s: %s", type_.c_str(), registration_.c_str(), message.c_str());
    if (sound_) sound_->setDamage();
}

void VskAircraft::setActive(bool active) {
    active_ = active;
    if (ext_visual_) ext_visual_->setShadowEnabled(active);
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft: %s, %s: active = %s", type_.c_str(), registration_.c_str(),
                       active ? "true" : "false");
}

AmxVector3d VskAircraft::calcGForce() const {
    if (!active_ || !mass_model_) return AmxVector3d(0.0, 0.0, -1.0);
    // The sum leaves gravity out, so it holds just what the pilot feels. An upward force of twice
    // the weight gives (0, 0, -2), and free fall gives zero.
    return force_sum_ * (mass_model_->inv_mass_ / Vsk::gravity_accel);
}

AmxPoint3d VskAircraft::cg() const { return mass_model_ ? mass_model_->cg_ : AmxPoint3d(); }

double VskAircraft::totalMass() const { return mass_model_ ? mass_model_->total_mass_ : 0.0; }

double VskAircraft::structureMass() const { return mass_model_ ? mass_model_->structure_mass_ : 0.0; }

double VskAircraft::fuelMass() const { return mass_model_ ? mass_model_->fuel_mass_ : 0.0; }

int VskAircraft::highestFuelTank(int otherwise) const { return mass_model_ ? mass_model_->max_tank_number_ : otherwise; }

int VskAircraft::emptyFuelTanks() const { return mass_model_ ? mass_model_->num_empty_tanks_ : 0; }

double VskAircraft::throttle() const { return controls_ ? controls_->throttle_ : 0.0; }

double VskAircraft::airbrakes() const { return controls_ ? controls_->airbrakes_ : 0.0; }

bool VskAircraft::gearDown() const { return controls_ && controls_->gear_down_; }

int VskAircraft::fuelValve() const { return controls_ ? controls_->fuel_valve_ : 0; }

// The setting counts valves from the lowest: at 2, valves 1 and 2 are open and valve 3 is closed.
bool VskAircraft::waterValveOpen(int valve) const { return controls_ && controls_->open_water_valves_ >= valve; }

double VskAircraft::maccready() const { return controls_ ? static_cast<double>(controls_->maccready_) : 0.0; }

double VskAircraft::engineExtension() const { return engine_ ? engine_->extension_ : 0.0; }

VskFuelBurner const* VskAircraft::fuelBurner() const { return engine_ ? engine_->asFuelBurner() : nullptr; }

double VskAircraft::massFactor() const { return config_ ? config_->mass_factor_ : 1.0; }

double VskAircraft::calcVSTF() const { return config_->vSTF(*this); }

double VskAircraft::calcTrueVSTF(VskAtmosphere const& atmosphere) const {
    double const v = calcVSTF();
    // EAS = TAS sqrt(rho / rho0).
    double const f = atmosphere.getSqrtDensityFactor(alt_);
    // The density factor converts the speed: 120 km/h at a factor of 0.8 becomes 150 km/h true. A
    // factor of zero or less cannot be divided by sensibly, so the speed is returned as it is.
    return f > 0.0 ? v / f : v;
}

double VskAircraft::calcVSinkMc() const { return config_->vSinkMc(*this); }

double VskAircraft::calcVAvgMc() const { return config_->vAvgMc(*this); }

void VskAircraft::updateSounds(VskFlightContext const& context) {
    if (sound_) sound_->update(*this, context);
}

void VskAircraft::recalcTask(double time) {
    if (task_) task_->recalc(time, fixes_, -1);
}

void VskAircraft::setWayPoint(VskWayPoint const& wp) {
    delete prev_waypoint_;
    prev_waypoint_ = waypoint_;
    waypoint_ = new VskWayPoint(wp);
    // Far above the 58.15 s limit in updateTargetWaypoint, so the next active step works out the
    // wind for the new course at once.
    waypoint_timer_ = 10000.0;
}

void VskAircraft::setWayPoint(double lat, double lon, std::string const& name) {
    VskWayPoint wp;
    wp.latitude = lat;
    wp.longitude = lon;
    wp.name = name;
    setWayPoint(wp);
}

void VskAircraft::updateGfx(double dt, VskFlightContext& context) {
    // The flag stays set while the outside model is hidden, so the textures are made when it is
    // first seen and not before.
    if (textures_dirty_ && ext_visual_ && !ext_visual_->isHidden()) {
        ext_visual_->setRegistrationTex(registration_, reg_color_, 256);
        ext_visual_->setCompTex(comp_id_, comp_color_, 128);
        textures_dirty_ = false;
    }
    // Everything below, the spray included, is skipped without controls.
    if (!controls_) return;

    if (int_visual_) {
        if (!int_visual_->isHidden()) {
            int_visual_->updateControls(*this);
            // wing_flex_ is positive downwards and the model is given the opposite sign.
            int_visual_->setWingFlex(-wing_flex_);
        }
        // Runs for a hidden model too, so a movement such as the closing canopy is not left half
        // done when the view changes.
        int_visual_->updateAnimations(dt);
    }
    if (ext_visual_) {
        if (!ext_visual_->isHidden()) {
            ext_visual_->updateControls(*this);
            ext_visual_->setWingFlex(-wing_flex_);
            if (mass_model_) ext_visual_->updateCG(mass_model_->cg_);
        }
        ext_visual_->updateAnimations(dt);
        // Shadows only near the ground.
        ext_visual_->updateShadow(alt_ - search_triangle_.height_ < 80.0, context.sunDirection());
    }
    if (particles_) {
        // The mass model goes first, so the spray is drawn from values of this frame.
        if (mass_model_) mass_model_->updateGfx(dt, *this, context.atmosphere());
        particles_->update(dt, *this);
    }
}

void VskAircraft::setTrackThickness(int thickness) {
    if (ribbon_) ribbon_->setThickness(thickness);
}

// Colours the label as well, so a label colour of its own has to be set after this call.
void VskAircraft::setTrackColor(VskColor4f const& c) {
    if (ribbon_) ribbon_->setColor(c);
    if (label_) label_->setColor(c);
}

VskColor4f VskAircraft::getTrackColor() const {
    return ribbon_ ? ribbon_->getColor() : VskColor4f(0.0f, 1.0f, 0.0f, 1.0f);
}

void VskAircraft::setLabelColor(VskColor4f const& c) {
    if (label_) label_->setColor(c);
}

VskColor4f VskAircraft::getLabelColor() const {
    return label_ ? label_->getColor() : VskColor4f(1.0f, 0.9f, 0.0f, 1.0f);
}
