/*
 * Steers a simulated glider by setting flags and targets that the base class then flies. timeStep
 * keeps the waypoint list up to date, computes the arrival height over the first waypoint, then
 * hands over to circle or cruise, and runs the base step last. The two phases pass control through
 * circling_ and cruising_ and share phase_time_, which restarts at each change of phase. Work that
 * must wait or be redone is requested through route_changed_ and final_glide_planned_, which later
 * steps pick up. Searches draw on a per-frame budget shared through the flight context, so a
 * refused one is retried later.
 */
#include "VskSoaringPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Amx.h"
#include "AmxGeo.h"
#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskFlightContext.h"
#include "VskGeoMath.h"
#include "VskSearchBudget.h"
#include "task/VskTask.h"

namespace {

constexpr double reach_distance = 450.0;       // m: a waypoint counts as reached
// Kept as an angle on the earth's surface; timeStep multiplies it by Amx::meters_per_radian to get
// the 50 m back.
constexpr double follow_arc = 7.853353315443765e-6;  // rad: 50 m from the player
constexpr double probe_clear = 66.66667;       // m of clearance a side probe needs
constexpr double final_glide_mc_limit = 5.0;   // m/s, as after a thermal
constexpr double mc_raise_interval = 2.0;      // s between final-glide raises

// std::fmod keeps the sign of its first argument, so a negative remainder needs one more turn: -30
// becomes 330, and 380 becomes 20.
double wrap360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

}  // namespace

// The speed filter starts at 100 km/h, far above the 3 km/h limit in timeStep, so an aircraft that
// begins at rest is not taken for a finished one at once. The random side spreads followers to the
// left and right of the player.
VskSoaringPilot::VskSoaringPilot() {
    ground_speed_filter_.value_ = 100.0;
    ground_speed_filter_.tau_ = 2.0;
    climb_filter_.tau_ = 30.0;
    follow_side_ = (random() & 1) ? -1 : 1;
}

VskSoaringPilot::~VskSoaringPilot() = default;

// Call this after initialize, which puts skill_ back to 1.0. The random part runs from -0.05 to
// +0.05, so 0.9 ends between 0.85 and 0.95.
void VskSoaringPilot::setSkillLevel(double skill) {
    float const r = static_cast<float>(random() & 0x7fff);
    skill_ = static_cast<float>(skill) + (r / 32767.0f * 0.1f - 0.05f);
}

bool VskSoaringPilot::initialize(char const* file) {
    if (!VskAutoPilot::initialize(file)) return false;
    ground_heading_set_ = false;
    rudder_on_ = speed_pitch_on_ = pitch_on_ = roll_on_ = true;
    speed_target_ = 110.0 / 3.6;
    thermal_bank_on_ = false;
    phase_time_ = 0.0;
    thermal_entry_alt_ = 0.0;
    final_glide_ = final_glide_planned_ = last_leg_ = false;
    start_ok_ = too_high_ = task_started_ = task_ended_ = false;
    start_height_ = 9999.0;
    // Beyond reach_distance on purpose: timeStep tests the distance left by the previous step, so
    // the first step must not find a waypoint already reached.
    wp_dist_ = 10000.0;
    avoided_thermal_ = nullptr;
    skill_ = 1.0;
    std::cerr << "Soaring pilot initialized! \n";
    return true;
}

void VskSoaringPilot::log(VskAircraft const& aircraft, std::string const& text) const {
    // One write per report: standard error is unbuffered, and a hundred
    // pilots planning in one frame would otherwise make a system call per piece.
    std::cerr << ("AI pilot = " + aircraft.pilot_name_ + text);
}

bool VskSoaringPilot::usable(VskThermal const* t) { return t->isAlive() && t->lifeFraction() < 0.7; }

// Asking uses up a search when one is granted. Callers therefore put this last in their
// conditions, so that nothing is taken for work that would not be done anyway.
bool VskSoaringPilot::maySearch(VskFlightContext const& context, bool heavy) {
    VskSearchBudget* const budget = context.searchBudget();
    return !budget || budget->take(heavy);
}

// Takes only the heavy share, because the look-ahead has already paid for an ordinary search
// through maySearch.
bool VskSoaringPilot::mayAlsoSeek(VskFlightContext const& context) {
    VskSearchBudget* const budget = context.searchBudget();
    return !budget || budget->takeHeavy();
}

bool VskSoaringPilot::mayStart(VskFlightContext const& context) {
    VskSearchBudget* const budget = context.searchBudget();
    return !budget || budget->takeStart();
}

// Returns null when no thermal is found or when 20 candidates in a row were unusable; the limit
// bounds the work of one search. The search reach grows with skill_, and dist belongs to the last
// candidate looked at.
VskThermal* VskSoaringPilot::findThermal(VskAircraft const& aircraft, VskFlightContext const& context, double course,
                                         VskThermal* exclude, double from, double to, double& dist) const {
    // Dead or decaying thermals found on the way are given up, so the search
    // skips them from then on.
    for (int i = 0; i < 20; ++i) {
        VskThermal* t = context.atmosphere().findNextThermalOnTrack(aircraft.lat_, aircraft.lon_, aircraft.alt_, dist,
                                                                    course, skill_ * 10.0, exclude, from, to);
        if (!t || usable(t)) return t;
        // The mark sits on the thermal itself, not on this pilot.
        t->given_up_ = true;
    }
    return nullptr;
}

// Looks in all directions, since the wide limits cover every bearing, and leaves out the present
// target so that a pilot leaving a thermal is not sent straight back to it. thermal_ becomes null
// when nothing is found; circle_direction_ then keeps its old value.
void VskSoaringPilot::seekThermal(VskAircraft const& aircraft, VskFlightContext const& context, double bearing) {
    double dist = 0.0;
    VskThermal* t = findThermal(aircraft, context, bearing, thermal_.get(), -9999.0, 9999.0, dist);
    thermal_ = t;
    thermal_dist_ = dist;
    if (t) circle_direction_ = t->circling_dir_;
}

// Checks the straight glide to the goal against the ground and, where it passes too low, puts a
// checkpoint in front of the goal. Sink is negative when descending, so the margin shrinks with
// distance. Waypoints before the goal, such as an earlier checkpoint, are dropped first so that
// they cannot pile up.
void VskSoaringPilot::planFinalGlide(VskAircraft const& aircraft, TzxGroundQuery const& terrain, double dist,
                                     double bearing, double sink, double speed) {
    while (waypoints_.size() > 1) waypoints_.pop_front();
    if (dist > 1100.0 && speed > 0.0) {
        // Starting at 100 m means only points cleared by less than that count. At 1000 m over
        // ground at 700 m, with 1 m/s of sink at 30 m/s, the margin is about 133 m after 5 km,
        // which passes, but about 33 m after 8 km, which calls for a checkpoint.
        double lowest = 100.0, at = -1.0, ground_at = 0.0;
        for (double x = 0.0; x < dist - 1100.0; x += 500.0) {
            double ground = 0.0;
            if (!calcElevation(terrain, aircraft, x, bearing, ground)) continue;  // unknown: no obstacle known
            double const margin = aircraft.alt_ - ground + x * sink / speed;
            if (margin < lowest) {
                lowest = margin;
                at = x;
                ground_at = ground;
            }
        }
        if (at >= 0.0) {
            double lat = 0.0, lon = 0.0;
            VskGeo::destination(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad,
                                bearing * Amx::deg_to_rad, at, lat, lon);
            VskWayPoint wp;
            wp.name = "Finalglide checkpoint";
            wp.latitude = lat * Amx::rad_to_deg;
            wp.longitude = lon * Amx::rad_to_deg;
            // The arrival height is measured from this elevation, so reaching the checkpoint at
            // zero arrival height still leaves 200 m above the ground there.
            wp.elevation = ground_at + 200.0;
            waypoints_.push_front(wp);
            // The next step takes in the new route, and keep_thermal_ stops it from seeking
            // another thermal for what is still the same line.
            route_changed_ = true;
            keep_thermal_ = true;
        }
    }
    // Set even when no checkpoint was needed. The course is kept so that timeStep can notice when
    // the glider has drifted off this line.
    final_glide_planned_ = true;
    final_glide_course_ = bearing;
}

void VskSoaringPilot::lookAhead(double dt, VskAircraft const& aircraft, VskFlightContext const& context, double agl,
                                double bearing) {
    terrain_timer_ += dt;
    if (terrain_timer_ <= terrain_interval_) return;
    if (!maySearch(context)) return;  // still due: looks on a later step
    // Remembered so that a turn refused for lack of a heavy search can put the timer back instead
    // of waiting a whole interval.
    double const due = terrain_timer_;
    terrain_timer_ = 0.0;
    TzxGroundQuery const& terrain = context.terrain();
    double const alt = aircraft.alt_;
    clearance_known_ = false;
    for (double d : {2000.0, 1000.0}) {
        double ground = 0.0;
        if (!calcElevation(terrain, aircraft, d, heading_target_, ground)) continue;
        // The lower of the two clearances counts. It compares the present altitude with the ground
        // and allows for no sink on the way.
        clearance_ = clearance_known_ ? std::min(clearance_, alt - ground) : alt - ground;
        clearance_known_ = true;
    }
    if (!clearance_known_) return;  // no ground ahead: nothing to avoid
    // Between 300 and 400 m the interval stays as it was, so a clearance hovering near one limit
    // does not keep switching the rate.
    if (clearance_ < 300.0) terrain_interval_ = 1.0;
    else if (clearance_ > 400.0) terrain_interval_ = 10.2;
    if (!(clearance_ < 50.0 && agl > 50.0)) return;
    // Turning away seeks a thermal in the clear directions: without a heavy
    // search left the look-ahead stays due and turns on a later step.
    if (!mayAlsoSeek(context)) {
        terrain_timer_ = due;
        return;
    }

    // Terrain comes before the goal: the final glide is called off, and the much lower setting
    // asks for a slower speed to fly.
    final_glide_ = false;
    mccready_ *= 0.1;
    // The first clear angle on each side: left of the heading target is
    // h - angle, right is h + angle (compass bearings).
    auto const probe = [&](int side, double& clear) {
        double angle = 30.0;
        clear = 1e9;
        // Tries 30, 59, 88, 117, 146 and 175 degrees. The last angle is returned even if it is not
        // clear, and unknown ground counts as clear.
        for (int i = 0; i < 6; ++i) {
            double ground = 0.0;
            clear = calcElevation(terrain, aircraft, 1000.0, wrap360(heading_target_ + side * angle), ground)
                        ? alt - ground
                        : 1e9;
            if (clear >= probe_clear || i == 5) break;
            angle += 29.0;
        }
        return angle;
    };
    double left_clear = 0.0, right_clear = 0.0;
    turn_left_ = probe(-1, left_clear);
    turn_right_ = probe(+1, right_clear);
    // The smaller turn wins; with equal angles the side with more clearance does, and right if
    // that is equal too. Negative means left.
    if (turn_left_ < turn_right_) turn_away_ = -turn_left_;
    else if (turn_right_ < turn_left_) turn_away_ = turn_right_;
    else turn_away_ = right_clear >= left_clear ? turn_right_ : -turn_left_;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "AI: turnaway = %.1f, turnleft = %.1f, turnright = %.1f", turn_away_, turn_left_,
                       turn_right_);
    // The first turn leaves out the thermal flown to until now; later turns leave out the one the
    // previous turn chose, if it found one.
    if (!avoided_thermal_) avoided_thermal_ = thermal_;
    // Seek only in the clear directions: clockwise from the right turn round
    // to the left one.
    double const from = wrap360(bearing + turn_right_);
    // May pass 360. With bearing 90, right turn 30 and left turn 59, the range runs from 120 to
    // 391, which is 31 degrees, or 59 left of the bearing.
    double const to = from + std::max(0.0, 360.0 - turn_left_ - turn_right_);
    double dist = 0.0;
    VskThermal* t =
        findThermal(aircraft, context, wrap360(bearing + turn_away_), avoided_thermal_.get(), from, to, dist);
    thermal_ = t;
    thermal_dist_ = dist;
    if (t) circle_direction_ = t->circling_dir_;
    avoided_thermal_ = thermal_;
    // Changed last, because both probes measure their angles from the old heading target.
    heading_target_ = wrap360(heading_target_ + turn_away_);
}

// Decides whether a competitor may start; the start itself happens in timeStep when the first
// waypoint is reached. Needs a thermal, as its top sets one of the limits. With a start height of
// 1000 m and a top of 1600 m, 600 m is enough, 450 m is too low and 1100 m is too high. Each
// branch also tests the flags, so a change is reported once and not every step.
void VskSoaringPilot::startProcedure(VskAircraft& aircraft, VskFlightContext const& context) {
    if (task_started_) return;
    if (!competition_) {
        log(aircraft, ": Task ready (no competition mode) \n");
        task_started_ = start_ok_ = true;
        too_high_ = false;
        return;
    }
    double const alt = aircraft.alt_, h = start_height_, top = thermal_->topAltitude();
    bool const gate = context.startGateOpen();
    if ((alt > h / 2.0 || alt > top / 2.0) && alt < h && (!start_ok_ || too_high_) && gate) {
        start_ok_ = true;
        too_high_ = false;
        log(aircraft, ": Start altitude ok, start gate is open. \n");
        setAirbrakes(0.0, aircraft);
    } else if (alt < h / 2.0 && alt < top / 2.0 && start_ok_) {
        start_ok_ = too_high_ = false;
        log(aircraft, ": Too low to start \n");
        setAirbrakes(0.0, aircraft);
    } else if (alt > h && !too_high_ && gate) {
        // Both flags together mean high enough but over the limit: cruise then heads for the
        // waypoint, where timeStep opens the airbrakes until the first branch closes them.
        start_ok_ = too_high_ = true;
        log(aircraft, ": Too high to start \n");
    }
}

// Returns true while the climb is worth keeping; otherwise updates the MacCready setting, goes
// back to cruising and seeks the next thermal.
bool VskSoaringPilot::circle(double dt, VskAircraft& aircraft, VskFlightContext const& context, double agl,
                             double aotp, double bearing) {
    // v is the average climb asked for and k the share of that average the present reading must
    // reach. Low down almost any climb will do: at a setting of 2, v is 0.05 below 400 m, 0.5 up
    // to 600 m and 1.6 above.
    double v = 0.5, k = 0.5;
    if (agl < 400.0) {
        v = 0.05;
        k = 0.2;
    } else if (agl >= 600.0 || 0.8 * mccready_ <= 0.5) {
        v = 0.8 * mccready_;
        k = 0.8;
    }
    double const avg = climb_filter_.eval(aircraft.te_vario_, dt);
    // The demand grows over the first 30 s, giving time to centre: with v at 1.6, only 0.8 is
    // asked after 15 s. A good momentary reading also keeps the pilot circling.
    bool const good = avg >= std::min(v, phase_time_ * v / 30.0) || aircraft.te_vario_ >= std::max(0.0, k * skill_ * avg);
    double const top = thermal_ ? thermal_->topAltitude() : 0.0;
    bool const glide_home = last_leg_ && aotp > 300.0 && final_glide_planned_ && !route_changed_;
    if (good && thermal_ && aircraft.alt_ <= top - 300.0 && !glide_home) {
        max_thermal_alt_ = std::max(max_thermal_alt_, aircraft.alt_);
        phase_time_ += dt;
        return true;
    }
    if (phase_time_ > 15.0) {
        // Learns from the whole climb. Gaining 300 m in 100 s is 3 m/s, so with skill 1 a setting
        // of 1 rises to 2. Turns of 15 s or less teach nothing, but low down they make the pilot
        // less choosy.
        double const c = (aircraft.alt_ - thermal_entry_alt_) / phase_time_;
        if (c > 0.5 * mccready_) {
            mccready_ = std::min(0.5 * skill_ * c + 0.5 * mccready_, 5.0);
            if (aircraft.controls_) aircraft.controls_->maccready_ = static_cast<float>(mccready_);
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "AI: New mcready = %.1f", mccready_);
        }
    } else if (agl < 800.0) {
        mccready_ *= 0.8;
    }
    circling_ = false;
    cruising_ = heading_bank_on_ = true;
    thermal_bank_on_ = false;
    phase_time_ = 0.0;
    // Without a search left this frame the route upkeep seeks the next
    // thermal on a later step.
    if (maySearch(context, true)) seekThermal(aircraft, context, bearing);
    else route_changed_ = true;
    phase_time_ += dt;
    return false;
}

// Needs a thermal to fly to. Sets the heading to it first, then lets the final glide, a near
// waypoint or the player replace that heading, and leaves terrain the last word.
void VskSoaringPilot::cruise(double dt, VskAircraft& aircraft, VskFlightContext const& context, double agl,
                             double aotp, double dist, double bearing) {
    double const speed = aircraft.v_ned_.length();
    // Altitude expected on reaching the thermal, from the distance of the previous step: 3000 m
    // away at 30 m/s and sinking 1 m/s costs 100 m. The centre is taken at that height.
    double const arrival =
        aircraft.alt_ + (speed > 0.0 ? thermal_dist_ / speed * -aircraft.v_ned_[2] : 0.0);
    AmxPoint3d const c = thermal_->calcCenter(arrival);
    double course = 0.0, d = 0.0;
    Amx::courseAndDistance(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad, c[0] * Amx::deg_to_rad,
                           c[1] * Amx::deg_to_rad, course, d);
    thermal_dist_ = d;
    // Aims 3 degrees beside the centre, the side depending on the circling direction.
    heading_target_ = wrap360(Amx::courseToHeading(course) - 3.0 * circle_direction_);
    phase_time_ += dt;
    mc_raise_timer_ -= dt;

    startProcedure(aircraft, context);

    bool const task_mode = mode_ == FLY_TASK || mode_ == TASK_FROM_START;
    if (task_mode && last_leg_ && !task_ended_) {
        char buf[160];
        // Switching on above 150 m and off only below 5 m keeps small changes in arrival height
        // from toggling the glide.
        if (aotp > 150.0 && !final_glide_) {
            std::snprintf(buf, sizeof buf, ": Finalglide activated, aotp = %g m, wpdist = %g \n", aotp, dist);
            log(aircraft, buf);
            final_glide_ = true;
        } else if (aotp < 5.0 && final_glide_) {
            std::snprintf(buf, sizeof buf, ": Finalglide disabled (too low), aotp = %g m, wpdist = %g \n", aotp,
                          dist);
            log(aircraft, buf);
            final_glide_ = false;
        }
        if (final_glide_ && final_glide_planned_) {
            // One raise per glide figure that has taken the last one in: raised
            // every step, the setting ran to 15 in half a second and the
            // speed asked for sent the glider into a dive to the ground.
            if (aotp > 200.0 && mccready_ < final_glide_mc_limit && agl > 250.0 && mc_raise_timer_ <= 0.0) {
                mccready_ = std::min(mccready_ + 0.5, final_glide_mc_limit);
                mc_raise_timer_ = mc_raise_interval;
                // Makes timeStep plan again for the faster glide; no further raise happens until
                // that is done.
                final_glide_planned_ = false;
            } else if (aotp < 80.0) {
                mccready_ -= 0.1;
                if (mccready_ < 0.5) final_glide_ = false;
            }
        }
    }

    // A waypoint 3 km off is preferred to a thermal 6 km off, since 3000 is below 3600, provided
    // the arrival height exceeds 200 m.
    if ((dist < 0.6 * thermal_dist_ && task_started_ && !task_ended_ && aotp > 200.0) || final_glide_ ||
        (start_ok_ && too_high_ && !task_started_))
        heading_target_ = bearing;

    if (mode_ == FOLLOW && player_ && dist < 900.0 && agl > 300.0 && aircraft.alt_ > player_->alt_ - 50.0 &&
        aircraft.alt_ < player_->alt_ + 300.0)
        heading_target_ = bearing;

    // Must follow every choice of heading above, since it probes along heading_target_ and may
    // replace both heading and thermal.
    lookAhead(dt, aircraft, context, agl, bearing);
    if (!thermal_) return;  // none left after turning away

    bool const lift = aircraft.te_vario_ > 0.5 * mccready_;
    // Lift met before the centre counts only after 25 s of cruising.
    if ((thermal_dist_ < 30.0 || (lift && phase_time_ > 25.0)) && !final_glide_) {
        // Entry needs 400 m below the top while circle leaves at 300 m, so a climb just begun does
        // not end at once.
        if (lift && aircraft.alt_ < thermal_->topAltitude() - 400.0) {
            circling_ = true;
            cruising_ = heading_bank_on_ = false;
            thermal_bank_on_ = true;
            phase_time_ = 0.0;
            max_thermal_alt_ = thermal_entry_alt_ = aircraft.alt_;
            // Starts the average from the present lift, not from what an earlier climb left in the
            // filter.
            climb_filter_.value_ = aircraft.te_vario_;
        } else {
            thermal_->given_up_ = true;
            route_changed_ = true;
            phase_time_ = 0.0;
            if (agl < 800.0) mccready_ *= 0.9;
        }
    }
}

void VskSoaringPilot::timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) {
    TzxGroundQuery const& terrain = context.terrain();
    double const ground = aircraft.calcElevation(terrain);
    double const agl = aircraft.alt_ - ground;
    VskAircraftControls* const controls = aircraft.controls_;

    double const g = ground_speed_filter_.eval(aircraft.v_ned_.length() * 3.6, dt);
    // Comes before the start check, so it also applies to pilots still waiting for their turn.
    if (g < 3.0 && !takeoff_pending_ && agl < 3.0) {
        speed_throttle_on_ = false;
        setThrottle(0.0, aircraft);
        aircraft.setActive(false);
        log(aircraft, ": On ground and not moving, deactivating. \n");
        return;
    }
    // A fleet released together starts a few pilots a frame: every set-up
    // (the route, its reports) in one frame would stall that frame.
    if (!started_) {
        if (!mayStart(context)) return;
        started_ = true;
    }
    // first_step_ is cleared only once the first route is taken in below, so the setting stays at
    // 1 while that waits for a search.
    if (first_step_) {
        mccready_ = 1.0;
        if (controls) controls->maccready_ = 1.0f;
    }
    if (controls) {
        // Between 50 and 100 m the gear stays as it is, so it does not cycle near one height.
        if (agl > 100.0) controls->gear_down_ = false;
        else if (agl < 50.0) controls->gear_down_ = true;
    }
    setFlaps(0.0, aircraft);

    // Route upkeep.
    if (mode_ == FOLLOW && waypoints_.empty()) {
        if (player_) {
            addWayPoint(player_->lat_, player_->lon_, "Player AC", player_->alt_);
            std::cerr << "Follow player waypoint added \n";
            route_changed_ = true;
        }
    } else if (wp_dist_ < reach_distance) {
        if (too_high_ && !task_started_) {
            setAirbrakes(1.0, aircraft);
        } else if (!waypoints_.empty() && start_ok_ && !task_ended_) {
            route_changed_ = true;
            if (waypoints_.size() >= 2) {
                auto next = std::next(waypoints_.begin());
                log(aircraft, ": WP " + waypoints_.front().name + " reached. Heading for " + next->name + ". \n");
                waypoints_.pop_front();
                if (waypoints_.size() == 1 && !last_leg_) {
                    log(aircraft, ": This is the last leg. \n");
                    last_leg_ = true;
                    final_glide_planned_ = false;
                }
            } else {
                // The last waypoint stays in the list; follow mode moves it to the player instead
                // of adding a new one.
                task_ended_ = true;
                final_glide_ = false;
                mccready_ = 0.0;
                log(aircraft, ": Ending task. \n");
                mode_ = FOLLOW;
                log(aircraft, ": Switching to follow mode (no task) \n");
            }
            if (!task_started_) {
                task_started_ = start_ok_ = true;
                too_high_ = false;
                log(aircraft, ": Starting task. \n");
                setAirbrakes(0.0, aircraft);
            }
        }
    }
    if (waypoints_.empty() && mode_ == FLY_TASK && aircraft.task_ && first_step_) {
        VskTask const& task = *aircraft.task_;
        // A negative index means from the beginning. From index 1 on, the task counts as already
        // under way, so the start procedure is skipped.
        int const next = std::max(task.curr_tp_, 0);
        for (std::size_t i = static_cast<std::size_t>(next); i < task.tps_.size(); ++i) {
            VskTaskPoint const& tp = task.tps_[i];
            addWayPoint(tp.latitude, tp.longitude, tp.name, tp.elevation);
            std::cerr << ("Adding tp " + tp.name + " to waypoint list \n");
        }
        if (next >= 1 && !waypoints_.empty()) {
            task_started_ = start_ok_ = true;
            too_high_ = false;
            log(aircraft, ": Resuming task. \n");
            setAirbrakes(0.0, aircraft);
            if (waypoints_.size() == 1) {
                log(aircraft, ": This is the last leg. \n");
                last_leg_ = true;
            }
        }
    }
    if (waypoints_.empty() && mode_ == FLY_TASK) {
        mode_ = FOLLOW;
        route_changed_ = false;
        log(aircraft, ": Switching to follow mode (no task) \n");
        return;
    }
    if (waypoints_.empty() && mode_ == TASK_FROM_START && aircraft.task_) {
        for (VskTaskPoint const& tp : aircraft.task_->tps_) addWayPoint(tp.latitude, tp.longitude, tp.name, tp.elevation);
    }
    if (waypoints_.empty()) return;

    if (mode_ == FOLLOW && player_) {
        double lat = 0.0, lon = 0.0;
        // Aims beside the player's nose, 30 degrees to this pilot's side: heading 350 with side 1
        // gives 20.
        double const b = wrap360(player_->heading_deg_ + follow_side_ * 30.0);
        VskGeo::destination(player_->lat_ * Amx::deg_to_rad, player_->lon_ * Amx::deg_to_rad, b * Amx::deg_to_rad,
                            follow_arc * Amx::meters_per_radian, lat, lon);
        waypoints_.front().latitude = lat * Amx::rad_to_deg;
        waypoints_.front().longitude = lon * Amx::rad_to_deg;
    }

    double dist = 0.0, bearing = 0.0;
    waypoints_.front().calcDistBearing(aircraft.lat_, aircraft.lon_, dist, bearing);
    wp_dist_ = dist;

    // Excluding the thermal flown to would make every replanning of the final
    // glide switch between two thermals and reach neither. A replanning that
    // must search waits for a search left in the frame, flying as before.
    bool const keep = keep_thermal_ && thermal_ && usable(thermal_.get()) && !thermal_->given_up_;
    // With a thermal to keep, no search is taken from the budget.
    if (route_changed_ && (keep || maySearch(context, true))) {
        route_changed_ = false;
        cruising_ = true;
        circling_ = false;
        heading_bank_on_ = true;
        thermal_bank_on_ = false;
        if (!keep) seekThermal(aircraft, context, bearing);
        keep_thermal_ = false;
        if (first_step_) {
            first_step_ = false;
            max_bank_ = 45.0;
        }
    }

    if (final_glide_ && dist < 5000.0 && waypoints_.size() == 1 && controls && controls->open_water_valves_ == 0 &&
        final_glide_planned_)
        controls->setWater(1);

    double const sink = aircraft.calcVSinkMc();
    double const speed = aircraft.calcVAvgMc() / 3.6;
    // Arrival height over the waypoint flown to: its elevation and its
    // distance (a final-glide checkpoint stands for the ground it clears).
    double const aotp = aircraft.alt_ - waypoints_.front().elevation + (speed > 0.0 ? dist * sink / speed : 0.0);
    arrival_height_ = aotp;

    if (last_leg_ && !final_glide_planned_ && cruising_ && !task_ended_ && maySearch(context))
        planFinalGlide(aircraft, terrain, dist, bearing, sink, speed);

    if (last_leg_ && final_glide_planned_ && cruising_ && !task_ended_) {
        double const delta = normalizeDegrees(final_glide_course_ - bearing);
        // The sideways error is the angle in radians times the distance: 6 degrees at 10 km is
        // about 1047 m, enough to restart. Close in, the 45 degree limit takes over.
        if (std::fabs(delta * Amx::deg_to_rad * dist) > 1000.0 || std::fabs(delta) > 45.0) {
            log(aircraft, ": Off track, restarting final glide. \n");
            final_glide_planned_ = false;
        }
    }

    if (circling_) {
        circle(dt, aircraft, context, agl, aotp, bearing);
    } else if (cruising_ && thermal_ && !route_changed_ && !usable(thermal_.get())) {
        route_changed_ = true;  // it died on the way: seek another next step
    } else if (cruising_ && thermal_ && !route_changed_) {
        cruise(dt, aircraft, context, agl, aotp, dist, bearing);
    }

    if (controls) controls->maccready_ = static_cast<float>(mccready_);
    // Near or in a thermal a fixed 95 km/h replaces the speed to fly, except on final glide.
    if (thermal_bank_on_ || (thermal_dist_ < 700.0 && !final_glide_)) {
        speed_command_on_ = false;
        speed_target_ = 95.0 / 3.6;
    } else {
        speed_command_on_ = true;
    }
    speed_pitch_on_ = pitch_on_ = true;
    // Last, so that the flags and targets set above are flown in this same step.
    VskAutoPilot::timeStep(dt, aircraft, context);
}
