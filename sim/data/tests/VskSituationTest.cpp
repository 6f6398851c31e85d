/*
 * Checks how a flight setup record is read from and written to a text file of "key = value" lines
 * and nested blocks. Most tests send a short text through loadText, which loads it on top of a
 * given record, and then look at single fields; fileText goes the other way and turns a record
 * into text for whole-record comparison. The large sample text serves both the key-by-key test
 * and, through changedSituation, the round trip. The log level is shared by the whole process, so
 * a test that raises it has to set it back. The last test covers how a scenery name becomes a
 * path.
 */
#include <climits>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "TestSupport.h"
#include "VskSceneryPath.h"
#include "VskSituation.h"
#include "task/VskWaypointActionScanArea.h"

namespace {

// Reads text as a situation file into s (a fresh record unless given); the
// captured standard error (log and messages) into err when given.
VskSituation loadText(std::string const& text, VskSituation s = VskSituation(), std::string* err = nullptr) {
    // The record comes in by value, so a caller's preset stays as it was and the loaded copy is
    // returned. The capture has to start before the load and be read before it goes out of scope,
    // or the messages are lost. EXPECT is used because googletest's ASSERT macros need a function
    // returning void; after a failed load the record is still returned.
    vttest::TempDir dir;
    std::string const path = dir.write("test.stn", text);
    vttest::StderrCapture capture;
    EXPECT_TRUE(s.load(path));
    std::string const captured = capture.text();
    if (err) *err = captured;
    return s;
}

// The record as its file text: two records are equal in everything the file
// carries when their texts are.
std::string fileText(VskSituation const& s) {
    // A field that the writer leaves out cannot show up as a difference here, so tests that care
    // about a particular field also compare it directly.
    vttest::TempDir dir;
    std::string const path = dir.file("out.stn");
    EXPECT_TRUE(s.save(path));
    return vttest::readFile(path);
}

// Gives null unless the point has exactly one action and that action is a scan area; the pointer
// cast yields null for another type. The result still belongs to the task point, so it must not
// outlive the record it came from. Callers assert that it is not null before they use it.
VskWaypointActionScanArea const* scanOf(VskTaskPoint const& tp) {
    if (tp.actions.size() != 1) return nullptr;
    return dynamic_cast<VskWaypointActionScanArea const*>(tp.actions[0].get());
}

// Every key and block, each away from its default.
char const* const full_file = R"(# Program generated flight.

aircraftId = ls4
terrainId = alps
towplaneId = robin
towScript = tow/left.scr
speed = 33.5
altitudeRef = QNH
altitude = 1500
roll = 1.5
pitch = 2.5
yaw = 270
latitude = 46.25
longitude = -7.125
selflaunch = true
aerotow = true
winchlaunch = true
winch_cable_length = 900
vpos_user = pilot7
vpos_pass = s3cret-pw
vpos_server = track.example.org
vpos_date = 20080715
vpos_comp = Club Cup
vpos_mode = VIEWER
vpos_port = 8080
multiplayer = true
mp_server = glide.example.org
mp_server_name = Sunday Server
mp_server_message_file = /srv/motd.txt
mp_server_admin = ops@example.org
mp_server_flags = 7
mp_comm_frq = 122.5
mp_voice_codec = 2
mp_allow_visual_tracks = false
mp_daylight_effects = true
mp_server_address = 192.0.2.7
mp_server_port = 1620
flight_desc = Evening ridge run
mp_max_players = 16
mp_nick = Ace
mp_port = 1611
mp_player_id = 3
uav = true
uav_cruise_alt = 1200
uav_cruise_speed = 90
date = 24121999
time = 14:30:15
pilot_name = Hanna Reitsch
airport {
   name = Samedan Engadin
   lat = 46.534
   lon = 9.884
   elev = 1707
   runway = 21
}
traffic = 2
wingmen = 3
task_followers = 4
ai_skill_level = 0.75
competition_mode = true
start_gate_altitude = 2500
regatta_start = true
start_gate_altitude_ref = AGL
start_gate_open_time = 13:05:00
ai_glider_types = [ ls4 "discus 2" asw28 ]
task_id = 4
task {
   turnpoint {
      lat = 46.5
      lon = 9.9
      oz = 2
      elev = 1700
      radius = 1000
      angle1 = 45
      angle2 = 90
      name = Start Line
   }
   turnpoint {
      scan {
         scan_width = 80
         scan_lines = 4
      }
      lat = 46.7
      lon = 10.1
      name = Scan Area
   }
}
flight {
   aircraft_id = discus
   type = AI
   mode = FOLLOW_TASK
   traffic_level = 2
   latitude = 46.6
   longitude = 9.95
   altitude = 2200
   heading = 90
   airspeed = 30
   pilot_name = Bot One
   glider_type = Discus
   comp_id = D1
   registration = D-1234
   reg_color = [ 0.1 0.2 0.3 ]
   comp_color = [ 0.4 0.5 0.6 0.5 ]
   track_color = [ 1 0 1 ]
   label_color = [ 0 0 1 ]
   track_thickness = 3
   utc_offset = -2
   start_time = 43200
   delay = 60
   task_id = 4
   task {
      turnpoint {
         lat = 46.5
         lon = 9.9
         name = TP A
      }
   }
}
flight {
   igc_file = /home/pilot/logs/best.igc
   traffic_level = 1
}
weather {
   thermal_strength = 3.5
   thermal_dist = 4000
   thermal_radius = 400
   thermal_ceiling = 2600
   max_num_thermals = 40
   thermal_area = 30
   cumulus_prob = 0.8
   cumulus_base = 2400
   visibility = 70000
   max_num_sink = 12
   max_sink_radius = 900
   min_sink_radius = 150
   sink_strength = 1.5
   turbulence_strength = 0.5
   wind_layer {
      altitude = 0
      direction = 270
      strength = 5
   }
   wind_layer {
      altitude = 3000
      direction = 290
      strength = 12
   }
   simple {
      wind_str = 45
      wind_dir = 250
   }
}
research {
   fixed_altitude = 1800
   use_fixed_thermal = true
   thermal_radius = 250
   thermal_height = 3000
   thermal_latitude = 46.3
   thermal_longitude = 9.8
   thermal_max_lift = 4
   thermal_max_sink = 2
   thermal_profile = profiles/lift.dat
   noise_profile = profiles/noise.dat
   thermal_data = data/thermal.dat
}
)";

// Other tests lean on these values: they recognise an ignored key by the field still holding its
// default, such as latitude 44.2 or aircraft "twin2". Changing a default therefore means changing
// those tests as well.
TEST(VskSituationTest, Defaults) {
    VskSituation const s;
    EXPECT_TRUE(s.wind_layers.empty());
    EXPECT_TRUE(s.flights.empty());
    EXPECT_TRUE(s.ai_glider_types.empty());
    EXPECT_TRUE(s.task.empty());
    EXPECT_EQ(s.aircraftId, "twin2");
    EXPECT_EQ(s.towplaneId, "pawnee");
    EXPECT_EQ(s.terrainId, "demo");
    EXPECT_EQ(s.pilot_name, "not set");
    EXPECT_EQ(s.altitudeRef, 1);
    EXPECT_EQ(s.latitude, 44.2);
    EXPECT_EQ(s.longitude, 5.9);
    EXPECT_EQ(s.altitude, 1000.0);
    EXPECT_EQ(s.speed, 30.0);
    EXPECT_EQ(s.start_gate_altitude, 9999.0);
    EXPECT_EQ(s.start_gate_altitude_ref, 0);
    EXPECT_EQ(s.ai_skill_level, 1.0);
    EXPECT_EQ(s.reserved_int, -1);
    EXPECT_EQ(s.reserved_double, 10.0);
    EXPECT_EQ(s.thermal_strength, 5.0);
    EXPECT_EQ(s.thermal_radius, 500.0);
    EXPECT_EQ(s.thermal_ceiling, 2100.0);
    EXPECT_EQ(s.thermal_area, 50.0);
    EXPECT_EQ(s.thermal_dist, 5000.0);
    EXPECT_EQ(s.cumulus_prob, 0.5);
    EXPECT_EQ(s.cumulus_base, 1800.0);
    EXPECT_EQ(s.visibility, 50000.0);
    EXPECT_EQ(s.max_sink_radius, 1000.0);
    EXPECT_EQ(s.min_sink_radius, 200.0);
    EXPECT_EQ(s.sink_strength, 2.5);
    EXPECT_EQ(s.research_thermal_radius, 500.0);
    EXPECT_EQ(s.thermal_height, 10000.0);
    EXPECT_EQ(s.thermal_max_lift, 5.0);
    EXPECT_EQ(s.thermal_max_sink, 5.0);
    EXPECT_EQ(s.vpos_mode, "PILOT");
    EXPECT_EQ(s.vpos_port, 80);
    EXPECT_EQ(s.uav_cruise_alt, 2000.0);
    EXPECT_EQ(s.uav_cruise_speed, 140.0);
    // Noon on 1 June 2000 with time mode 0. The time and date tests expect these numbers in each
    // part that their line does not set.
    EXPECT_EQ((std::vector<int>{s.hour, s.minute, s.second, s.day, s.month, s.year, s.time_mode}),
              (std::vector<int>{12, 0, 0, 1, 6, 2000, 0}));
    EXPECT_EQ(s.mp_server, "localhost");
    EXPECT_EQ(s.mp_port, 1610);
    EXPECT_EQ(s.mp_player_id, 255);
    EXPECT_EQ(s.mp_max_players, 32);
    EXPECT_EQ(s.mp_server_name, "Default server");
    EXPECT_EQ(s.mp_server_port, 1610);
    EXPECT_EQ(s.mp_server_flags, 255);
    EXPECT_EQ(s.mp_comm_frq, 123.45);
    EXPECT_TRUE(s.airport.name.empty());

    // A flight block starts from these values. The latitude of -9999 is one no real place can
    // have, so a flight without a position differs from one placed at zero.
    VskSituation::Flight const f;
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.delay, -1.0);
    EXPECT_EQ(f.reg_color, VskColor4f(0.3f, 0.3f, 0.3f, 1));
    EXPECT_EQ(f.track_color, VskColor4f(0, 1, 0, 1));
    EXPECT_EQ(f.label_color, VskColor4f(1, 1, 0, 1));
    EXPECT_EQ(f.latitude, -9999.0);
    EXPECT_EQ(f.altitude, 1000.0);
    EXPECT_DOUBLE_EQ(f.airspeed, 100.0 / 3.6);
    EXPECT_EQ(f.mode, 1);
    EXPECT_EQ(f.track_thickness, 1);

    // An empty file changes nothing.
    EXPECT_EQ(fileText(loadText("")), fileText(VskSituation()));
}

// The sample keeps away from the defaults so that a key the reader ignores shows up as a wrong
// value. Order matters inside it: "traffic = 2" stands before the flight blocks, since a flight
// whose level is above the limit in force is dropped when its block closes. With the limit at 2,
// the flights of level 2 and level 1 both stay.
TEST(VskSituationTest, EveryKeyOfAFullFile) {
    std::string err;
    VskSituation const s = loadText(full_file, VskSituation(), &err);
    EXPECT_EQ(s.aircraftId, "ls4");
    EXPECT_EQ(s.terrainId, "alps");
    EXPECT_EQ(s.towplaneId, "robin");
    EXPECT_EQ(s.towScript, "tow/left.scr");
    EXPECT_EQ(s.speed, 33.5);
    EXPECT_EQ(s.altitudeRef, 0);
    EXPECT_EQ(s.altitude, 1500.0);
    EXPECT_EQ(s.roll, 1.5);
    EXPECT_EQ(s.pitch, 2.5);
    EXPECT_EQ(s.yaw, 270.0);
    EXPECT_EQ(s.latitude, 46.25);
    EXPECT_EQ(s.longitude, -7.125);
    // Five switches share one check, so a failure here does not say which of them was not read.
    EXPECT_TRUE(s.selflaunch && s.aerotow && s.winchlaunch && s.uav && s.multiplayer);
    EXPECT_EQ(s.winch_cable_length, 900.0);
    EXPECT_EQ(s.vpos_user, "pilot7");
    EXPECT_EQ(s.vpos_pass, "s3cret-pw");
    EXPECT_EQ(s.vpos_server, "track.example.org");
    // This date stays text exactly as written, unlike the flight's own date, which is split into
    // day, month and year.
    EXPECT_EQ(s.vpos_date, "20080715");
    EXPECT_EQ(s.vpos_comp, "Club Cup");
    EXPECT_EQ(s.vpos_mode, "VIEWER");
    EXPECT_EQ(s.vpos_port, 8080);
    EXPECT_EQ(s.mp_server, "glide.example.org");
    EXPECT_EQ(s.mp_server_name, "Sunday Server");
    EXPECT_EQ(s.mp_server_message_file, "/srv/motd.txt");
    EXPECT_EQ(s.mp_server_admin, "ops@example.org");
    // The number is read first and the two later switches change single bits of it: 7 is 1 + 2 +
    // 4, clearing 2 leaves 5 and adding 32 gives 37.
    EXPECT_EQ(s.mp_server_flags, 7 - 2 + 32);  // 7, visual tracks cleared, daylight set
    EXPECT_EQ(s.mp_comm_frq, 122.5);
    EXPECT_EQ(s.mp_voice_codec, 2);
    EXPECT_EQ(s.mp_server_address, "192.0.2.7");
    EXPECT_EQ(s.mp_server_port, 1620);
    EXPECT_EQ(s.flight_desc, "Evening ridge run");
    EXPECT_EQ(s.mp_max_players, 16);
    EXPECT_EQ(s.mp_nick, "Ace");
    EXPECT_EQ(s.mp_port, 1611);
    EXPECT_EQ(s.mp_player_id, 3);
    EXPECT_EQ(s.uav_cruise_alt, 1200.0);
    EXPECT_EQ(s.uav_cruise_speed, 90.0);
    EXPECT_EQ((std::vector<int>{s.day, s.month, s.year}), (std::vector<int>{24, 12, 1999}));
    EXPECT_EQ((std::vector<int>{s.hour, s.minute, s.second, s.time_mode}), (std::vector<int>{14, 30, 15, 0}));
    EXPECT_EQ(s.pilot_name, "Hanna Reitsch");
    EXPECT_EQ(s.airport.name, "Samedan Engadin");
    EXPECT_EQ(s.airport.lat, 46.534);
    EXPECT_EQ(s.airport.lon, 9.884);
    EXPECT_EQ(s.airport.elev, 1707.0);
    // The runway is kept as text, not as a number.
    EXPECT_EQ(s.airport.runway, "21");
    EXPECT_EQ(s.traffic, 2);
    EXPECT_EQ(s.wingmen, 3);
    EXPECT_EQ(s.task_followers, 4);
    EXPECT_EQ(s.ai_skill_level, 0.75);
    EXPECT_TRUE(s.competition_mode && s.regatta_start);
    EXPECT_EQ(s.start_gate_altitude, 2500.0);
    EXPECT_EQ(s.start_gate_altitude_ref, 1);
    // A time of day is stored as seconds since midnight: 13 * 3600 + 5 * 60 = 47100.
    EXPECT_EQ(s.start_gate_open_time, 47100);
    // Quotes hold a name with a space together, so the list has three entries and not four.
    EXPECT_EQ(s.ai_glider_types, (std::vector<std::string>{"ls4", "discus 2", "asw28"}));

    // ASSERT ends the test at a wrong count, before the indexing below could run past the end of
    // the list.
    ASSERT_EQ(s.task.size(), 2u);
    VskTaskPoint const& start = s.task[0];
    EXPECT_EQ(start.latitude, 46.5);
    EXPECT_EQ(start.longitude, 9.9);
    EXPECT_EQ(start.oz, 2);
    EXPECT_EQ(start.elevation, 1700.0);
    EXPECT_EQ(start.radius, 1000.0);
    EXPECT_EQ(start.angle1, 45.0);
    EXPECT_EQ(start.angle2, 90.0);
    EXPECT_EQ(start.name, "Start Line");
    EXPECT_TRUE(start.actions.empty());
    VskTaskPoint const& scan_tp = s.task[1];
    EXPECT_EQ(scan_tp.name, "Scan Area");
    EXPECT_EQ(scan_tp.radius, 500.0);  // task-point defaults for what the block leaves out
    EXPECT_EQ(scan_tp.angle2, 180.0);
    EXPECT_EQ(scan_tp.alt_limit, 99999.0);
    EXPECT_EQ(scan_tp.index, -1);
    // The scan block gives only a width and a number of lines; the other values checked here are
    // the action's own defaults.
    VskWaypointActionScanArea const* scan = scanOf(scan_tp);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->width, 80.0);
    EXPECT_EQ(scan->length, 1000.0);
    EXPECT_EQ(scan->direction, 0.0);
    EXPECT_EQ(scan->altitude, 200.0);
    EXPECT_DOUBLE_EQ(scan->speed, 100.0 / 3.6);
    EXPECT_EQ(scan->lines, 4);

    ASSERT_EQ(s.flights.size(), 2u);
    VskSituation::Flight const& ai = s.flights[0];
    EXPECT_EQ(ai.aircraft_id, "discus");
    EXPECT_EQ(ai.type, VskSituation::Flight::AI);
    EXPECT_EQ(ai.mode, VskSituation::Flight::FOLLOW_TASK);
    EXPECT_EQ(ai.traffic_level, 2);
    EXPECT_EQ(ai.latitude, 46.6);
    EXPECT_EQ(ai.longitude, 9.95);
    EXPECT_EQ(ai.altitude, 2200.0);
    EXPECT_EQ(ai.heading, 90.0);
    EXPECT_EQ(ai.airspeed, 30.0);
    EXPECT_EQ(ai.pilot_name, "Bot One");
    EXPECT_EQ(ai.glider_type, "Discus");
    EXPECT_EQ(ai.comp_id, "D1");
    EXPECT_EQ(ai.registration, "D-1234");
    EXPECT_EQ(ai.reg_color, VskColor4f(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(ai.comp_color, VskColor4f(0.4f, 0.5f, 0.6f, 1));  // alpha is always 1
    EXPECT_EQ(ai.track_color, VskColor4f(1, 0, 1, 1));
    EXPECT_EQ(ai.label_color, VskColor4f(0, 0, 1, 1));
    EXPECT_EQ(ai.track_thickness, 3);
    EXPECT_EQ(ai.utc_offset, -2);
    EXPECT_EQ(ai.start_time, 43200.0);
    EXPECT_EQ(ai.delay, 60.0);
    ASSERT_EQ(ai.task.size(), 1u);
    EXPECT_EQ(ai.task[0].name, "TP A");
    // This block has no type line. Naming an IGC file is enough to set the type.
    VskSituation::Flight const& igc = s.flights[1];
    EXPECT_EQ(igc.type, VskSituation::Flight::IGC);
    EXPECT_EQ(igc.igc_file, "/home/pilot/logs/best.igc");

    EXPECT_EQ(s.thermal_strength, 3.5);
    EXPECT_EQ(s.thermal_dist, 4000.0);
    EXPECT_EQ(s.thermal_radius, 400.0);
    EXPECT_EQ(s.thermal_ceiling, 2600.0);
    EXPECT_EQ(s.max_num_thermals, 40);
    EXPECT_EQ(s.thermal_area, 30.0);
    EXPECT_EQ(s.cumulus_prob, 0.8);
    EXPECT_EQ(s.cumulus_base, 2400.0);
    EXPECT_EQ(s.visibility, 70000.0);
    EXPECT_EQ(s.max_num_sink, 12);
    EXPECT_EQ(s.max_sink_radius, 900.0);
    EXPECT_EQ(s.min_sink_radius, 150.0);
    EXPECT_EQ(s.sink_strength, 1.5);
    EXPECT_EQ(s.turbulence_strength, 0.5);
    ASSERT_EQ(s.wind_layers.size(), 2u);
    EXPECT_EQ(s.wind_layers[1].altitude, 3000.0);
    EXPECT_EQ(s.wind_layers[1].direction, 290.0);
    EXPECT_EQ(s.wind_layers[1].strength, 12.0);
    // The file holds ten times the field's value, so 45 is read as 4.5; the direction beside it is
    // taken unscaled.
    EXPECT_EQ(s.wind_str, 4.5);
    EXPECT_EQ(s.wind_dir, 250.0);

    EXPECT_TRUE(s.research);
    // A separate flag records that an altitude was given at all, so the number alone need not tell
    // "not set" from a real value.
    EXPECT_TRUE(s.fixed_altitude_set);
    EXPECT_EQ(s.fixed_altitude, 1800.0);
    EXPECT_TRUE(s.use_fixed_thermal);
    // The key thermal_radius occurs in both the weather and the research block. The enclosing
    // block decides the field: 400 went to the weather value above, 250 comes here.
    EXPECT_EQ(s.research_thermal_radius, 250.0);
    EXPECT_EQ(s.thermal_height, 3000.0);
    EXPECT_EQ(s.thermal_latitude, 46.3);
    EXPECT_EQ(s.thermal_longitude, 9.8);
    EXPECT_EQ(s.thermal_max_lift, 4.0);
    EXPECT_EQ(s.thermal_max_sink, 2.0);
    EXPECT_EQ(s.thermal_profile, "profiles/lift.dat");
    EXPECT_EQ(s.noise_profile, "profiles/noise.dat");
    EXPECT_EQ(s.thermal_data, "data/thermal.dat");

    // Each wind layer read is reported with its index, counted from zero.
    EXPECT_NE(err.find("wind layer 0: "), std::string::npos) << err;
    EXPECT_NE(err.find("wind layer 1: "), std::string::npos) << err;
}

// Each row is a single line of input with the nine numbers it must leave behind. Eight digits
// under "date" run day, month, year, while "date_str" runs year, month, day; a date of four digits
// keeps the year 2000 of the default. A gate time with colons starts at the hours, so 1:30 is 5400
// seconds, but a bare 3600 is already seconds. Mode 1 stands for local time and mode 2 for UTC
// with an offset.
TEST(VskSituationTest, TimeDateAndGateTexts) {
    struct Case {
        char const* line;
        std::vector<int> expected;  // hour, minute, second, mode, offset, day, month, year, gate
    } cases[] = {
        {"time = 14:30:00", {14, 30, 0, 0, 0, 1, 6, 2000, 0}},
        {"time = 143000", {14, 30, 0, 0, 0, 1, 6, 2000, 0}},
        {"time = 9:5", {9, 5, 0, 0, 0, 1, 6, 2000, 0}},
        {"time = local", {12, 0, 0, 1, 0, 1, 6, 2000, 0}},
        {"time = UTC+2", {12, 0, 0, 2, 2, 1, 6, 2000, 0}},
        {"time = gmt-5", {12, 0, 0, 2, -5, 1, 6, 2000, 0}},
        {"time = GMT", {12, 0, 0, 2, 0, 1, 6, 2000, 0}},
        // The offset's own sign after the "-": the negation saturates.
        {"time = utc--2147483648", {12, 0, 0, 2, INT_MAX, 1, 6, 2000, 0}},
        {"time = utc--7", {12, 0, 0, 2, 7, 1, 6, 2000, 0}},
        {"time = Utc+2", {12, 0, 0, 0, 0, 1, 6, 2000, 0}},  // neither spelling: a time of day
        {"date = 24121999", {12, 0, 0, 0, 0, 24, 12, 1999, 0}},
        {"date_str = 19991224", {12, 0, 0, 0, 0, 24, 12, 1999, 0}},
        {"date = 2412", {12, 0, 0, 0, 0, 24, 12, 2000, 0}},
        {"start_gate_open_time = 13:05:00", {12, 0, 0, 0, 0, 1, 6, 2000, 47100}},
        {"start_gate_open_time = 3600", {12, 0, 0, 0, 0, 1, 6, 2000, 3600}},
        {"start_gate_open_time = 1:30", {12, 0, 0, 0, 0, 1, 6, 2000, 5400}},
        {"start_gate_open_time = soon", {12, 0, 0, 0, 0, 1, 6, 2000, 0}},
    };
    for (Case const& c : cases) {
        VskSituation preset;
        // Set here so that the rows that say nothing about the gate have a known ninth number.
        preset.start_gate_open_time = 0;
        VskSituation const s = loadText(std::string(c.line) + "\n", preset);
        EXPECT_EQ((std::vector<int>{s.hour, s.minute, s.second, s.time_mode, s.utc_offset, s.day, s.month, s.year,
                                    s.start_gate_open_time}),
                  c.expected)
            << c.line;
    }
    // A UTC time without a sign keeps the offset it had.
    VskSituation preset;
    // An offset of 3 tells "kept" from "reset to zero", which the plain GMT row above cannot do
    // because its offset starts at zero.
    preset.utc_offset = 3;
    EXPECT_EQ(loadText("time = UTC\n", preset).utc_offset, 3);
}

// Only the exact capitals QNH and MSL give 0; other spellings, lower case included, fall to 1. The
// gate reference is written twice, first with an "x" appended, so its result has to come from the
// last line and not from the one before it.
TEST(VskSituationTest, AltitudeReferences) {
    std::pair<char const*, int> const cases[] = {{"QNH", 0}, {"MSL", 0}, {"qnh", 1}, {"AGL", 1}, {"msl ", 1}};
    for (auto const& [text, ref] : cases) {
        VskSituation const s = loadText(std::string("altitudeRef = ") + text + "\nstart_gate_altitude_ref = " + text +
                                        "x\nstart_gate_altitude_ref = " + text + "\n");
        EXPECT_EQ(s.altitudeRef, ref) << text;
        EXPECT_EQ(s.start_gate_altitude_ref, ref) << text;
    }
}

// The switches work on single bits: 1 for thermal cheat, 2 for visual tracks, 32 for daylight.
// From the default 255, clearing bit 1 gives 254; from 0, setting 1 and 32 gives 33. The capitals
// in TRUE are accepted as well.
TEST(VskSituationTest, ServerFlagKeys) {
    EXPECT_EQ(loadText("mp_allow_thermal_cheat = false\n").mp_server_flags, 254);
    EXPECT_EQ(loadText("mp_server_flags = 0\nmp_allow_thermal_cheat = true\nmp_daylight_effects = TRUE\n")
                  .mp_server_flags,
              33);
    EXPECT_EQ(loadText("mp_allow_visual_tracks = false\nmp_daylight_effects = false\n").mp_server_flags, 255 - 2 - 32);
    // Neither true nor false: the line is passed over.
    EXPECT_EQ(loadText("mp_allow_thermal_cheat = no\n").mp_server_flags, 255);
}

// A flight is measured against the limit as it stands at its closing brace, so the order of lines
// decides. "early" has level 1 before any limit is given and goes; under a limit of 1 "high" goes
// while "level1" and "level0" stay; random_traffic then raises the same limit to 2, which lets
// "late" in. A limit written after the flights would not bring back those already dropped.
TEST(VskSituationTest, TrafficLevelInForceWhenAFlightCloses) {
    VskSituation const s = loadText(
        "flight {\n aircraft_id = early\n traffic_level = 1\n}\n"
        "traffic = 1\n"
        "flight {\n aircraft_id = high\n traffic_level = 2\n}\n"
        "flight {\n aircraft_id = level1\n traffic_level = 1\n}\n"
        "flight {\n aircraft_id = level0\n}\n"
        "random_traffic = 2\n"
        "flight {\n aircraft_id = late\n traffic_level = 2\n}\n");
    std::vector<std::string> ids;
    for (auto const& f : s.flights) ids.push_back(f.aircraft_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"level1", "level0", "late"}));
}

// Three keys write the type: a type line, igc_file (2) and tracker_id (3), and whichever comes
// last wins. The first two blocks hold the same lines in opposite order and so end as 1 and 2. An
// unknown type or mode name leaves the default, here 0 and 1.
TEST(VskSituationTest, FlightTypeFollowsTheLastLine) {
    VskSituation const s = loadText(
        "flight {\n igc_file = a.igc\n type = AI\n}\n"
        "flight {\n type = AI\n igc_file = a.igc\n}\n"
        "flight {\n tracker_id = 42\n mode = FOLLOW\n}\n"
        "flight {\n type = ai\n mode = follow\n}\n");
    ASSERT_EQ(s.flights.size(), 4u);
    EXPECT_EQ(s.flights[0].type, 1);
    EXPECT_EQ(s.flights[1].type, 2);
    EXPECT_EQ(s.flights[2].type, 3);
    EXPECT_EQ(s.flights[2].mode, 2);
    EXPECT_EQ(s.flights[3].type, 0);  // names are compared exactly
    EXPECT_EQ(s.flights[3].mode, 1);
}

// An IGC replay's start: one line in each flight block the writer makes,
// and of two lines in one block a reader keeps the last.
TEST(VskSituationTest, ReplayStartWrittenOnceTheLastLineRead) {
    VskSituation s;
    // One start is a whole number and one has a fraction, so the written form is checked both
    // without a needless decimal point and with the half second kept.
    for (double start : {43200.0, 50400.5}) {
        VskSituation::Flight f;
        f.type = VskSituation::Flight::IGC;
        f.igc_file = "igc/replay.igc";
        f.start_time = start;
        s.flights.push_back(f);
    }
    vttest::TempDir dir;
    std::string const path = dir.file("replays.stn");
    ASSERT_TRUE(s.save(path));
    std::string const text = vttest::readFile(path);
    std::vector<std::string> blocks;
    // Cuts the text into flight blocks. A block ends at a closing brace in the first column, which
    // the indented braces of inner blocks do not match. The cut stops before the line break in
    // front of that brace, so the last line of a block has no line break here; the expected lines
    // below end in one and match only while start_time is not the last key written.
    for (size_t at = text.find("flight {\n"); at != std::string::npos; at = text.find("flight {\n", at + 1))
        blocks.push_back(text.substr(at, text.find("\n}\n", at) - at));
    ASSERT_EQ(blocks.size(), 2u);
    char const* const lines[2] = {"   start_time = 43200\n", "   start_time = 50400.5\n"};
    for (size_t i = 0; i < 2; ++i) {
        size_t const first = blocks[i].find("start_time");
        ASSERT_NE(first, std::string::npos) << blocks[i];
        // Searching on from just past the first hit must find nothing, which proves the key is
        // there once.
        EXPECT_EQ(blocks[i].find("start_time", first + 1), std::string::npos) << blocks[i];
        EXPECT_NE(blocks[i].find(lines[i]), std::string::npos) << blocks[i];
    }
    VskSituation back;
    ASSERT_TRUE(back.load(path));
    ASSERT_EQ(back.flights.size(), 2u);
    EXPECT_EQ(back.flights[0].start_time, 43200.0);
    EXPECT_EQ(back.flights[1].start_time, 50400.5);

    // A file from a writer that wrote the start twice still loads, the
    // later line in force.
    VskSituation const twice =
        loadText("flight {\n igc_file = igc/replay.igc\n start_time = 36000\n start_time = 43210\n}\n");
    // The block must survive as one flight, and its IGC type comes from the file name alone.
    ASSERT_EQ(twice.flights.size(), 1u);
    EXPECT_EQ(twice.flights[0].type, VskSituation::Flight::IGC);
    EXPECT_EQ(twice.flights[0].start_time, 43210.0);
}

// The two points share one task but not their values: the second gives no position and keeps the
// latitude of -999, not the 46 of the point before it. Wind layers behave differently and do carry
// values over.
TEST(VskSituationTest, TurnpointZones) {
    VskSituation const s = loadText(
        "task {\n"
        " turnpoint {\n  lat = 46\n  lon = 9\n }\n"
        " turnpoint {\n  oz = 1\n  angle2 = 90\n  radius = 3000\n }\n"
        "}\n");
    ASSERT_EQ(s.task.size(), 2u);
    EXPECT_EQ(s.task[0].radius, 500.0);
    EXPECT_EQ(s.task[0].oz, 0);
    EXPECT_EQ(s.task[1].oz, 1);
    EXPECT_EQ(s.task[1].angle2, 90.0);
    EXPECT_EQ(s.task[1].latitude, -999.0);
    // angle2 is the half opening angle: this sector is the half disc south of
    // the point (opposite to angle1, north).
    VskTaskPoint tp = s.task[1];
    // The loaded record is const, so a copy of the point is given a position.
    tp.latitude = 46.0;
    tp.longitude = 9.0;
    // The first place is about 560 m south and 1.5 km east, roughly 1.6 km away and so within the
    // 3000 m radius. It lies about 70 degrees off due south: inside a half angle of 90, but
    // outside if 90 were taken as the full opening. The second place is near enough too, yet due
    // north and thus outside the sector.
    EXPECT_TRUE(tp.isInside(45.995, 9.02, 0.0));
    EXPECT_FALSE(tp.isInside(46.005, 9.0, 0.0));
}

// Scan blocks are the deepest nesting in the format, so the texts put further keys after each
// closing brace. A brace counted for the wrong block would send those keys to another place.
TEST(VskSituationTest, ScanBlocks) {
    std::string err;
    // Raised before the load so that the detailed messages looked for at the end are logged, and
    // lowered again straight after so that later tests do not run at this level.
    Kbx::log.setLogLevel(Kbx::LOG_DEBUG);
    VskSituation const s = loadText(
        "task {\n"
        " turnpoint {\n  name = A\n  scan {\n   scan_lines = 0\n  }\n }\n"
        "}\n"
        "flight {\n"
        " aircraft_id = duo\n"
        " task {\n"
        "  turnpoint {\n   scan {\n    scan_width = 10\n   }\n   name = B\n  }\n"
        "  turnpoint {\n   name = C\n  }\n"
        " }\n"
        " pilot_name = After Task\n"
        "}\n"
        "pilot_name = Top\n",
        VskSituation(), &err);
    Kbx::log.setLogLevel(Kbx::LOG_INFO);
    ASSERT_EQ(s.task.size(), 1u);
    VskWaypointActionScanArea const* scan = scanOf(s.task[0]);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->lines, 1);  // never fewer than one scan line
    // The flight's task carries no actions, and its scan block closes nothing else.
    ASSERT_EQ(s.flights.size(), 1u);
    ASSERT_EQ(s.flights[0].task.size(), 2u);
    // The name comes after the scan block, so reading it correctly shows that the turnpoint was
    // still open at that moment.
    EXPECT_EQ(s.flights[0].task[0].name, "B");
    EXPECT_TRUE(s.flights[0].task[0].actions.empty());
    // The flight is still open once its task has closed, and the next check shows that the pilot
    // name after the flight's brace belongs to the record itself.
    EXPECT_EQ(s.flights[0].pilot_name, "After Task");
    EXPECT_EQ(s.pilot_name, "Top");
    EXPECT_NE(err.find("Situation: task block found"), std::string::npos) << err;
    EXPECT_NE(err.find("Situation: task turnpoint ScanArea action block found"), std::string::npos) << err;
    EXPECT_NE(err.find("Situation: inserting task action into turnpoint list"), std::string::npos) << err;
}

// A layer starts as a copy of the one before it, so the order of layers in the file matters. The
// second takes direction 200 from the first; the third takes 200 and the strength 8, which the
// second had set. The first starts from zeros.
TEST(VskSituationTest, WindLayerTakesMissingKeysFromThePreviousOne) {
    VskSituation const s = loadText(
        "weather {\n"
        " wind_layer {\n  direction = 200\n }\n"
        " wind_layer {\n  altitude = 1000\n  strength = 8\n }\n"
        " wind_layer {\n  altitude = 2000\n }\n"
        "}\n");
    ASSERT_EQ(s.wind_layers.size(), 3u);
    // Each row is altitude, direction, strength.
    double const expected[3][3] = {{0, 200, 0}, {1000, 200, 8}, {2000, 200, 8}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.wind_layers[i].altitude, expected[i][0]) << i;
        EXPECT_EQ(s.wind_layers[i].direction, expected[i][1]) << i;
        EXPECT_EQ(s.wind_layers[i].strength, expected[i][2]) << i;
    }
}

// The same word can be a key in one block and nothing in another. The position keys inside the
// weather block must not reach the record, the airport answers to "lat" but not to "latitude", and
// a weather key at the top level is ignored. The research switch goes on just because its block is
// present.
TEST(VskSituationTest, KeysCountOnlyInTheirBlock) {
    VskSituation const s = loadText(
        "thermal_strength = 9\n"
        "fixed_altitude = 500\n"
        "name = Top Name\n"
        "weather {\n latitude = 1\n altitude = 5\n thermal_radius = 700\n}\n"
        "research {\n thermal_radius = 300\n}\n"
        "airport {\n latitude = 3\n lat = 4\n}\n");
    EXPECT_EQ(s.thermal_strength, 5.0);
    EXPECT_FALSE(s.fixed_altitude_set);
    EXPECT_EQ(s.latitude, 44.2);
    EXPECT_EQ(s.altitude, 1000.0);
    EXPECT_EQ(s.thermal_radius, 700.0);
    EXPECT_EQ(s.research_thermal_radius, 300.0);
    EXPECT_EQ(s.airport.lat, 4.0);
    EXPECT_TRUE(s.airport.name.empty());
    EXPECT_TRUE(s.research);
}

TEST(VskSituationTest, KeyWordsInsideTextsStayTexts) {
    // A key counts only as the first word of its line.
    VskSituation const s = loadText(
        "flight_desc = high altitude start at speed = 200\n"
        "mp_server_name = time local server\n"
        "pilot_name = Mr aircraftId = x\n"
        "  speed = 31\n"
        "flight {\n pilot_name = Bot mode FOLLOW\n}\n");
    // The value runs from the first equals sign to the end of the line, so a second one is part of
    // the text.
    EXPECT_EQ(s.flight_desc, "high altitude start at speed = 200");
    EXPECT_EQ(s.mp_server_name, "time local server");
    EXPECT_EQ(s.pilot_name, "Mr aircraftId = x");
    EXPECT_EQ(s.altitude, 1000.0);
    // Leading spaces do not stop a word from being the first of its line.
    EXPECT_EQ(s.speed, 31.0);
    EXPECT_EQ(s.aircraftId, "twin2");
    EXPECT_EQ(s.time_mode, 0);
    ASSERT_EQ(s.flights.size(), 1u);
    EXPECT_EQ(s.flights[0].pilot_name, "Bot mode FOLLOW");
    EXPECT_EQ(s.flights[0].mode, 1);
}

// There are three outcomes. An empty value or an unknown switch word keeps the field, a number is
// read as far as it goes (3x gives 3, 12.5abc gives 12.5), and a word where a number belongs gives
// 0, not the old value.
TEST(VskSituationTest, MalformedValues) {
    // The presets differ from the defaults, so a kept field can be told from one that was reset.
    VskSituation preset;
    preset.aircraftId = "preset";
    preset.speed = 44.0;
    preset.aerotow = true;
    VskSituation const s = loadText(
        "aircraftId =\n"
        "aerotow = maybe\n"
        "altitude = high\n"
        "speed = \n"
        "wingmen = 3x\n"
        "latitude = 12.5abc\n"
        "roll = 1e400\n"
        "weather {\n"
        "   thermal_strength = -1e999\n"
        "}\n"
        "flight {\n"
        "   reg_color = [ 1e300 0 -1e300 ]\n"
        "}\n",
        preset);
    EXPECT_EQ(s.aircraftId, "preset");
    EXPECT_TRUE(s.aerotow);
    EXPECT_EQ(s.altitude, 0.0);
    EXPECT_EQ(s.speed, 44.0);
    EXPECT_EQ(s.wingmen, 3);
    EXPECT_EQ(s.latitude, 12.5);
    // Numbers beyond the range of a double keep the field.
    EXPECT_EQ(s.roll, 0.0);
    EXPECT_EQ(s.thermal_strength, 5.0);
    // Colour components beyond a float's range stay finite.
    ASSERT_EQ(s.flights.size(), 1u);
    // 1e300 fits a double but not a float, so a plain conversion could not give a finite
    // component.
    EXPECT_TRUE(std::isfinite(s.flights[0].reg_color.r) && std::isfinite(s.flights[0].reg_color.b));
}

// Plain keys take effect as they are read, but a list entry is added only when its block closes. A
// file that breaks off therefore keeps the thermal strength and the finished first layer and loses
// the layer still open.
TEST(VskSituationTest, FileEndingInsideABlock) {
    VskSituation const s = loadText(
        "aircraftId = ask21\n"
        "weather {\n"
        " thermal_strength = 2\n"
        " wind_layer {\n  altitude = 100\n }\n"
        " wind_layer {\n  altitude = 200\n");
    EXPECT_EQ(s.aircraftId, "ask21");
    EXPECT_EQ(s.thermal_strength, 2.0);
    ASSERT_EQ(s.wind_layers.size(), 1u);
    EXPECT_EQ(s.wind_layers[0].altitude, 100.0);

    // The same holds for flights and for turnpoints: without the closing brace nothing is added.
    EXPECT_TRUE(loadText("flight {\n aircraft_id = duo\n").flights.empty());
    EXPECT_TRUE(loadText("task {\n turnpoint {\n  lat = 1\n").task.empty());
}

// Loading onto a filled record treats its lists in two ways. The glider types are replaced by the
// new list, while flights and turnpoints are appended, so one flight before and one in the file
// make two. Loading the same file twice into one record would double them. An empty block still
// counts as an entry.
TEST(VskSituationTest, PresetFieldsAndLists) {
    VskSituation s;
    s.pilot_name = "Kept";
    s.ai_glider_types = {"old"};
    s.flights.emplace_back();
    s = loadText("ai_glider_types = [ new1 new2 ]\nflight {\n}\ntask {\n turnpoint {\n }\n}\n", s);
    EXPECT_EQ(s.pilot_name, "Kept");
    EXPECT_EQ(s.ai_glider_types, (std::vector<std::string>{"new1", "new2"}));
    EXPECT_EQ(s.flights.size(), 2u);
    s = loadText("task {\n turnpoint {\n }\n}\n", s);
    EXPECT_EQ(s.task.size(), 2u);
}

// These names are used as folder names, so one with a slash or one made of dots could lead
// elsewhere. A refused name leaves the field at its earlier value, a bad list entry is left out
// while its neighbours stay, and a flight is kept but without an aircraft.
TEST(VskSituationTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    std::string err;
    VskSituation const s = loadText(
        "aircraftId = ../../etc\n"
        "towplaneId = tow/../../x\n"
        "terrainId = ..\n"
        "ai_glider_types = [ ls4 ../up . ok ]\n"
        "flight {\n aircraft_id = a/b\n}\n",
        VskSituation(), &err);
    EXPECT_EQ(s.aircraftId, "twin2");
    EXPECT_EQ(s.towplaneId, "pawnee");
    EXPECT_EQ(s.terrainId, "demo");
    EXPECT_EQ(s.ai_glider_types, (std::vector<std::string>{"ls4", "ok"}));
    ASSERT_EQ(s.flights.size(), 1u);
    EXPECT_EQ(s.flights[0].aircraft_id, "");
    // Refused names have to appear in the messages. The two dots are searched for with their
    // quotes, as without them they would also match inside "../up".
    for (char const* name : {"../../etc", "tow/../../x", "\"..\"", "../up", "a/b"})
        EXPECT_NE(err.find(name), std::string::npos) << name << "\n" << err;

    // An absolute scenery path is a choice of the user.
    EXPECT_EQ(loadText("terrainId = /opt/scenery/alps\n").terrainId, "/opt/scenery/alps");
}

// A failed load returns false, names the path in its message and leaves the record as it was, so a
// caller can go on using it.
TEST(VskSituationTest, UnreadableFile) {
    VskSituation s;
    s.aircraftId = "kept";
    vttest::StderrCapture err;
    EXPECT_FALSE(s.load("/nonexistent/dir/x.stn"));
    EXPECT_NE(err.text().find("Couldn't load situation file \"/nonexistent/dir/x.stn\"!"), std::string::npos);
    EXPECT_EQ(s.aircraftId, "kept");
}

// Every field the file carries set away from its default.
VskSituation changedSituation() {
    // Starts from the full sample and then changes some fields in memory, which gives the writer
    // values that were not simply read from a file.
    VskSituation s = loadText(full_file);
    s.mp_server_flags = 5;
    s.time_mode = VskSituation::GIVEN_TIME;
    // The reader divides this key by ten, so the writer has to put 25 in the file; writing 2.5
    // would come back as 0.25.
    s.wind_str = 2.5;
    s.flights[1].track_color = VskColor4f(0.25f, 0.5f, 0.75f, 1);
    s.flights[1].delay = 1.0 / 3.0;  // needs all digits
    return s;
}

// Writes a record, reads it into a fresh one and writes that again; the two texts must be
// identical. This catches a key whose written form the reader takes differently. The direct checks
// that follow cover what equal texts alone would not show, such as something missing from both.
TEST(VskSituationTest, WrittenFileReadsBackTheSame) {
    VskSituation const written = changedSituation();
    vttest::TempDir dir;
    std::string const path = dir.file("round.stn");
    ASSERT_TRUE(written.save(path));
    std::string const text = vttest::readFile(path);
    // A search backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the header.
    EXPECT_EQ(text.rfind("# Program generated flight.\n\n", 0), 0u);

    VskSituation read;
    {
        vttest::StderrCapture quiet;  // the wind layer messages
        ASSERT_TRUE(read.load(path));
    }
    EXPECT_EQ(fileText(read), text);
    // Reading drops flights above the traffic limit, so a count of two shows that the written file
    // still lets both through.
    EXPECT_EQ(read.flights.size(), 2u);
    EXPECT_EQ(read.flights[1].delay, 1.0 / 3.0);
    ASSERT_EQ(read.task.size(), 2u);
    ASSERT_NE(scanOf(read.task[1]), nullptr);
    EXPECT_EQ(scanOf(read.task[1])->width, 80.0);
    EXPECT_EQ(read.vpos_pass, "s3cret-pw");

    // The other time modes.
    for (int mode : {1, 2}) {
        // Mode 1 is local time and mode 2 is UTC, here with a negative offset so that the sign has
        // to survive as well. The same path is used again, so each save replaces the file before
        // it.
        VskSituation s;
        s.time_mode = mode;
        s.utc_offset = mode == 2 ? -4 : 0;
        VskSituation back;
        ASSERT_TRUE(s.save(path));
        ASSERT_TRUE(back.load(path));
        EXPECT_EQ(back.time_mode, mode);
        EXPECT_EQ(back.utc_offset, s.utc_offset);
    }
}

// The format ends a value at the end of its line, so a break inside a text would turn the rest
// into keys of their own. The writer removes carriage returns and line feeds, and the pieces join
// without a space. The flight's name also carries a closing brace, which on its own line would end
// the block and let the next words count as a top-level key.
TEST(VskSituationTest, LineBreaksInTextsCannotAddKeys) {
    VskSituation s;
    s.flight_desc = "nice day\nvpos_pass = stolen\n";
    s.pilot_name = "Eve\r\naircraftId = ../../x";
    s.flights.emplace_back();
    s.flights[0].pilot_name = "Bot\n}\nmultiplayer = true";
    vttest::TempDir dir;
    std::string const path = dir.file("inject.stn");
    ASSERT_TRUE(s.save(path));
    VskSituation back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.flight_desc, "nice dayvpos_pass = stolen");
    EXPECT_EQ(back.vpos_pass, "");
    EXPECT_EQ(back.pilot_name, "EveaircraftId = ../../x");
    EXPECT_EQ(back.aircraftId, "twin2");
    EXPECT_FALSE(back.multiplayer);
    ASSERT_EQ(back.flights.size(), 1u);
}

TEST(VskSituationTest, PasswordFileModeAndSecrecy) {
    vttest::TempDir dir;
    std::string const with = dir.file("with.stn"), without = dir.file("without.stn");
    VskSituation s;
    // Saved first without a password, so that a file with the usual mode already exists when the
    // password is added.
    ASSERT_TRUE(s.save(without));
    s.vpos_pass = "hunter2-secret";
    ASSERT_TRUE(s.save(with));

    struct stat st{};
    ASSERT_EQ(stat(with.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions; 0600 is read and write for
    // the owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Saving over a file that was readable by others narrows it too.
    ASSERT_TRUE(s.save(without));
    ASSERT_EQ(stat(without.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    VskSituation open;
    ASSERT_TRUE(open.save(without));
    ASSERT_EQ(stat(without.c_str(), &st), 0);
    // A read bit for either the group or others is enough. It also shows that the narrow mode does
    // not stick to the path once the password is gone.
    EXPECT_NE(st.st_mode & 0044, 0u) << "a file without a password keeps the usual mode";

    // Nothing that reading and writing log shows the password, at any level.
    Kbx::LogLevel const level = Kbx::log.getLogLevel();
    // The most detailed level is used so that as many messages as possible are searched; the level
    // found before is put back afterwards.
    Kbx::log.setLogLevel(Kbx::LOG_DEBUG);
    std::string all;
    {
        // The inner scope ends the capture before the checks, so their own failure output is not
        // swallowed. The text is copied out to a string that outlives it.
        vttest::StderrCapture err;
        VskSituation r;
        EXPECT_TRUE(r.load(with));
        EXPECT_EQ(r.vpos_pass, "hunter2-secret");
        // The refused aircraft name makes the reader log something right after the password line.
        // That name holds "hunter2", which may appear in the log, so the search below is for the
        // full password.
        EXPECT_TRUE(r.load(dir.write("bad.stn", "vpos_pass = hunter2-secret\naircraftId = ../hunter2\n")));
        EXPECT_FALSE(r.save(dir.file("missing/dir/x.stn")));
        EXPECT_FALSE(r.load(dir.file("missing.stn")));
        all = err.text();
    }
    Kbx::log.setLogLevel(level);
    // An empty log would pass the search without proving anything.
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all.find("hunter2-secret"), std::string::npos) << all;
}

// A plain name goes under the scenery folder of the data path, and an absolute path is returned as
// given. Spaces and a leading dot are fine in a name, but a slash in a relative one is refused
// even where it would stay below the folder.
TEST(VskSceneryPathTest, ResolvesNamesAndAbsolutePaths) {
    struct Case {
        char const* id;
        bool ok;
        char const* path;
    } cases[] = {
        {"demo", true, "/data/scenery/demo"},
        {"Alps 2", true, "/data/scenery/Alps 2"},
        {".hidden", true, "/data/scenery/.hidden"},
        {"/opt/sceneries/alps", true, "/opt/sceneries/alps"},
        {"", false, "unchanged"},
        {".", false, "unchanged"},
        {"..", false, "unchanged"},
        {"../demo", false, "unchanged"},
        {"a/b", false, "unchanged"},
        {"demo/", false, "unchanged"},
    };
    for (Case const& c : cases) {
        // Set anew for each row, so that a refused name can be seen to leave the output untouched.
        std::string path = "unchanged";
        vttest::StderrCapture err;
        EXPECT_EQ(Vsk::resolveSceneryPath("/data", c.id, path), c.ok) << c.id;
        EXPECT_EQ(path, c.path) << c.id;
        // The message must appear exactly when the name is refused, neither missing then nor
        // present on success.
        EXPECT_EQ(err.text().find("Invalid scenery name") != std::string::npos, !c.ok) << c.id;
    }
    // The length is passed because a bare literal would end at the null character. Such a name is
    // refused: a C file call would stop at the null and see just "a".
    EXPECT_FALSE(Vsk::isPlainName(std::string("a\0b", 3)));
    // Three dots are an ordinary file name, unlike one or two.
    EXPECT_TRUE(Vsk::isPlainName("..."));
}

}  // namespace
