#pragma once
// A glider replayed along a recorded track: an IGC file, or (through the
// live-tracking aircraft) fixes from a tracking server. Each step places it
// on the track at its playback time and derives what the displays and the
// model of a flown aircraft show: ground and air velocity, airspeed, a
// total-energy vario, heading, bank and pitch of the turn, control
// deflections, gear and airbrakes near the ground, and wing flex.

#include <string>

#include "KbxLogOnce.h"
#include "VskPlaybackAircraft.h"
#include "VskStdAtmosphere.h"
#include "control/VskFilter.h"

class TzxGroundQuery;

class VskScriptAircraft : public VskPlaybackAircraft {
public:
    VskScriptAircraft();
    ~VskScriptAircraft() override;

    // Replaces the fixes with the B records of the file. With the flags, the
    // altitudes are shifted so the first and last fix stand on the terrain
    // (linearly in between), except for files of our own recorder. False
    // when the file cannot be read or holds no B record.
    bool loadIGCLog(std::string const& path, TzxGroundQuery const& terrain, bool adjust_start, bool adjust_end);
    // Activates the aircraft on the fix of start_time_.
    void start();
    void timeStep(double dt, VskFlightContext const& context) override;
    void updateTextLabel() override;

    // Offset of the file's altitudes from the terrain, taken where the track
    // stood still (ten fix pairs slower than 3 m/s); a later such place more
    // than 10 km away replaces it. Returns base_alt_.
    double findBaseAltitude(TzxGroundQuery const& terrain);

    // One live fix (degrees, degrees, m, seconds of the day): ignored unless
    // newer than the track by a whole second; dropped and counted when it is
    // off the globe or implies more than 500 km/h within 30 s.
    virtual bool addFix(double lat, double lon, double alt, double time);
    // Newest track sample in whole seconds; 0 without one.
    virtual unsigned getNewestFixTime() const;

    double getStartTime() const { return start_time_; }

    double start_time_ = 0.0;
    int utc_offset_ = 0;    // hours; for the owner
    double base_alt_ = 0.0;  // m added to every fix altitude
    std::uint8_t log_day_ = 1;
    std::uint8_t log_month_ = 7;
    std::string date_text_;
    bool first_step_ = true;
    // Wind estimate (north, east, down, m/s); stays zero until a circling
    // wind estimator feeds it.
    AmxVector3d wind_;
    int wind_fix_index_ = -1;
    // Steps in a row without a track at the playback time: the first is
    // logged, the others only counted.
    KbxLogOnce no_track_{Kbx::LOG_ERROR};

protected:
    // Places the aircraft on the circle path at curr_time_; false (nothing
    // changed) when the interpolation fails.
    bool interpolatePath(double dt, VskFlightContext const& context);
    void linearPath(VskFlightContext const& context);
    void firstStepGear(TzxGroundQuery const& terrain);
    void updateTask();
    void updateRibbon(double now);

    double task_timer_ = 0.0;

private:
    void autoGear(VskFlightContext const& context, double height, double speed, double speed_limit, double climb,
                  double climb_limit);
    void setGear(bool down);

    double last_lat_ = 0.0;
    double last_lon_ = 0.0;
    double last_alt_ = 0.0;
    double last_heading_ = 0.0;
    double last_bank_ = 0.0;
    double last_pitch_ = 0.0;
    double tas_f1_ = 0.0;  // the two previous filtered airspeeds
    double tas_f2_ = 0.0;
    VskFilter eas_filter_;
    VskFilter tas_filter_;
    VskFilter w_down_filter_;
    VskFilter bank_filter_;
    VskStdAtmosphere std_atmosphere_;
};
