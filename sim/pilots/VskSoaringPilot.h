#pragma once
// A cross-country competitor among the other traffic: flies its aircraft's
// task from the start gate leg by leg, cruising from thermal to thermal at
// the speed to fly of its MacCready setting, centring and leaving thermals
// by their strength, planning a final glide clear of the ground and turning
// away from rising terrain. Without a task it follows the player. All flying
// is done by the base holds; this class sets their flags and targets.

#include <string>

#include "KbxRef.h"
#include "VskAutoPilot.h"
#include "VskThermal.h"
#include "control/VskFilter.h"

class VskSoaringPilot : public VskAutoPilot {
public:
    enum Mode { FLY_TASK = 1, FOLLOW = 2, TASK_FROM_START = 3 };

    VskSoaringPilot();
    ~VskSoaringPilot() override;

    // Skill with a random spread of +-0.05.
    void setSkillLevel(double skill);
    bool initialize(char const* file) override;
    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override;

    KbxRef<VskThermal> thermal_;
    KbxRef<VskThermal> avoided_thermal_;
    double thermal_dist_ = 0.0;
    double max_thermal_alt_ = 0.0;
    bool circling_ = false;
    bool cruising_ = false;
    bool first_step_ = true;
    // Has made its first set-up; until its turn comes it leaves the
    // controls alone.
    bool started_ = false;
    bool route_changed_ = true;
    bool final_glide_ = false;
    bool final_glide_planned_ = false;
    bool last_leg_ = false;
    bool start_ok_ = false;
    bool too_high_ = false;
    bool task_started_ = false;
    bool task_ended_ = false;
    double start_height_ = 9999.0;
    double final_glide_course_ = 0.0;
    double wp_dist_ = 1000000.0;
    double phase_time_ = 0.0;
    double thermal_entry_alt_ = 0.0;
    double mccready_ = 1.0;
    double skill_ = 1.0;
    int mode_ = FLY_TASK;
    VskFilter ground_speed_filter_;
    int follow_side_ = 1;
    // Total-energy climb since circling began, 30 s lag: the aircraft's own
    // 30-s average still holds the sink of the glide in.
    VskFilter climb_filter_;
    // The route changed only by a final-glide checkpoint on the same line:
    // the thermal flown to stays the target.
    bool keep_thermal_ = false;
    double mc_raise_timer_ = 0.0;  // s until the final glide may raise mccready_ again
    // Arrival height (m) over the first waypoint on the speed to fly, as the
    // last step found it.
    double arrival_height_ = 0.0;

    // What the flight set-up hands over: the aircraft to follow and whether
    // the flight is a competition with a start gate.
    VskAircraft const* player_ = nullptr;
    bool competition_ = false;

    // Last terrain look-ahead (for tests and the debug console): the
    // clearance ahead (m; unknown when no ground was found), and the turn
    // chosen with its left and right angles (degrees).
    bool clearance_known_ = false;
    double clearance_ = 0.0;
    double turn_away_ = 0.0;
    double turn_left_ = 0.0;
    double turn_right_ = 0.0;

    // Terrain look-ahead of a cruising step along heading_target_, at most
    // once per terrain_interval_: turns away from ground that comes within
    // 50 m ahead and seeks a thermal in the clear directions.
    void lookAhead(double dt, VskAircraft const& aircraft, VskFlightContext const& context, double agl,
                   double bearing);

private:
    // A thermal worth flying to: alive and not yet decaying (a decaying
    // thermal has sink in its core).
    static bool usable(VskThermal const* t);
    // A search may start now: the flight's budget for the frame has one
    // left (and it is taken), or the flight keeps none. A thermal search
    // is heavy and needs one of the heavy searches as well.
    static bool maySearch(VskFlightContext const& context, bool heavy = false);
    // A look-ahead already taken may go on to a thermal search.
    static bool mayAlsoSeek(VskFlightContext const& context);
    // The same for the first set-up, from the budget's starts.
    static bool mayStart(VskFlightContext const& context);
    VskThermal* findThermal(VskAircraft const& aircraft, VskFlightContext const& context, double course,
                            VskThermal* exclude, double from, double to, double& dist) const;
    void log(VskAircraft const& aircraft, std::string const& text) const;
    void seekThermal(VskAircraft const& aircraft, VskFlightContext const& context, double bearing);
    void planFinalGlide(VskAircraft const& aircraft, TzxGroundQuery const& terrain, double dist, double bearing,
                        double sink, double speed);
    void startProcedure(VskAircraft& aircraft, VskFlightContext const& context);
    bool circle(double dt, VskAircraft& aircraft, VskFlightContext const& context, double agl, double aotp,
                double bearing);
    void cruise(double dt, VskAircraft& aircraft, VskFlightContext const& context, double agl, double aotp,
                double dist, double bearing);
};
