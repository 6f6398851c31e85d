// The OpenAir reader of VskAirspace and its altitude grammar.

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <locale.h>
#include <string>
#include <vector>

#include "KbxLogger.h"
#include "KbxUtil.h"
#include "VskTextTools.h"
#include "airspace/VskAirspace.h"
#include "airspace/VskAirspaceCircle.h"
#include "airspace/VskAirspacePolygon.h"

namespace {

// Longest line the reader takes; longer lines are skipped whole.
constexpr int max_line = 1023;
constexpr double nm_to_meter = 1852.0;

// Numbers in the files are written with a decimal point whatever the
// program's locale (a GUI may have set a decimal comma).
locale_t cLocale() {
    static locale_t const loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

// atoi without its overflow: out-of-range values saturate.
int toInt(std::string const& text) {
    long const v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double toReal(std::string const& text) { return strtod_l(text.c_str(), nullptr, cLocale()); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isHemisphere(char c) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c == 'N' || c == 'S' || c == 'E' || c == 'W';
}

bool skipDigits(char const*& p) {
    if (!isDigit(*p)) return false;
    while (isDigit(*p)) ++p;
    return true;
}

void skipFraction(char const*& p) {
    if (*p != '.') return;
    ++p;
    while (isDigit(*p)) ++p;
}

// Whether the text is one angle as parseDMS reads it: [sign] D:M[.m] or
// [sign] D:M:S[.s], then an optional hemisphere letter, and nothing else.
// parseDMS answers 0 for text it cannot read, which must not become a point
// at 0 degrees.
bool isAngle(std::string const& text, bool& has_letter) {
    char const* p = text.c_str();
    while (isBlank(*p)) ++p;
    if (*p == '-' || *p == '+') ++p;
    if (!skipDigits(p) || *p++ != ':' || !skipDigits(p)) return false;
    if (*p == '.') {
        skipFraction(p);
    } else {
        if (*p++ != ':' || !skipDigits(p)) return false;
        skipFraction(p);
    }
    while (isBlank(*p)) ++p;
    has_letter = isHemisphere(*p);
    if (has_letter) ++p;
    while (isBlank(*p)) ++p;
    return *p == '\0';
}

// One coordinate from tokens[i]: an angle, followed by a separate hemisphere
// token (N or S for a latitude, E or W for a longitude) when the angle holds
// no letter itself. Advances i past what it used.
bool readCoordinate(std::vector<std::string> const& tokens, std::size_t& i, bool latitude, double& degrees) {
    bool has_letter = false;
    if (i >= tokens.size() || !isAngle(tokens[i], has_letter)) return false;
    degrees = parseDMS(tokens[i]);
    ++i;
    if (!has_letter && i < tokens.size() && tokens[i].size() == 1) {
        char const c = static_cast<char>(std::toupper(static_cast<unsigned char>(tokens[i][0])));
        if (latitude ? (c == 'N' || c == 'S') : (c == 'E' || c == 'W')) {
            if (c == 'S' || c == 'W') degrees = -degrees;
            ++i;
        }
    }
    return true;
}

// A latitude and a longitude from the tokens, in any of the layouts
// "52:30:00N 013:00:00E", "52:30:00 N 013:00:00 E" or mixed.
bool readPosition(std::vector<std::string> const& tokens, double& lat, double& lon) {
    std::size_t i = 0;
    return readCoordinate(tokens, i, true, lat) && readCoordinate(tokens, i, false, lon);
}

// The line after its first n characters, leading white space skipped.
std::string restAfter(std::string const& line, std::size_t n) {
    if (n >= line.size()) return std::string();
    char const* p = skipWhiteSpace(line.c_str() + n);
    return p ? std::string(p) : std::string();
}

void parseError(char const* message, std::string const& text) { Kbx::logError() << message << text << Kbx::endl; }

// The comma-separated values of a style record (SP, SB); false when there
// are none, and false with a parse error when there are fewer than n.
bool styleValues(std::string const& line, std::size_t n, char const* message, std::vector<std::string>& parts) {
    std::string const rest = restAfter(line, 2);
    if (rest.empty()) return false;
    Kbx::splitString(rest, ",", parts, false);
    if (parts.size() < n) {
        parseError(message, rest);
        return false;
    }
    return true;
}

// An opaque colour from three 0-255 values from parts[first] on.
VskColor4f colour255(std::vector<std::string> const& parts, std::size_t first) {
    return VskColor4f(static_cast<float>(toInt(parts[first])) / 255.0f,
                      static_cast<float>(toInt(parts[first + 1])) / 255.0f,
                      static_cast<float>(toInt(parts[first + 2])) / 255.0f, 1.0f);
}

// The working state of reading one file.
class OpenAirReader {
public:
    explicit OpenAirReader(VskAirspace& airspace) : airspace_(airspace) {}

    void apply(std::string const& line);

private:
    // The item the records apply to. Records before the first "AC" open one
    // that is not in the list, so that nothing of them remains.
    VskAirspaceItem& workingItem() {
        if (!item_.valid()) item_ = new VskAirspaceItem;
        return *item_;
    }

    void givePen(VskAirspaceGeometry& g) const {
        if (airspace_.pen_color_.r >= 0.0f) {
            g.line_color_ = airspace_.pen_color_;
            g.fill_color_ = airspace_.pen_color_;
        }
        if (airspace_.pen_width_ >= 0) g.line_width_ = airspace_.pen_width_;
    }

    void classRecord(std::string const& line, std::vector<std::string> const& fields);
    void limitRecord(std::string const& line, std::vector<std::string> const& fields, bool floor);
    void penRecord(std::string const& line);
    void brushRecord(std::string const& line);
    void pointRecord(std::string const& line, std::vector<std::string> const& fields);
    void circleRecord(std::string const& line, std::vector<std::string> const& fields);
    void variableRecord(std::string const& line, std::vector<std::string> const& fields);

    VskAirspace& airspace_;
    KbxRef<VskAirspaceItem> item_;
    KbxRef<VskAirspacePolygon> polygon_;
    KbxRef<VskAirspaceCircle> circle_;
};

void OpenAirReader::apply(std::string const& raw) {
    char const* start = skipWhiteSpace(raw.c_str());
    if (!start) return;
    std::string line(start);
    std::size_t const eol = line.find_first_of("\r\n");
    if (eol != std::string::npos) line.resize(eol);
    if (line.empty() || line[0] == '*') return;

    // Only the blank separates fields; a tab belongs to its field.
    std::vector<std::string> fields;
    Kbx::splitString(line, " ", fields, true);
    std::string const& key = fields[0];

    if (key == "AC") {
        classRecord(line, fields);
    } else if (key == "AN") {
        std::string const name = restAfter(line, 2);
        if (name.empty())
            parseError("Parse error for AN item: ", line);
        else
            workingItem().name_ = name;
    } else if (key == "AL") {
        limitRecord(line, fields, true);
    } else if (key == "AH") {
        limitRecord(line, fields, false);
    } else if (key == "SP") {
        penRecord(line);
    } else if (key == "SB") {
        brushRecord(line);
    } else if (key == "DP") {
        pointRecord(line, fields);
    } else if (key == "DC") {
        circleRecord(line, fields);
    } else if (key == "V") {
        variableRecord(line, fields);
    }
    // Anything else (labels "AT", arcs "DA" and "DB", ...) is not used.
}

void OpenAirReader::classRecord(std::string const& line, std::vector<std::string> const& fields) {
    if (fields.size() < 2) {
        parseError("Parse error for AC item: ", line);
        return;
    }
    int const category = VskAirspace::categoryCode(fields[1]);
    if (category == 0) parseError("Unknown category for airspace: ", fields[1]);
    item_ = new VskAirspaceItem;
    item_->category_ = category;
    airspace_.items_.push_back(item_);
    polygon_ = nullptr;
    circle_ = nullptr;
    airspace_.pen_color_ = VskColor4f(-1.0f, -1.0f, -1.0f, 1.0f);
    airspace_.pen_width_ = -1;
}

void OpenAirReader::limitRecord(std::string const& line, std::vector<std::string> const& fields, bool floor) {
    if (fields.size() < 2) {
        parseError(floor ? "Parse error for AL item: " : "Parse error for AH item: ", line);
        return;
    }
    // Only the first word after the key is parsed: "1500 ft AGL" is above sea
    // level, "1500AGL" above ground. The whole text is kept for display.
    float value = 0.0f;
    Vsk::AltitudeRef ref = Vsk::alt_msl;
    parseAltitude(fields[1], value, ref);
    VskAirspaceItem& item = workingItem();
    std::string const text = restAfter(line, 2);
    if (text.empty()) return;
    if (floor) {
        item.floor_text_ = text;
        item.floor_ = value;
        item.floor_ref_ = ref;
    } else {
        item.ceiling_text_ = text;
        item.ceiling_ = value;
        item.ceiling_ref_ = ref;
    }
}

// SP style, width, red, green, blue
void OpenAirReader::penRecord(std::string const& line) {
    std::vector<std::string> parts;
    if (!styleValues(line, 5, "Parse error for SP: ", parts)) return;
    airspace_.pen_width_ = toInt(parts[1]);
    airspace_.pen_color_ = colour255(parts, 2);
}

// SB red, green, blue. A negative red hands the current pen to the style of
// the open item's category.
void OpenAirReader::brushRecord(std::string const& line) {
    std::vector<std::string> parts;
    if (!styleValues(line, 3, "Parse error for SB: ", parts)) return;
    if (toInt(parts[0]) >= 0) {
        airspace_.pen_color_ = colour255(parts, 0);
        return;
    }
    if (!item_.valid() || item_->category_ < 1 || item_->category_ >= VskAirspace::num_categories) return;
    VskAirspace::ClassStyle& style = airspace_.styles_[item_->category_];
    if (airspace_.pen_color_.r >= 0.0f) {
        style.line_color_ = airspace_.pen_color_;
        style.fill_color_ = airspace_.pen_color_;
    }
    if (airspace_.pen_width_ > 0) style.line_width_ = airspace_.pen_width_;
}

void OpenAirReader::pointRecord(std::string const& line, std::vector<std::string> const& fields) {
    double lat = 0.0, lon = 0.0;
    if (fields.size() < 3 || !readPosition(std::vector<std::string>(fields.begin() + 1, fields.end()), lat, lon)) {
        parseError("Parse error for DP item: ", line);
        return;
    }
    VskAirspaceItem& item = workingItem();
    if (!polygon_.valid()) {
        polygon_ = new VskAirspacePolygon;
        item.geometries_.push_back(polygon_);
        givePen(*polygon_);
    }
    polygon_->poly_.append(0, AmxPoint3d(lon, lat, 0.0));
}

void OpenAirReader::circleRecord(std::string const& line, std::vector<std::string> const& fields) {
    if (fields.size() < 2) {
        parseError("Parse error for DC item: ", line);
        return;
    }
    double const radius = toReal(fields[1]) * nm_to_meter;
    if (!std::isfinite(radius)) {
        parseError("Parse error for DC item: ", line);
        return;
    }
    VskAirspaceItem& item = workingItem();
    if (!circle_.valid()) {
        circle_ = new VskAirspaceCircle;
        item.geometries_.push_back(circle_);
        givePen(*circle_);
    }
    circle_->radius_ = radius;
    circle_->center_lat_ = airspace_.center_lat_;
    circle_->center_lon_ = airspace_.center_lon_;
}

void OpenAirReader::variableRecord(std::string const& line, std::vector<std::string> const& fields) {
    if (fields.size() < 2) {
        parseError("Parse error for V item: ", line);
        return;
    }
    std::vector<std::string> parts;
    Kbx::splitString(fields[1], "=", parts, false);
    if (parts.size() < 2) {
        parseError("Parse error for V item variable: ", fields[1]);
        return;
    }
    if (parts[0].empty() || parts[0][0] != 'X') return;

    // The centre: the value after "X=" and the fields after it.
    std::vector<std::string> tokens{parts[1]};
    tokens.insert(tokens.end(), fields.begin() + 2, fields.end());
    double lat = 0.0, lon = 0.0;
    if (!readPosition(tokens, lat, lon)) {
        parseError("Parse error for V item: ", line);
        return;
    }
    airspace_.center_lat_ = lat;
    airspace_.center_lon_ = lon;
}

}  // namespace

bool VskAirspace::loadOpenAir(std::string const& path) {
    std::ifstream in(path);
    if (!in) {
        Kbx::logError() << "Couldn't open the airspace file " << path << Kbx::endl;
        return false;
    }

    OpenAirReader reader(*this);
    char buf[max_line + 1];
    long line_no = 0;
    for (;;) {
        in.getline(buf, sizeof buf);
        std::streamsize const got = in.gcount();
        if (in.bad() || (got == 0 && in.fail())) break;
        ++line_no;
        if (in.fail()) {
            // The line did not fit: drop all of it and go on with the next.
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            Kbx::logWarning() << "Airspace file " << path << ": line " << line_no << " is longer than "
                              << max_line << " characters, skipped" << Kbx::endl;
            continue;
        }
        reader.apply(buf);
        if (in.eof()) break;
    }
    return true;
}

bool parseAltitude(std::string const& text, float& value, Vsk::AltitudeRef& ref) {
    if (text.find("FL") != std::string::npos) {
        // Flight level: hundreds of feet after the two letters.
        value = text.size() > 2 ? static_cast<float>(toInt(text.substr(2))) * 100.0f : 0.0f;
        ref = Vsk::alt_msl;
        return true;
    }

    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    value = 0.0f;
    ref = lower.find("agl") != std::string::npos ? Vsk::alt_agl : Vsk::alt_msl;

    // The number at the start; a unit word after it is not converted.
    char const* s = lower.c_str();
    char* end = nullptr;
    float const v = strtof_l(s, &end, cLocale());
    if (end == s || !std::isfinite(v)) return false;
    value = v;
    return true;
}
