// VskSituation::save: the record in the situation file format.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KbxFileUtil.h"
#include "VskFileTools.h"
#include "VskSceneryPath.h"
#include "VskSituation.h"
#include "task/VskWaypointActionScanArea.h"

namespace {

// Shortest text that reads back as the same double, independent of the
// program's locale.
std::string real(double v) {
    // Sixty-four bytes always suffice, since the shortest form of a double takes at most 24
    // characters, so the error code is not checked. The text is not null-terminated, and its
    // length comes from r.ptr. For example, 0.1 gives "0.1", with a point even where the locale
    // uses a comma.
    char buf[64];
    auto const r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Builds the whole file as text in out. The value methods all end in line(), which adds the
// current indentation, while open() and close() nest the blocks. Nothing here touches the disk, so
// the caller takes out once every block is closed.
class SituationWriter {
public:
    std::string out = "# Program generated flight.\n\n";

    // Each level adds three spaces, and close() takes the same three away. The two widths must
    // stay equal.
    void open(char const* block) {
        out += indent_ + block + " {\n";
        indent_ += "   ";
    }
    // Needs a matching open() before it. With no block open, the size minus 3 would wrap around to
    // a huge length. The indentation shrinks first so that the brace lines up with the block's
    // opening line.
    void close() {
        indent_.resize(indent_.size() - 3);
        out += indent_ + "}\n";
    }
    // A text that reads back empty is left out: the reader passes over it.
    void text(char const* key, std::string const& value) {
        // Line breaks must go before the blank test, because a value is a single line of the file
        // and a break would begin a new one. A value of only line breaks or blanks therefore
        // writes no line at all.
        std::string const v = Vsk::oneLine(value);
        if (v.find_first_not_of(" \t\v\f") == std::string::npos) return;
        line(key, v);
    }
    void number(char const* key, double v) { line(key, real(v)); }
    void integer(char const* key, long v) { line(key, std::to_string(v)); }
    void boolean(char const* key, bool v) { line(key, v ? "true" : "false"); }
    // Only the red, green and blue parts are written, so a fourth value set in the record does not
    // reach the file.
    void color(char const* key, VskColor4f const& c) {
        line(key, "[ " + real(c.r) + " " + real(c.g) + " " + real(c.b) + " ]");
    }

private:
    // Adds key and value exactly as given. Free text has to come through text(), which removes
    // line breaks first.
    void line(char const* key, std::string const& value) { out += indent_ + key + " = " + value + "\n"; }

    std::string indent_;
};

// Pads to at least two digits but never cuts: 7 gives "07" and 123 gives "123". The buffer holds
// any int.
std::string twoDigits(int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Writes the points in list order, which is the order they are flown in the task. The main task
// passes with_actions as true, other aircraft pass false and get the points alone.
void writeTask(SituationWriter& w, std::vector<VskTaskPoint> const& task, bool with_actions) {
    w.open("task");
    for (VskTaskPoint const& tp : task) {
        w.open("turnpoint");
        w.number("lat", tp.latitude);
        w.number("lon", tp.longitude);
        w.integer("oz", tp.oz);
        w.number("elev", tp.elevation);
        w.number("radius", tp.radius);
        w.number("angle1", tp.angle1);
        w.number("angle2", tp.angle2);
        w.text("name", tp.name);
        if (with_actions) {
            for (KbxRef<VskWaypointAction> const& action : tp.actions) {
                auto const* scan = dynamic_cast<VskWaypointActionScanArea const*>(action.get());
                // The cast gives null for any other kind of action, so only scan areas reach the
                // file.
                if (!scan) continue;
                w.open("scan");
                w.number("scan_width", scan->width);
                w.number("scan_length", scan->length);
                w.number("scan_direction", scan->direction);
                w.number("scan_altitude", scan->altitude);
                w.number("scan_speed", scan->speed);
                w.integer("scan_lines", scan->lines);
                w.close();
            }
        }
        w.close();
    }
    w.close();
}

// Optional parts are left out instead of written empty: an UNSET type, the TASK mode and an empty
// task produce no line or block.
void writeFlight(SituationWriter& w, VskSituation::Flight const& f) {
    using Flight = VskSituation::Flight;
    w.open("flight");
    w.text("aircraft_id", f.aircraft_id);
    // The file names set the type too, so the type comes after them.
    w.text("igc_file", f.igc_file);
    w.text("tracker_id", f.tracker_id);
    if (f.type == Flight::AI) w.text("type", "AI");
    if (f.type == Flight::IGC) w.text("type", "IGC");
    if (f.type == Flight::VPOS) w.text("type", "VPOS");
    if (f.mode == Flight::FOLLOW) w.text("mode", "FOLLOW");
    if (f.mode == Flight::FOLLOW_TASK) w.text("mode", "FOLLOW_TASK");
    w.integer("traffic_level", f.traffic_level);
    w.number("latitude", f.latitude);
    w.number("longitude", f.longitude);
    w.number("altitude", f.altitude);
    w.number("heading", f.heading);
    w.number("airspeed", f.airspeed);
    w.text("pilot_name", f.pilot_name);
    w.text("glider_type", f.glider_type);
    w.text("comp_id", f.comp_id);
    w.text("registration", f.registration);
    w.color("reg_color", f.reg_color);
    w.color("comp_color", f.comp_color);
    w.color("track_color", f.track_color);
    w.color("label_color", f.label_color);
    w.integer("track_thickness", f.track_thickness);
    w.integer("utc_offset", f.utc_offset);
    w.number("start_time", f.start_time);
    w.number("delay", f.delay);
    if (!f.task.empty()) writeTask(w, f.task, false);
    w.close();
}

}  // namespace

bool VskSituation::save(std::string const& path) const {
    // The complete text is built in memory before the single write at the end, so the order of
    // calls below is the order of the file.
    SituationWriter w;
    w.text("aircraftId", aircraftId);
    w.text("towplaneId", towplaneId);
    w.text("terrainId", terrainId);
    w.text("towScript", towScript);
    w.text("pilot_name", pilot_name);
    w.number("latitude", latitude);
    w.number("longitude", longitude);
    w.number("altitude", altitude);
    w.text("altitudeRef", altitudeRef == Vsk::alt_msl ? "MSL" : "AGL");
    w.number("roll", roll);
    w.number("pitch", pitch);
    w.number("yaw", yaw);
    w.number("speed", speed);
    w.boolean("aerotow", aerotow);
    w.boolean("winchlaunch", winchlaunch);
    w.boolean("selflaunch", selflaunch);
    w.number("winch_cable_length", winch_cable_length);
    w.boolean("uav", uav);
    w.number("uav_cruise_alt", uav_cruise_alt);
    w.number("uav_cruise_speed", uav_cruise_speed);

    // Day, month, year, without separators: 1 June 2000 becomes "01062000". The year is not
    // padded, so it needs four digits to fit DDMMYYYY.
    w.text("date", twoDigits(day) + twoDigits(month) + std::to_string(year));
    // One key carries all three modes. An offset of -3 gives "UTC-3": the sign is chosen apart
    // from the digits, so zero gives "UTC+0". Hour, minute and second are written only for a given
    // time of day.
    if (time_mode == LOCAL_TIME)
        w.text("time", "local");
    else if (time_mode == UTC_TIME)
        w.text("time", std::string("UTC") + (utc_offset < 0 ? "-" : "+") + std::to_string(std::labs(utc_offset)));
    else
        w.text("time", twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second));

    w.boolean("competition_mode", competition_mode);
    w.boolean("regatta_start", regatta_start);
    w.integer("start_gate_open_time", start_gate_open_time);
    w.number("start_gate_altitude", start_gate_altitude);
    w.text("start_gate_altitude_ref", start_gate_altitude_ref == Vsk::alt_msl ? "MSL" : "AGL");

    w.integer("traffic", traffic);
    w.integer("wingmen", wingmen);
    w.integer("task_followers", task_followers);
    w.number("ai_skill_level", ai_skill_level);
    std::string types;
    for (std::string const& t : ai_glider_types) {
        // Names are plain folder names; anything else would not read back.
        if (Vsk::isPlainName(t) && t.find_first_of("\" \t\r\n]") == std::string::npos) types += "\"" + t + "\" ";
    }
    // Each name is quoted and followed by a space, so two names a and b give [ "a" "b" ]. With no
    // usable name the key is left out, and a reader then keeps the list it already has.
    if (!types.empty()) w.text("ai_glider_types", "[ " + types + "]");

    w.text("vpos_user", vpos_user);
    w.text("vpos_pass", vpos_pass);
    w.text("vpos_server", vpos_server);
    w.integer("vpos_port", vpos_port);
    w.text("vpos_date", vpos_date);
    w.text("vpos_comp", vpos_comp);
    w.text("vpos_mode", vpos_mode);

    w.boolean("multiplayer", multiplayer);
    w.text("mp_server", mp_server);
    w.integer("mp_port", mp_port);
    w.integer("mp_player_id", mp_player_id);
    w.text("mp_nick", mp_nick);
    w.integer("mp_max_players", mp_max_players);
    w.text("mp_server_name", mp_server_name);
    w.text("mp_server_address", mp_server_address);
    w.text("mp_server_admin", mp_server_admin);
    w.text("mp_server_message_file", mp_server_message_file);
    w.integer("mp_server_port", mp_server_port);
    w.text("flight_desc", flight_desc);
    // The whole bit set goes out as one number, so the separate keys for single flags are not
    // written.
    w.integer("mp_server_flags", mp_server_flags);
    w.number("mp_comm_frq", mp_comm_frq);
    w.integer("mp_voice_codec", mp_voice_codec);

    w.open("airport");
    w.text("name", airport.name);
    w.number("lat", airport.lat);
    w.number("lon", airport.lon);
    w.number("elev", airport.elev);
    w.text("runway", airport.runway);
    w.close();

    // One block per aircraft, in list order. Loading appends them, so reading the file into a
    // record that already has flights adds to those.
    for (Flight const& f : flights) writeFlight(w, f);

    // The simple and wind_layer blocks are nested in this one, so it must stay open until the last
    // layer is written.
    w.open("weather");
    w.integer("max_num_thermals", max_num_thermals);
    w.number("thermal_strength", thermal_strength);
    w.number("thermal_radius", thermal_radius);
    w.number("thermal_ceiling", thermal_ceiling);
    w.number("thermal_area", thermal_area);
    w.number("thermal_dist", thermal_dist);
    w.number("cumulus_prob", cumulus_prob);
    w.number("cumulus_base", cumulus_base);
    w.number("visibility", visibility);
    w.number("turbulence_strength", turbulence_strength);
    w.integer("max_num_sink", max_num_sink);
    w.number("max_sink_radius", max_sink_radius);
    w.number("min_sink_radius", min_sink_radius);
    w.number("sink_strength", sink_strength);
    w.open("simple");
    // The file holds tenths of the strength and whole degrees.
    w.integer("wind_str", std::lround(wind_str * 10.0));
    // Rounding loses the finer part: a strength of 2.54 is stored as 25 and reads back as 2.5, and
    // a direction of 359.6 is stored as 360.
    w.integer("wind_dir", std::lround(wind_dir));
    w.close();
    for (WindLayer const& layer : wind_layers) {
        w.open("wind_layer");
        w.number("altitude", layer.altitude);
        w.number("direction", layer.direction);
        w.number("strength", layer.strength);
        w.close();
    }
    w.close();

    if (!task.empty()) writeTask(w, task, true);

    // The presence of this block is what sets research on reading, so it is written only when the
    // flag is set.
    if (research) {
        w.open("research");
        // Reading this key also marks the altitude as set, so an unset one must not appear, not
        // even as 0.
        if (fixed_altitude_set) w.number("fixed_altitude", fixed_altitude);
        w.boolean("use_fixed_thermal", use_fixed_thermal);
        // Same key as in the weather block but a different field. The enclosing block tells them
        // apart.
        w.number("thermal_radius", research_thermal_radius);
        w.number("thermal_height", thermal_height);
        w.number("thermal_latitude", thermal_latitude);
        w.number("thermal_longitude", thermal_longitude);
        w.number("thermal_max_lift", thermal_max_lift);
        w.number("thermal_max_sink", thermal_max_sink);
        w.text("thermal_profile", thermal_profile);
        w.text("noise_profile", noise_profile);
        w.text("thermal_data", thermal_data);
        w.close();
    }

    // The tracking password is for its owner's eyes only.
    return Kbx::writeFileAtomic(path, w.out, vpos_pass.empty() ? 0666 : 0600);
}
