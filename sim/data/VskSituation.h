#pragma once
// Everything about one flight to fly: start position and time, launch,
// aircraft, weather, competition task and start gate, other traffic,
// multiplayer server and live-tracking login. Read from and written to
// situation files (".stn"): the launcher and the viewer write them, the
// simulator and the server read them.
//
// The tracking password (vpos_pass) is never logged; a file that holds it is
// written readable by its owner only.

#include <string>
#include <vector>

#include "VskAltitudeRef.h"
#include "VskColor4f.h"
#include "task/VskTaskPoint.h"

namespace Vsk {

// The airport of a situation; the name is empty when none is given.
struct Airport {
    std::string name;
    double lat = 0.0;   // degrees
    double lon = 0.0;   // degrees
    double elev = 0.0;  // metres
    std::string runway;
};

}  // namespace Vsk

class VskSituation {
public:
    struct WindLayer {
        double altitude = 0.0;   // metres
        double direction = 0.0;  // degrees
        double strength = 0.0;
    };

    // One other aircraft. Copies share the actions of their task points.
    struct Flight {
        enum Type { UNSET = 0, AI = 1, IGC = 2, VPOS = 3 };
        enum Mode { TASK = 1, FOLLOW = 2, FOLLOW_TASK = 3 };

        int type = UNSET;          // "AI", "IGC", "VPOS"; igc_file and tracker_id set it too
        std::string aircraft_id;   // folder under <data>/aircraft, a plain name
        std::string igc_file;      // flight log replayed by an IGC flight
        std::string pilot_name;
        std::string glider_type;
        std::string registration;
        std::string comp_id;
        std::string tracker_id;    // id of a tracked flight on the server
        double start_time = 0.0;   // seconds since midnight
        double delay = -1.0;       // seconds; negative: none
        VskColor4f reg_color{0.3f, 0.3f, 0.3f, 1.0f};
        VskColor4f comp_color{0.3f, 0.3f, 0.3f, 1.0f};
        VskColor4f track_color{0.0f, 1.0f, 0.0f, 1.0f};
        VskColor4f label_color{1.0f, 1.0f, 0.0f, 1.0f};
        double latitude = -9999.0;   // explicit start position when both are above -999
        double longitude = -9999.0;
        double altitude = 1000.0;    // metres
        double heading = 0.0;        // degrees
        double airspeed = 100.0 / 3.6;  // m/s
        int mode = TASK;             // "FOLLOW", "FOLLOW_TASK"
        int traffic_level = 0;       // dropped when above the situation's traffic
        int track_thickness = 1;
        int utc_offset = 0;          // hours
        std::vector<VskTaskPoint> task;
    };

    // time_mode
    enum TimeMode { GIVEN_TIME = 0, LOCAL_TIME = 1, UTC_TIME = 2 };
    // Bits of mp_server_flags.
    enum ServerFlags { MP_THERMAL_CHEAT = 1, MP_VISUAL_TRACKS = 2, MP_DAYLIGHT_EFFECTS = 32 };

    VskSituation();

    // Reads the situation file at path into this record. Keys missing from the
    // file leave their fields as they are (so a caller may preset them); the
    // lists are appended to, except ai_glider_types, which a file replaces.
    // Aircraft and tow plane names that are not plain names, and scenery
    // names that are neither plain names nor absolute paths, are refused with
    // a log line. False, with a log line, only when the file cannot be read.
    bool load(std::string const& path);

    // Writes the record in the format load reads, beginning with the
    // generated-file comment, through a temporary file that replaces path.
    // Line breaks in texts are dropped; texts cannot hold '#' or be empty
    // (an empty text reads back as the default). Mode 0600 when the tracking
    // password is set. False, with a log line, when writing fails.
    bool save(std::string const& path) const;

    // Fields in the order of the file format's definition; the key that sets
    // each is named after it where it differs.
    std::vector<WindLayer> wind_layers;  // weather { wind_layer { } }
    std::vector<Flight> flights;         // flight { }
    std::vector<std::string> ai_glider_types;
    int traffic = 0;  // also random_traffic
    int wingmen = 0;
    int task_followers = 0;
    double ai_skill_level = 1.0;
    int start_gate_open_time = 0;  // seconds after midnight
    int reserved_int = -1;         // no key
    double start_gate_altitude = 9999.0;  // metres
    bool competition_mode = false;
    bool regatta_start = false;
    Vsk::AltitudeRef start_gate_altitude_ref = Vsk::alt_msl;

    // Inside weather { }.
    int max_num_thermals = 0;
    double thermal_strength = 5.0;
    double thermal_radius = 500.0;     // metres
    double thermal_ceiling = 2100.0;   // metres
    double thermal_area = 50.0;        // km, half-size of the square kept around the aircraft
    double reserved_double = 10.0;     // no key
    double thermal_dist = 5000.0;      // metres
    double cumulus_prob = 0.5;
    double cumulus_base = 1800.0;      // metres
    double visibility = 50000.0;       // metres
    double turbulence_strength = 1.0;
    int max_num_sink = 0;
    double max_sink_radius = 1000.0;   // metres
    double min_sink_radius = 200.0;    // metres
    double sink_strength = 2.5;
    double wind_str = 0.0;             // simple { wind_str }, the file's integer / 10
    double wind_dir = 0.0;             // simple { wind_dir }, degrees

    // Inside research { }.
    bool research = false;              // the file has a research block
    bool fixed_altitude_set = false;    // fixed_altitude was read
    double fixed_altitude = 0.0;
    bool use_fixed_thermal = false;
    double research_thermal_radius = 500.0;  // thermal_radius
    double thermal_height = 10000.0;
    double thermal_latitude = 0.0;
    double thermal_longitude = 0.0;
    double thermal_max_lift = 5.0;
    double thermal_max_sink = 5.0;
    std::string thermal_profile;
    std::string noise_profile;
    std::string thermal_data;

    Vsk::AltitudeRef altitudeRef = Vsk::alt_agl;  // of the start altitude
    double roll = 0.0;   // degrees
    double pitch = 0.0;  // degrees
    double yaw = 0.0;    // degrees
    double speed = 30.0;
    double latitude = 44.2;
    double longitude = 5.9;
    double altitude = 1000.0;  // metres
    std::string aircraftId = "twin2";    // folder under <data>/aircraft
    std::string towplaneId = "pawnee";   // folder under <data>/aircraft
    std::string terrainId = "demo";      // see Vsk::resolveSceneryPath
    std::string towScript;
    std::string reserved_text;           // no key
    std::string pilot_name = "not set";
    std::string vpos_user;
    std::string vpos_pass;  // secret: never logged or shown
    std::string vpos_server;
    std::string vpos_date;  // YYYYMMDD
    std::string vpos_comp;
    std::string vpos_mode = "PILOT";  // "PILOT", "VIEWER" or "COMPETITION"
    int vpos_port = 80;
    Vsk::Airport airport;  // airport { name lat lon elev runway }
    bool aerotow = false;
    bool winchlaunch = false;
    bool selflaunch = false;
    double winch_cable_length = 0.0;  // metres; 0: not given
    bool uav = false;
    double uav_cruise_alt = 2000.0;
    double uav_cruise_speed = 140.0;
    int hour = 12;  // time
    int minute = 0;
    int second = 0;
    int day = 1;  // date (DDMMYYYY) or date_str (YYYYMMDD)
    int month = 6;
    int year = 2000;
    int time_mode = GIVEN_TIME;  // time: "local", "UTC+n", or a time of day
    int utc_offset = 0;           // hours added to UTC in UTC_TIME
    std::vector<VskTaskPoint> task;  // task { turnpoint { } }
    bool multiplayer = false;
    std::string mp_server = "localhost";
    int mp_port = 1610;
    int mp_player_id = 255;
    std::string mp_nick;
    int mp_max_players = 32;
    std::string mp_server_name = "Default server";
    std::string mp_server_address;
    std::string mp_server_admin = "admin@example.com";
    std::string mp_server_message_file;
    int mp_server_port = 1610;
    std::string flight_desc;
    int mp_server_flags = 255;  // also mp_allow_thermal_cheat, mp_allow_visual_tracks, mp_daylight_effects
    double mp_comm_frq = 123.45;
    int mp_voice_codec = 0;
};
