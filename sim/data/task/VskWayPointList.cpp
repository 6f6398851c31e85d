#include "task/VskWayPointList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KbxLogger.h"

namespace {

// The lines of a waypoint file, each of at most max_len characters (line end
// not counted, a trailing CR dropped). A longer line is read to its end and
// skipped with a warning. The file is closed with the reader.
class LineReader {
public:
    LineReader(std::string const& path, std::size_t max_len)
        : path_(path), max_len_(max_len), file_(std::fopen(path.c_str(), "r")) {}
    ~LineReader() {
        if (file_) std::fclose(file_);
    }
    LineReader(LineReader const&) = delete;
    LineReader& operator=(LineReader const&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Number of the line last delivered, from 1.
    int lineNo() const { return line_no_; }

    // The next line that is not too long; false at the end of the file.
    bool next(std::string& line) {
        if (!file_) return false;
        for (;;) {
            bool too_long = false;
            if (!readLine(line, too_long)) return false;
            ++line_no_;
            if (!too_long) return true;
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s:%d: line longer than %zu characters skipped", path_.c_str(), line_no_,
                               max_len_);
        }
    }

private:
    bool readLine(std::string& line, bool& too_long) {
        line.clear();
        int c = std::fgetc(file_);
        if (c == EOF) return false;
        for (; c != EOF && c != '\n'; c = std::fgetc(file_)) {
            if (line.size() < max_len_ + 1)
                line.push_back(static_cast<char>(c));
            else
                too_long = true;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > max_len_) too_long = true;
        return true;
    }

    std::string path_;
    std::size_t max_len_;
    FILE* file_;
    int line_no_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional '.' and more digits, the whole text.
bool isPlainDecimal(std::string const& text) {
    bool digit = false, point = false;
    for (char c : text) {
        if (isDigit(c))
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// WinPilot coordinate: degrees:minutes:seconds or degrees:minutes.decimals,
// then a hemisphere character (blanks may stand before it). neg names the
// letter that makes the value negative. False when the text does not parse.
bool parseWinPilotAngle(std::string const& text, char neg, double& value) {
    char const* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    double sign = 1.0;
    if (*p == '-' || *p == '+') {
        if (*p == '-') sign = -1.0;
        ++p;
    }
    auto digits = [&p](double& v) {
        if (!isDigit(*p)) return false;
        v = 0.0;
        while (isDigit(*p)) v = v * 10.0 + (*p++ - '0');
        return true;
    };
    double deg = 0.0, min = 0.0, sec = 0.0;
    if (!digits(deg) || *p++ != ':' || !digits(min)) return false;
    if (*p == ':') {
        ++p;
        if (!digits(sec)) return false;
    } else if (*p == '.') {
        ++p;
        if (!isDigit(*p)) return false;
        double scale = 0.1;
        while (isDigit(*p)) {
            min += (*p++ - '0') * scale;
            scale *= 0.1;
        }
    } else {
        return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return false;  // hemisphere missing
    if (*p == neg || *p == neg + ('a' - 'A')) sign = -sign;
    value = sign * (deg + min / 60.0 + sec / 3600.0);
    return true;
}

// An elevation too large for a double ("1e999", "inf") counts as unreadable.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Elevation with an optional unit: a trailing f/F means feet, anything else
// metres.
double parseWinPilotElevation(std::string const& text) {
    double const v = finiteOrZero(std::strtod(text.c_str(), nullptr));
    if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) return v * 0.3048;
    return v;
}

// SeeYou coordinate "DDMM.mmmH" (latitude, deg_digits 2) or "DDDMM.mmmH"
// (longitude, 3): degrees, decimal minutes and a hemisphere letter, pos or
// neg (only the upper-case neg letter makes it negative). False when the text
// does not parse or is out of range.
bool parseSeeYouAngle(std::string const& text, std::size_t deg_digits, char pos, char neg, double max_deg,
                      double& value) {
    if (text.size() < deg_digits + 3) return false;
    char const hemi = text.back();
    if (hemi != pos && hemi != neg && hemi != pos + ('a' - 'A') && hemi != neg + ('a' - 'A')) return false;
    std::string const deg_text = text.substr(0, deg_digits);
    std::string const min_text = text.substr(deg_digits, text.size() - deg_digits - 1);
    if (!std::all_of(deg_text.begin(), deg_text.end(), isDigit) || !isPlainDecimal(min_text)) return false;
    double const deg = std::strtod(deg_text.c_str(), nullptr);
    double const min = std::strtod(min_text.c_str(), nullptr);
    if (min >= 60.0 || deg + min / 60.0 > max_deg) return false;
    value = deg + min / 60.0;
    if (hemi == neg) value = -value;
    return true;
}

// SeeYou elevation: "500ft" in feet, "120.0m" or a bare number in metres.
double parseSeeYouElevation(std::string const& text) {
    double const v = finiteOrZero(std::strtod(text.c_str(), nullptr));
    if (text.find("ft") != std::string::npos) return v * 0.3048;
    return v;
}

// The style field's leading integer; 0 when it does not fit an int (atoi
// would be undefined there and in practice wraps onto a real style).
int styleNumber(std::string const& text) {
    long const v = std::strtol(text.c_str(), nullptr, 10);
    return v < INT_MIN || v > INT_MAX ? 0 : static_cast<int>(v);
}

int typeFromStyle(int style) {
    switch (style) {
    case 2:
    case 4:
    case 5:
        return 1;
    case 3:
        return 2;
    case 6:
    case 7:
        return 9;
    case 14:
        return 3;
    default:
        return 0;
    }
}

// Splits at commas outside double quotes; empty fields count.
void splitQuoted(std::string const& line, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    fields.push_back(field);
}

// Splits at commas; a run of commas counts as one and empty fields vanish.
void splitMerged(std::string const& line, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(',', start);
        if (end == std::string::npos) end = line.size();
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

VskWayPoint* VskWayPointList::find(int index) {
    for (auto& wp : wps_)
        if (wp.index == index) return &wp;
    return nullptr;
}

VskWayPoint const* VskWayPointList::find(int index) const {
    return const_cast<VskWayPointList*>(this)->find(index);
}

VskWayPoint* VskWayPointList::find(std::string const& name) {
    for (auto& wp : wps_)
        if (wp.name == name) return &wp;
    return nullptr;
}

VskWayPoint const* VskWayPointList::find(std::string const& name) const {
    return const_cast<VskWayPointList*>(this)->find(name);
}

void VskWayPointList::sortByName() { std::sort(wps_.begin(), wps_.end(), name_sort()); }

void VskWayPointList::sortByDistance(double lat, double lon) {
    // Each distance once, not once per comparison.
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(wps_.size());
    for (std::size_t i = 0; i < wps_.size(); ++i) keys.emplace_back(wps_[i].calcDist(lat, lon), i);
    std::sort(keys.begin(), keys.end());
    // Moved into place along the permutation's cycles: no second list of
    // waypoints is made (a large list is a large allocation).
    std::vector<std::size_t> from(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) from[i] = keys[i].second;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] == i) continue;
        VskWayPoint held = std::move(wps_[i]);
        std::size_t at = i;
        for (;;) {
            std::size_t const src = from[at];
            from[at] = at;
            if (src == i) {
                wps_[at] = std::move(held);
                break;
            }
            wps_[at] = std::move(wps_[src]);
            at = src;
        }
    }
}

std::string VskWayPointList::unquote(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '"') out.push_back(c);
    return out;
}

int VskWayPointList::readWinPilot(std::string const& path) {
    LineReader in(path, 255);
    if (!in.isOpen()) return 0;

    std::string line;
    std::vector<std::string> fields;
    while (in.next(line)) {
        int const line_no = in.lineNo();
        unsigned char const first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
        if (first == 0 || first == '*' || first < 0x21 || first > 0x7F) continue;

        splitMerged(line, fields);
        if (fields.size() < 6) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s:%d: waypoint line with too few fields", path.c_str(), line_no);
            return -1;
        }
        VskWayPoint wp;
        if (!parseWinPilotAngle(fields[1], 'S', wp.latitude)) {
            std::fprintf(stderr, "parse error (lat)\n");
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s:%d: bad latitude \"%s\"", path.c_str(), line_no, fields[1].c_str());
            return -1;
        }
        if (!parseWinPilotAngle(fields[2], 'W', wp.longitude)) {
            std::fprintf(stderr, "parse error (lon)\n");
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s:%d: bad longitude \"%s\"", path.c_str(), line_no, fields[2].c_str());
            return -1;
        }
        wp.elevation = parseWinPilotElevation(fields[3]);
        wp.name = fields[5];
        if (fields.size() > 6) wp.description = fields[6];
        wps_.push_back(std::move(wp));
    }
    return static_cast<int>(wps_.size());
}

int VskWayPointList::readSeeYou(std::string const& path) {
    LineReader in(path, 1023);
    if (!in.isOpen()) return 0;

    std::string line;
    std::vector<std::string> fields;
    while (in.next(line)) {
        splitQuoted(line, fields);
        if (fields.size() <= 6 || fields[0].empty() || fields[0][0] != '"' || fields[3].size() <= 8 ||
            fields[4].size() <= 9)
            continue;

        VskWayPoint wp;
        if (!parseSeeYouAngle(fields[3], 2, 'N', 'S', 90.0, wp.latitude) ||
            !parseSeeYouAngle(fields[4], 3, 'E', 'W', 180.0, wp.longitude)) {
            Kbx::log.logPrintf(Kbx::LOG_WARNING, "%s:%d: waypoint with a bad position skipped", path.c_str(), in.lineNo());
            continue;
        }
        wp.name = unquote(fields[0]);
        wp.elevation = parseSeeYouElevation(fields[5]);
        wp.type = typeFromStyle(styleNumber(fields[6]));
        if (fields.size() >= 11) wp.description = unquote(fields[10]);
        wps_.push_back(std::move(wp));
    }
    return static_cast<int>(wps_.size());
}
