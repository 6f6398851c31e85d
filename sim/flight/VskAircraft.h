#pragma once
// One simulated aircraft: its state plus everything that acts on it
// (configuration, controls, mass, gear, aerodynamics, engine, hooks, pilots,
// turbulence) and the presentation objects that show it. The flight module
// calls timeStep 50 times per simulated second, updateSounds once per frame
// and updateGfx before drawing.
//
// Models, sounds, label, ribbon, panel, flight log and pilots are reached
// through hook interfaces; any of them may be missing, so a headless aircraft
// flies with none. The aircraft owns (and deletes) everything it points to.

#include <deque>
#include <string>
#include <vector>

#include "AmxVector.h"
#include "MD5.h"
#include "VskAircraftState.h"
#include "VskColor4f.h"
#include "VskPartPool.h"
#include "VskStaggeredGrowth.h"
#include "control/VskFilter.h"
#include "control/VskPerlinNoise1.h"
#include "gear/VskGear.h"
#include "task/VskFix.h"

class VskAeroModel;
class VskAircraftBuilder;
class VskAircraftConfig;
class VskAircraftControls;
class VskAircraftMass;
class VskEngineModel;
class VskFlightContext;
class VskFlightLogHook;
struct VskFlightLogRecord;
class VskFuelBurner;
class VskGeoNodeHook;
class VskLabelHook;
class VskPanelHook;
class VskParticleHook;
class VskPeerAircraft;
class VskPilot;
class VskRemoteMotion;
class VskRibbonHook;
class VskSoundHook;
class VskTask;
class VskTowHook;
class VskVisualHook;
class VskWayPoint;

class VskAircraft : public VskAircraftState {
public:
    // The parts made while the aircraft is built (configuration, models,
    // panels, mass elements, controls, gear, engine), side by side in the
    // order they are made. First of the members, so it goes last: the
    // destructor and members such as the gear delete parts made in it.
    VskPartPool parts_;

    // The gear is evaluated only below this height above the ground (m).
    static constexpr double gear_height_limit = 25.0;

    VskAircraft();
    virtual ~VskAircraft();
    VskAircraft(VskAircraft const&) = delete;
    VskAircraft& operator=(VskAircraft const&) = delete;

    // Builds the aircraft from dir/file and the files it names, then applies
    // dir/options.dat. Models, panel, sound, pilots, label and ribbon come
    // from the builder; without one the aircraft is headless. False, with a
    // log line, when the definition or a physics file is missing or bad.
    virtual bool initialize(char const* dir, char const* file, VskFlightContext& context,
                            VskAircraftBuilder* builder = nullptr);

    // One physics step of dt seconds. An inactive aircraft only delivers its
    // messages and steps its human pilot.
    virtual void timeStep(double dt, VskFlightContext const& context);
    // Label text: the type, and the competition number in brackets.
    virtual void updateTextLabel();

    // The aircraft crashed: it stops, closes its water valves and throttle,
    // and says so.
    void impact();
    // Structural damage: hides the named model part (none when empty) and
    // says so; the aircraft flies on.
    void addDamage(std::string const& text, std::string const& part);
    void setActive(bool active);

    // The aircraft as one of the kinds some models treat differently (moved
    // from outside, a multiplayer peer); null when it is not.
    virtual VskRemoteMotion const* asRemoteMotion() const { return nullptr; }
    virtual VskPeerAircraft const* asPeerAircraft() const { return nullptr; }

    // What the models read of one another, each with the value a missing
    // model stands for: mass and balance (origin, 0 kg), fuel tanks (the
    // number the caller gives as the highest, none empty), controls (idle,
    // closed, gear up), engine (stowed, burning no fuel) and configuration
    // (factor 1).
    AmxPoint3d cg() const;
    double totalMass() const;
    double structureMass() const;
    double fuelMass() const;
    int highestFuelTank(int otherwise) const;
    int emptyFuelTanks() const;  // found so far in this mass step
    double throttle() const;
    double airbrakes() const;
    bool gearDown() const;
    int fuelValve() const;
    bool waterValveOpen(int valve) const;
    double maccready() const;  // m/s
    double engineExtension() const;
    VskFuelBurner const* fuelBurner() const;
    double massFactor() const;

    // Load factor in body axes; (0, 0, -1) when inactive or without mass.
    AmxVector3d calcGForce() const;

    // Speed to fly in the air around the aircraft (km/h), the sink rate at
    // the still-air MacCready speed (m/s) and that speed (km/h), for the
    // controls' MacCready setting.
    double calcVSTF() const;
    double calcVSinkMc() const;
    double calcVAvgMc() const;
    // The speed to fly as a true airspeed at the aircraft's altitude in that
    // air (km/h): the polar's speeds are equivalent airspeeds, and what
    // they are held against (the inertial speed) is a true one.
    double calcTrueVSTF(VskAtmosphere const& atmosphere) const;

    void updateSounds(VskFlightContext const& context);
    // Re-scores the task over the recorded fixes (after a resume).
    void recalcTask(double time);
    // New target waypoint; the wind along the course is taken in the next step.
    void setWayPoint(VskWayPoint const& wp);
    void setWayPoint(double lat, double lon, std::string const& name);

    // Flight log (flight_log_, when the aircraft has one). The user's
    // aircraft logs to <data>/log/flight.log and exports lastflight.igc,
    // any other to flight_<comp>.log and .igc. Opening with resume appends
    // to the existing log and rebuilds the fixes from its records; false
    // when it cannot be opened or read.
    bool openFlightLog(VskFlightContext const& context, bool resume);
    // Exports the IGC file and closes the log; the record timing restarts
    // for a later log.
    void closeFlightLog(VskFlightContext const& context);
    // Writes one record of the current state; false without an open log.
    // A log that cannot be opened or written is told to the user's pilot
    // on the HUD, once a flight.
    bool writeFlightLog(VskFlightContext const& context);
    void fillFlightLogRecord(VskFlightContext const& context, VskFlightLogRecord& r) const;
    // Record i, the first or the last; false, with a log line, when there is none.
    bool getFlightLogRecord(int i, VskFlightLogRecord& r);
    bool getFirstFlightLogRecord(VskFlightLogRecord& r);
    bool getLastFlightLogRecord(VskFlightLogRecord& r);
    // Places the aircraft where the last two records say it was and sets
    // gear, water, flaps, throttle and airbrakes from the last one.
    bool resumeFlight();
    // Path of the log ("log") or of its export ("igc").
    std::string flightLogPath(VskFlightContext const& context, char const* extension) const;

    // Per-frame presentation: textures, control animation, wing flex, shadow.
    void updateGfx(double dt, VskFlightContext& context);

    // One step of the wing-flex spring under the vertical body force (N,
    // down positive) that bends the wing.
    void stepWingFlex(double dt, double force_z);

    void setTrackThickness(int thickness);
    void setTrackColor(VskColor4f const& c);
    VskColor4f getTrackColor() const;
    void setLabelColor(VskColor4f const& c);
    VskColor4f getLabelColor() const;

    VskAircraftConfig* config_;
    AmxVector3d force_sum_;   // N, body axes, of this step
    AmxVector3d moment_sum_;  // N m about the centre of gravity
    AmxVector3d accel_filtered_;
    AmxVector3d omega_dot_filtered_;
    VskFilter accel_filter_[3];
    VskFilter omega_dot_filter_[3];
    VskAeroModel* aero_model_ = nullptr;
    VskAircraftMass* mass_model_ = nullptr;
    VskGear gear_;
    VskEngineModel* engine_ = nullptr;
    VskTowHook* tow_hook_ = nullptr;
    VskTowHook* winch_hook_ = nullptr;
    VskPerlinNoise1 turb_noise_;
    AmxVector3d turb_force_;
    AmxVector3d turb_moment_;
    double turb_time_ = 0.0;
    double turb_intensity_ = 0.0;
    // Added in every step; a wing runner's roll moment goes here.
    AmxVector3d ext_force_;
    AmxVector3d ext_moment_;
    VskAircraftControls* controls_ = nullptr;
    VskPilot* autopilot_ = nullptr;
    VskVisualHook* ext_visual_ = nullptr;
    VskVisualHook* int_visual_ = nullptr;
    // Water-ballast spray, when the aircraft carries water.
    VskParticleHook* particles_ = nullptr;
    VskGeoNodeHook* geo_node_ = nullptr;
    VskLabelHook* label_ = nullptr;
    VskRibbonHook* ribbon_ = nullptr;
    double wing_flex_ = 0.0;  // tip deflection, down positive, [-10, 10]
    double wing_flex_rate_ = 0.0;
    VskPanelHook* panel_ = nullptr;
    VskSoundHook* sound_ = nullptr;
    VskTask* task_ = nullptr;
    VskWayPoint* waypoint_ = nullptr;
    VskWayPoint* prev_waypoint_ = nullptr;
    double fix_timer_ = 0.0;
    double fix_interval_ = 2.0;
    std::vector<VskFix> fixes_;
    static constexpr std::size_t initial_fix_capacity = 256;
    unsigned fix_growth_seed_ = VskGrowth::nextLeadSeed();  // spreads a fleet's log growth
    VskFlightLogHook* flight_log_ = nullptr;
    double log_timer_ = 0.0;
    double log_interval_ = 0.5;
    bool log_failure_shown_ = false;  // the pilot was told the flight is not recorded
    std::string type_ = "not set";
    std::string registration_ = "not set";
    std::string pilot_name_ = "Unknown Pilot";
    std::string comp_id_;
    VskColor4f reg_color_{0.3f, 0.3f, 0.3f, 1.0f};
    VskColor4f comp_color_{0.3f, 0.3f, 0.3f, 1.0f};
    bool textures_dirty_ = false;
    double waypoint_timer_ = 10000.0;
    std::deque<std::string> messages_;  // for the HUD, front first
    float qfe_elevation_ = 0.0f;
    bool active_ = true;
    bool towed_ = false;
    bool winch_attached_ = false;
    bool bad_force_logged_ = false;  // a non-finite force sum was reported
    VskPilot* human_pilot_ = nullptr;
    MD5 md5_;

private:
    void addTurbulence(double dt, VskAtmosphere const& atmosphere);
    void updateWingFlex(double dt);
    void updateTargetWaypoint(double dt, VskFlightContext const& context);
    void recordFix(double dt, VskFlightContext const& context);
};
