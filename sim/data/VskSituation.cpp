/*
 * Fills a VskSituation from a text file read line by line. load() opens the file and hands it to a
 * SituationReader, whose top-level loop tries each line against the known keys and calls a block
 * reader where a block opens. The methods share one line buffer, one text buffer and the situation
 * itself, so a line must be tested before the next is fetched, and a text used before another is
 * read. Block readers consume lines up to their closing line; false means that the input ended,
 * and it passes up through nested blocks. Unrecognised lines are ignored.
 */
#include "VskSituation.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskFileTools.h"
#include "VskSceneryPath.h"
#include "task/VskWaypointActionScanArea.h"

VskSituation::VskSituation() = default;

namespace {

// Size of both buffers and also the limit passed to getLine and getStringVal, so buffers and limit
// must change together.
constexpr int line_size = 4096;

// atoi without its overflow.
int toInt(char const* text) {
    // strtol stops at the first character that is no digit and yields 0 when there is no number,
    // so "5h" gives 5 and "x" gives 0. It saturates at the range of long; the two tests below then
    // narrow that to int where long is wider, so 99999999999 becomes INT_MAX.
    long const v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A colour component; beyond the range of a float the conversion would be
// undefined.
float toFloat(double v) { return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX))); }

// -v without the overflow of the most negative int.
int negated(int v) { return v == INT_MIN ? INT_MAX : -v; }

// The match is exact and case-sensitive. Any other text, an empty one included, means height above
// ground.
Vsk::AltitudeRef altitudeRefOf(char const* text) {
    return std::strcmp(text, "QNH") == 0 || std::strcmp(text, "MSL") == 0 ? Vsk::alt_msl : Vsk::alt_agl;
}

// Reads one situation file. Each block reader returns true at its closing
// line and false at the end of the input, which ends all reading.
class SituationReader {
public:
    // Both buffers start filled with zeros, so text() is a valid empty string even before the
    // first value is read. The file and the situation are held by reference and must outlive the
    // reader.
    SituationReader(KbxCfgFile& file, VskSituation& s) : file_(file), s_(s), line_(line_size), text_(line_size) {}

    void readTopLevel();

private:
    // Overwrites the current line. The key tests between two calls all look at the same line,
    // which is what lets a reader chain them with ||.
    bool next() { return file_.getLine(line(), line_size); }
    char* line() { return line_.data(); }
    char const* text() const { return text_.data(); }

    // A key counts only as the first word of its line, so that a text value
    // holding a key word ("flight_desc = high altitude start") stays a text.
    bool is(char const* key) { return KbxCfgFile::isFirstWordKey(line(), key); }
    // Here and in the getters below, true means that the line belonged to the key and is dealt
    // with, so the caller stops testing it.
    bool getInt(char const* key, int& v) { return is(key) && file_.getIntVal(line(), key, v); }
    // A number too large for a double ("1e999") is refused: an infinite
    // position or size would reach the integer arithmetic of its users.
    bool getReal(char const* key, double& v) {
        // Parsed into a local first, so that a refused number leaves the caller's value as it was.
        double x = 0.0;
        if (!is(key) || !file_.getRealVal(line(), key, x)) return false;
        if (std::isfinite(x))
            v = x;
        else
            Kbx::logError() << "Situation: " << key << " is out of range, ignored" << Kbx::endl;
        // True even for a refused number: the key was recognised, and the line must not be offered
        // to other keys.
        return true;
    }
    bool getBool(char const* key, bool& v) { return is(key) && file_.getBoolVal(line(), key, v); }
    // Fills the shared text buffer. The first-word test runs before it, so a key that does not
    // match leaves the buffer alone.
    bool getText(char const* key) { return is(key) && file_.getStringVal(line(), key, text_.data(), line_size); }
    bool getString(char const* key, std::string& v) {
        // The copy into v makes the value independent of the shared buffer, which the next text
        // overwrites.
        if (!getText(key)) return false;
        v = text();
        return true;
    }
    bool getColor(char const* key, VskColor4f& c) {
        if (!is(key) || !file_.getRealArray(line(), key, numbers_)) return false;
        // With fewer than three numbers the colour keeps its old value, yet the line counts as
        // handled. Numbers after the third are not used, and alpha is set to 1.
        if (numbers_.size() >= 3)
            c = VskColor4f(toFloat(numbers_[0]), toFloat(numbers_[1]), toFloat(numbers_[2]), 1.0f);
        return true;
    }
    bool startBlock(char const* key) { return is(key) && file_.getStartBlock(line(), key); }
    bool endBlock() { return file_.getEndBlock(line()); }
    // Stops at the first closing line without counting nested blocks, so it suits only blocks that
    // contain no other block.
    bool skipBlock() {
        while (next()) {
            if (endBlock()) return true;
        }
        return false;
    }

    // A folder name under <data>/aircraft: one plain path component.
    bool getAircraftName(char const* key, std::string& v);
    // Reads a boolean key into one bit of mp_server_flags.
    bool getFlag(char const* key, int bit);
    bool topLevelKey();
    void readTime();
    void readGateOpenTime();

    bool readAirport();
    bool readFlight(VskSituation::Flight& flight);
    bool readWeather();
    bool readWindLayer(VskSituation::WindLayer& layer);
    bool readSimpleWind();
    // Used for the user's task and for those of other flights; with_actions tells them apart and
    // is handed down to each turnpoint.
    bool readTask(std::vector<VskTaskPoint>& task, bool with_actions);
    bool readTurnpoint(VskTaskPoint& tp, bool with_actions);
    bool readScan(VskTaskPoint& tp);
    bool readResearch();

    KbxCfgFile& file_;
    VskSituation& s_;
    std::vector<char> line_;
    std::vector<char> text_;
    // Scratch list for getColor, kept as a member so that its storage can be reused.
    std::vector<double> numbers_;
};

bool SituationReader::getAircraftName(char const* key, std::string& v) {
    if (!getText(key)) return false;
    // An empty value is accepted in silence and keeps the name already held, so it does not count
    // as a bad name in the log.
    if (!*text()) return true;
    if (Vsk::isPlainName(text()))
        v = text();
    else
        Kbx::logError() << "Situation: " << key << " \"" << text() << "\" is not a plain name, ignored" << Kbx::endl;
    return true;
}

bool SituationReader::getFlag(char const* key, int bit) {
    bool on = false;
    if (!getBool(key, on)) return false;
    // Both directions are written, so a false in the file clears a bit set earlier. A later
    // mp_server_flags line replaces the whole number, including the bits set here.
    if (on)
        s_.mp_server_flags |= bit;
    else
        s_.mp_server_flags &= ~bit;
    return true;
}

// "local", "UTC+2" / "gmt-5", "14:30:00" or "143000".
void SituationReader::readTime() {
    char const* t = text();
    // Tested before the zones and the clock formats; the word may stand anywhere in the text.
    if (std::strstr(t, "local")) {
        s_.time_mode = VskSituation::LOCAL_TIME;
        return;
    }
    if (std::strstr(t, "utc") || std::strstr(t, "gmt") || std::strstr(t, "GMT") || std::strstr(t, "UTC")) {
        s_.time_mode = VskSituation::UTC_TIME;
        // "UTC+2" gives 2 and "gmt-5" gives -5, the number being read from behind the sign. A zone
        // without a sign changes the mode alone and keeps the offset already held.
        if (char const* plus = std::strchr(t, '+'))
            s_.utc_offset = toInt(plus + 1);
        else if (char const* minus = std::strchr(t, '-'))
            s_.utc_offset = negated(toInt(minus + 1));
        return;
    }
    s_.time_mode = VskSituation::GIVEN_TIME;
    // Without colons the field width of two does the splitting, so "143000" gives 14, 30 and 0.
    // Fields that are not matched keep their values: "14:30" leaves the second as it was.
    std::sscanf(t, std::strchr(t, ':') ? "%02d:%02d:%02d" : "%02d%02d%02d", &s_.hour, &s_.minute, &s_.second);
}

// "13:05:00" or a number of seconds.
void SituationReader::readGateOpenTime() {
    char const* t = text();
    if (std::strchr(t, ':')) {
        int h = 0, m = 0, sec = 0;
        // One matched field is enough, the others counting as 0: "13:05:00" gives 46800 + 300 =
        // 47100 and "13:" gives 46800. Two characters per field keep the sum at 362439 or less,
        // far from overflow. If nothing matches, the old time stays.
        if (std::sscanf(t, "%02d:%02d:%02d", &h, &m, &sec) >= 1) s_.start_gate_open_time = h * 3600 + m * 60 + sec;
    } else {
        s_.start_gate_open_time = toInt(t);
    }
}

// Tries the current line against each top-level key in turn and returns at the first match. A
// block key also consumes all lines of its block. False means that no key took the line.
bool SituationReader::topLevelKey() {
    VskSituation& s = s_;
    if (getAircraftName("aircraftId", s.aircraftId)) return true;
    // Accepts the same two forms as resolveSceneryPath, which later turns the text into a
    // directory. An empty value is skipped without a log line, and a refused one keeps the earlier
    // scenery.
    if (getText("terrainId")) {
        // A scenery name, or an absolute path to a scenery folder.
        if (*text() && (text()[0] == '/' || Vsk::isPlainName(text())))
            s.terrainId = text();
        else if (*text())
            Kbx::logError() << "Situation: terrainId \"" << text() << "\" is not a plain name, ignored" << Kbx::endl;
        return true;
    }
    if (getAircraftName("towplaneId", s.towplaneId)) return true;
    if (getString("towScript", s.towScript)) return true;
    if (getReal("speed", s.speed)) return true;
    if (getText("altitudeRef")) {
        s.altitudeRef = altitudeRefOf(text());
        return true;
    }
    if (getReal("altitude", s.altitude)) return true;
    if (getReal("roll", s.roll)) return true;
    if (getReal("pitch", s.pitch)) return true;
    if (getReal("yaw", s.yaw)) return true;
    if (getReal("latitude", s.latitude)) return true;
    if (getReal("longitude", s.longitude)) return true;
    if (getBool("selflaunch", s.selflaunch)) return true;
    if (getBool("aerotow", s.aerotow)) return true;
    if (getBool("winchlaunch", s.winchlaunch)) return true;
    if (getReal("winch_cable_length", s.winch_cable_length)) return true;
    if (getString("vpos_user", s.vpos_user)) return true;
    if (getString("vpos_pass", s.vpos_pass)) return true;
    if (getString("vpos_server", s.vpos_server)) return true;
    if (getString("vpos_date", s.vpos_date)) return true;
    if (getString("vpos_comp", s.vpos_comp)) return true;
    if (getString("vpos_mode", s.vpos_mode)) return true;
    if (getInt("vpos_port", s.vpos_port)) return true;
    if (getBool("multiplayer", s.multiplayer)) return true;
    if (getString("mp_server", s.mp_server)) return true;
    if (getString("mp_server_name", s.mp_server_name)) return true;
    if (getString("mp_server_message_file", s.mp_server_message_file)) return true;
    if (getString("mp_server_admin", s.mp_server_admin)) return true;
    if (getInt("mp_server_flags", s.mp_server_flags)) return true;
    if (getReal("mp_comm_frq", s.mp_comm_frq)) return true;
    if (getInt("mp_voice_codec", s.mp_voice_codec)) return true;
    if (getFlag("mp_allow_thermal_cheat", VskSituation::MP_THERMAL_CHEAT)) return true;
    if (getFlag("mp_allow_visual_tracks", VskSituation::MP_VISUAL_TRACKS)) return true;
    if (getFlag("mp_daylight_effects", VskSituation::MP_DAYLIGHT_EFFECTS)) return true;
    if (getString("mp_server_address", s.mp_server_address)) return true;
    if (getInt("mp_server_port", s.mp_server_port)) return true;
    if (getString("flight_desc", s.flight_desc)) return true;
    if (getInt("mp_max_players", s.mp_max_players)) return true;
    if (getString("mp_nick", s.mp_nick)) return true;
    if (getInt("mp_port", s.mp_port)) return true;
    if (getInt("mp_player_id", s.mp_player_id)) return true;
    if (getBool("uav", s.uav)) return true;
    if (getReal("uav_cruise_alt", s.uav_cruise_alt)) return true;
    if (getReal("uav_cruise_speed", s.uav_cruise_speed)) return true;
    // Day first, by field width: "15072009" gives day 15, month 7, year 2009. The date_str key
    // below has the year first, so the same day is "20090715" there. Both fill the same three
    // fields, and the later line wins.
    if (getText("date")) {
        std::sscanf(text(), "%02d%02d%04d", &s.day, &s.month, &s.year);
        return true;
    }
    if (getText("date_str")) {
        std::sscanf(text(), "%04d%02d%02d", &s.year, &s.month, &s.day);
        return true;
    }
    if (getText("time")) {
        readTime();
        return true;
    }
    if (getString("pilot_name", s.pilot_name)) return true;
    // The block reader's result is not needed here: if the input ended inside the block, the
    // top-level loop finds that out at its next read.
    if (startBlock("airport")) {
        readAirport();
        return true;
    }
    // Two keys for one field; whichever stands later in the file decides.
    if (getInt("random_traffic", s.traffic)) return true;
    if (getInt("traffic", s.traffic)) return true;
    if (getInt("wingmen", s.wingmen)) return true;
    if (getInt("task_followers", s.task_followers)) return true;
    if (getReal("ai_skill_level", s.ai_skill_level)) return true;
    if (getBool("competition_mode", s.competition_mode)) return true;
    if (getReal("start_gate_altitude", s.start_gate_altitude)) return true;
    if (getBool("regatta_start", s.regatta_start)) return true;
    if (getText("start_gate_altitude_ref")) {
        s.start_gate_altitude_ref = altitudeRefOf(text());
        return true;
    }
    if (getText("start_gate_open_time")) {
        readGateOpenTime();
        return true;
    }
    // The first-word test is made here because the array is fetched straight from the file object
    // and not through one of the getters.
    if (is("ai_glider_types")) {
        std::vector<std::string> names;
        if (!file_.getStringArray(line(), "ai_glider_types", names)) return false;
        // The list in the file replaces the earlier one and is not added to it. Clearing comes
        // after the array has been read, so a line that cannot be read leaves the old list alone.
        // Bad names are dropped one by one, and the rest are kept.
        s.ai_glider_types.clear();
        for (std::string const& name : names) {
            if (Vsk::isPlainName(name))
                s.ai_glider_types.push_back(name);
            else
                Kbx::logError() << "Situation: AI glider type \"" << name << "\" is not a plain name, ignored"
                                << Kbx::endl;
        }
        return true;
    }
    if (startBlock("flight")) {
        // Read into a local, so a flight cut off by the end of the input is dropped whole. The
        // traffic line must come before the flights: with traffic 2 a flight of level 3 is left
        // out, and raising traffic further down does not bring it back.
        VskSituation::Flight flight;
        // Only flights within the traffic level in force at the block's end.
        if (readFlight(flight) && flight.traffic_level <= s.traffic) s.flights.push_back(flight);
        return true;
    }
    if (startBlock("weather")) {
        readWeather();
        return true;
    }
    if (startBlock("task")) {
        // Turnpoints are appended to the task, and those completed before the input ends remain in
        // it.
        readTask(s.task, true);
        return true;
    }
    if (startBlock("research")) {
        // Set when the block opens, so even an empty research block turns the mode on.
        s.research = true;
        readResearch();
        return true;
    }
    return false;
}

// The result is dropped on purpose, since a line that matches no key is simply passed over.
void SituationReader::readTopLevel() {
    while (next()) topLevelKey();
}

// Writes straight into the situation, so values read before an early end of input are kept, unlike
// those of a flight.
bool SituationReader::readAirport() {
    Vsk::Airport& a = s_.airport;
    while (next()) {
        if (getString("name", a.name) || getString("runway", a.runway) || getReal("lat", a.lat) ||
            getReal("lon", a.lon) || getReal("elev", a.elev))
            continue;
        if (endBlock()) return true;
    }
    return false;
}

// Keys may come in any order, and a repeated one overwrites the earlier value.
bool SituationReader::readFlight(VskSituation::Flight& f) {
    while (next()) {
        if (getAircraftName("aircraft_id", f.aircraft_id)) continue;
        // An unknown word leaves the type as it was; the mode below works the same way.
        if (getText("type")) {
            if (std::strcmp(text(), "AI") == 0) f.type = VskSituation::Flight::AI;
            else if (std::strcmp(text(), "IGC") == 0) f.type = VskSituation::Flight::IGC;
            else if (std::strcmp(text(), "VPOS") == 0) f.type = VskSituation::Flight::VPOS;
            continue;
        }
        if (getText("mode")) {
            if (std::strcmp(text(), "FOLLOW") == 0) f.mode = VskSituation::Flight::FOLLOW;
            else if (std::strcmp(text(), "FOLLOW_TASK") == 0) f.mode = VskSituation::Flight::FOLLOW_TASK;
            continue;
        }
        // Naming a track file also selects the matching type, so the block needs no type line. A
        // type line further down still overrides it, and the same goes for tracker_id.
        if (getString("igc_file", f.igc_file)) {
            f.type = VskSituation::Flight::IGC;
            continue;
        }
        if (getString("tracker_id", f.tracker_id)) {
            f.type = VskSituation::Flight::VPOS;
            continue;
        }
        if (getInt("traffic_level", f.traffic_level) || getReal("latitude", f.latitude) ||
            getReal("longitude", f.longitude) || getReal("altitude", f.altitude) || getReal("heading", f.heading) ||
            getReal("airspeed", f.airspeed) || getString("pilot_name", f.pilot_name) ||
            getString("glider_type", f.glider_type) || getString("comp_id", f.comp_id) ||
            getString("registration", f.registration) || getColor("reg_color", f.reg_color) ||
            getColor("comp_color", f.comp_color) || getColor("track_color", f.track_color) ||
            getColor("label_color", f.label_color) || getInt("track_thickness", f.track_thickness) ||
            getInt("utc_offset", f.utc_offset) || getReal("start_time", f.start_time) || getReal("delay", f.delay))
            continue;
        if (startBlock("task")) {
            Kbx::logDebug() << "Situation: task block found" << Kbx::endl;
            // False means the input ended inside the task, so there is no closing line of the
            // flight left to look for.
            if (!readTask(f.task, false)) return false;
            continue;
        }
        if (endBlock()) return true;
    }
    return false;
}

// The values go straight into the situation, while each wind layer is first completed in a local.
bool SituationReader::readWeather() {
    VskSituation& s = s_;
    while (next()) {
        if (getReal("thermal_strength", s.thermal_strength) || getReal("thermal_dist", s.thermal_dist) ||
            getReal("thermal_radius", s.thermal_radius) || getReal("thermal_ceiling", s.thermal_ceiling) ||
            getInt("max_num_thermals", s.max_num_thermals) || getReal("thermal_area", s.thermal_area) ||
            getReal("cumulus_prob", s.cumulus_prob) || getReal("cumulus_base", s.cumulus_base) ||
            getReal("visibility", s.visibility) || getInt("max_num_sink", s.max_num_sink) ||
            getReal("max_sink_radius", s.max_sink_radius) || getReal("min_sink_radius", s.min_sink_radius) ||
            getReal("sink_strength", s.sink_strength) || getReal("turbulence_strength", s.turbulence_strength))
            continue;
        if (startBlock("wind_layer")) {
            std::fprintf(stderr, "wind layer %zu: \n", s.wind_layers.size());
            // A key the block leaves out keeps the previous layer's value.
            VskSituation::WindLayer layer = s.wind_layers.empty() ? VskSituation::WindLayer() : s.wind_layers.back();
            // The layer is stored only after its closing line, so a half-read one does not become
            // the model for the next.
            if (!readWindLayer(layer)) return false;
            s.wind_layers.push_back(layer);
            continue;
        }
        if (startBlock("simple")) {
            if (!readSimpleWind()) return false;
            continue;
        }
        if (endBlock()) return true;
    }
    return false;
}

bool SituationReader::readWindLayer(VskSituation::WindLayer& layer) {
    while (next()) {
        if (getReal("altitude", layer.altitude) || getReal("direction", layer.direction) ||
            getReal("strength", layer.strength))
            continue;
        if (endBlock()) return true;
    }
    return false;
}

bool SituationReader::readSimpleWind() {
    while (next()) {
        // Starts afresh on each line and serves as a stepping stone, because the file gives whole
        // numbers for both keys.
        int value = 0;
        if (getInt("wind_str", value)) {
            // The file holds tenths: 125 becomes 12.5. Dividing by 10.0 and not 10 keeps the
            // fraction.
            s_.wind_str = value / 10.0;
            continue;
        }
        if (getInt("wind_dir", value)) {
            s_.wind_dir = value;
            continue;
        }
        if (endBlock()) return true;
    }
    return false;
}

bool SituationReader::readTask(std::vector<VskTaskPoint>& task, bool with_actions) {
    while (next()) {
        if (startBlock("turnpoint")) {
            // A new point for each block, so unlike a wind layer it takes nothing over from the
            // one before. It joins the task once its block is closed.
            VskTaskPoint tp;
            if (!readTurnpoint(tp, with_actions)) return false;
            task.push_back(tp);
            continue;
        }
        if (endBlock()) return true;
    }
    return false;
}

// Fills the caller's point. A turnpoint may hold several scan blocks, each of which adds an action
// when actions are wanted.
bool SituationReader::readTurnpoint(VskTaskPoint& tp, bool with_actions) {
    while (next()) {
        if (startBlock("scan")) {
            // Only the pilot's own task carries actions; elsewhere the block
            // is passed over whole, so that its "}" closes nothing else.
            if (!(with_actions ? readScan(tp) : skipBlock())) return false;
            continue;
        }
        if (getReal("lat", tp.latitude) || getReal("lon", tp.longitude) || getInt("oz", tp.oz) ||
            getReal("elev", tp.elevation) || getReal("radius", tp.radius) || getReal("angle1", tp.angle1) ||
            getReal("angle2", tp.angle2) || getString("name", tp.name))
            continue;
        if (endBlock()) return true;
    }
    return false;
}

bool SituationReader::readScan(VskTaskPoint& tp) {
    Kbx::logDebug() << "Situation: task turnpoint ScanArea action block found" << Kbx::endl;
    // These values stand for the keys that the block leaves out; an empty block therefore gives a
    // complete action with 10 lines.
    double width = 50.0, length = 1000.0, direction = 0.0, altitude = 200.0, speed = 100.0 / 3.6;
    int lines = 10;
    while (next()) {
        if (getReal("scan_width", width) || getReal("scan_length", length) ||
            getReal("scan_direction", direction) || getReal("scan_altitude", altitude) ||
            getReal("scan_speed", speed) || getInt("scan_lines", lines))
            continue;
        // The action is created only at the closing line, when all values are known. If the input
        // ends earlier, nothing is added to the point.
        if (endBlock()) {
            Kbx::logDebug() << "Situation: inserting task action into turnpoint list" << Kbx::endl;
            KbxRef<VskWaypointActionScanArea> scan =
                new VskWaypointActionScanArea(width, length, direction, altitude, speed, lines);
            // The pilot divides the area by the number of lines.
            scan->setScanNumLines(lines);
            tp.actions.push_back(scan);
            return true;
        }
    }
    return false;
}

bool SituationReader::readResearch() {
    VskSituation& s = s_;
    while (next()) {
        // Handled apart from the other keys because it also has to raise a flag, which records
        // that the file named a fixed altitude.
        if (getReal("fixed_altitude", s.fixed_altitude)) {
            s.fixed_altitude_set = true;
            continue;
        }
        // The key thermal_radius also occurs in the weather block. Here it goes to
        // research_thermal_radius, so the two settings do not overwrite each other.
        if (getBool("use_fixed_thermal", s.use_fixed_thermal) ||
            getReal("thermal_radius", s.research_thermal_radius) || getReal("thermal_height", s.thermal_height) ||
            getReal("thermal_latitude", s.thermal_latitude) || getReal("thermal_longitude", s.thermal_longitude) ||
            getReal("thermal_max_lift", s.thermal_max_lift) || getReal("thermal_max_sink", s.thermal_max_sink) ||
            getString("thermal_profile", s.thermal_profile) || getString("noise_profile", s.noise_profile) ||
            getString("thermal_data", s.thermal_data))
            continue;
        if (endBlock()) return true;
    }
    return false;
}

}  // namespace

// Nothing is reset first: keys missing from the file keep their present values, while flights,
// wind layers and turnpoints are added to those already held. Start from a new object to get the
// file's content alone.
bool VskSituation::load(std::string const& path) {
    KbxCfgFile file(path);
    if (file.fail()) {
        Kbx::logError() << "Couldn't load situation file \"" << Vsk::oneLine(path) << "\"!" << Kbx::endl;
        return false;
    }
    // The reader lives for this statement only, and the file is closed after it has gone. Refused
    // values and blocks cut short do not change the result, since false is returned just for a
    // file that cannot be opened.
    SituationReader(file, *this).readTopLevel();
    file.close();
    return true;
}
