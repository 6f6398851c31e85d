#include "IGC.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <string_view>
#include <utility>

namespace IGC {

namespace {

// Lines are read into a buffer of this size: 255 characters and the end.
constexpr std::size_t line_buffer = 256;

// After too_long the stream is usable again and stands behind the skipped line, so a caller may
// carry on; after end there is nothing more to read.
enum class LineRead { ok, too_long, end };

// One line without its line feed (a trailing CR stays). A line longer than
// the buffer is skipped to its end, so a damaged file never grows memory or
// shifts the records after it.
LineRead readLine(std::istream& in, std::string& line) {
    char buf[line_buffer];
    in.getline(buf, sizeof buf);
    std::streamsize const n = in.gcount();
    // getline looks for the line feed before it gives up on a full buffer, so 255 characters and a
    // line feed still succeed, with a count of 256. A failure with exactly 255 characters taken
    // therefore means that more of the line is waiting.
    if (in.fail() && !in.eof() && n == static_cast<std::streamsize>(sizeof buf) - 1) {
        // The failbit has to go first, since ignore() takes nothing from a failed stream. ignore()
        // then also removes the line feed, which puts the next read at the start of a line.
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return LineRead::too_long;
    }
    // A last line without a line feed sets eofbit but not failbit and still counts as a line; the
    // end is reached when nothing at all could be taken.
    if (n <= 0 && in.fail()) return LineRead::end;
    std::size_t len = static_cast<std::size_t>(n);
    // gcount() includes the line feed although the buffer does not: "abc" and its line feed give
    // 4, so 3 are kept. At the end of the file no line feed was taken and the count stands.
    if (!in.eof() && len > 0) --len;  // the line feed
    line.assign(buf, len);
    return LineRead::ok;
}

// The line without its trailing CR, for messages and column checks.
std::string_view content(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // The view points into the caller's characters and must not outlive them.
    return line;
}

// Independent of the locale and defined for every char value, where std::isspace is undefined for
// negative ones.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The sscanf conversions the format needs, over one bounded line. Each call
// is one directive; count() is what sscanf would have returned.
class Scanner {
public:
    // Only a view is kept, so the scanned line must live as long as the Scanner. The directives
    // are chained, and after the first one that fails the later ones change nothing; callers check
    // count() once at the end to see how far the line went.
    explicit Scanner(std::string_view s) : s_(s) {}

    int count() const { return count_; }
    bool ok() const { return ok_; }

    // %c
    Scanner& chr(char& c) {
        // Unlike num() and word() this skips no blanks: a blank at this place is itself the
        // character read.
        if (!ok_ || at_ >= s_.size()) return fail();
        c = s_[at_++];
        ++count_;
        return *this;
    }
    // %Nd: blanks skipped, then at most width characters of sign and digits.
    Scanner& num(int width, int& v) {
        if (!ok_) return *this;
        skipSpace();
        // The width is counted after the blanks, and a sign uses up one of its characters: with
        // width 2, "-12" gives -1 and leaves the 2 for the next directive.
        std::size_t end = std::min(s_.size(), at_ + static_cast<std::size_t>(width));
        std::size_t i = at_;
        bool neg = false;
        if (i < end && (s_[i] == '-' || s_[i] == '+')) neg = s_[i++] == '-';
        std::size_t const digits = i;
        int value = 0;
        while (i < end && isDigit(s_[i])) value = value * 10 + (s_[i++] - '0');  // width <= 5: no overflow
        // A sign without digits is a failure, and v keeps the value it had.
        if (i == digits) return fail();
        at_ = i;
        v = neg ? -value : value;
        ++count_;
        return *this;
    }
    // %Ns
    Scanner& word(int width, std::string& v) {
        if (!ok_) return *this;
        skipSpace();
        std::size_t const from = at_;
        while (at_ < s_.size() && at_ - from < static_cast<std::size_t>(width) && !isSpace(s_[at_])) ++at_;
        if (at_ == from) return fail();
        v.assign(s_.substr(from, at_ - from));
        ++count_;
        return *this;
    }
    // %[^\n\r]
    Scanner& rest(std::string& v) {
        if (!ok_) return *this;
        std::size_t const from = at_;
        while (at_ < s_.size() && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
        // An empty remainder fails as it does in sscanf, so the count comes out one lower. Callers
        // use that to tell a missing name or description from one that is there.
        if (at_ == from) return fail();
        v.assign(s_.substr(from, at_ - from));
        ++count_;
        return *this;
    }
    // %*[^c] (not counted)
    Scanner& skipTo(char c) {
        if (!ok_) return *this;
        std::size_t const from = at_;
        while (at_ < s_.size() && s_[at_] != c) ++at_;
        return at_ == from ? fail() : *this;
    }
    // A literal character; a blank matches any run of white space.
    Scanner& lit(char c) {
        if (!ok_) return *this;
        if (c == ' ') {
            skipSpace();
            return *this;
        }
        if (at_ >= s_.size() || s_[at_] != c) return fail();
        ++at_;
        return *this;
    }

private:
    Scanner& fail() {
        // The failure sticks. count_ stays at the number of conversions made before it.
        ok_ = false;
        return *this;
    }
    void skipSpace() {
        while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    int count_ = 0;
    bool ok_ = true;
};

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// A header or task text without line breaks, which would end the record.
struct Text {
    // A reference, so a Text is meant to be built inside the output expression that prints it.
    std::string const& s;
};

std::ostream& operator<<(std::ostream& out, Text const& t) {
    for (char c : t.s)
        if (c != '\r' && c != '\n') out.put(c);
    return out;
}

// Degrees, minutes and thousandths with the hemisphere letter's sign.
void setAxis(std::int16_t& deg, float& min, int d, int m, int thousandths, bool negative) {
    // Degrees and minutes both carry the sign, because whole degrees of 0 cannot: 0 degrees
    // 30.500' south becomes 0 and -30.5. putAxis relies on this to find the hemisphere again.
    float minutes = static_cast<float>(m) + static_cast<float>(thousandths) / 1000.0f;
    if (negative) {
        d = -d;
        minutes = -minutes;
    }
    deg = static_cast<std::int16_t>(d);
    min = minutes;
}

// An extension's value: the decimal number at the 1-based column, as atoi
// reads it; absent (keeps the default) when the column lies beyond the line.
bool extension(std::string_view line, int start, int width, int& v) {
    // The whole field must lie in the line: start 36 with width 3 needs at least 38 characters. An
    // undeclared column is -1 and is turned away before the conversion to an unsigned size.
    if (start <= 0 || static_cast<std::size_t>(start - 1 + width) > line.size()) return false;
    std::string_view const field = line.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(width));
    std::size_t i = 0;
    while (i < field.size() && isSpace(field[i])) ++i;
    bool neg = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) neg = field[i++] == '-';
    // The callers pass widths of 2 and 3, far from overflowing. A field without digits gives 0 and
    // counts as present.
    int value = 0;
    while (i < field.size() && isDigit(field[i])) value = value * 10 + (field[i++] - '0');
    v = neg ? -value : value;
    return true;
}

bool parseFix(std::string_view line, Fix& fix, int fxa_start, int siu_start, int enl_start) {
    char letter = 0, ns = 0, ew = 0, validity = 0;
    int h = 0, m = 0, s = 0, lat_d = 0, lat_m = 0, lat_t = 0, lon_d = 0, lon_m = 0, lon_t = 0, press = 0, gnss = 0;
    Scanner sc(line);
    sc.chr(letter).num(2, h).num(2, m).num(2, s).num(2, lat_d).num(2, lat_m).num(3, lat_t).chr(ns);
    sc.num(3, lon_d).num(2, lon_m).num(3, lon_t).chr(ew).chr(validity).num(5, press).num(5, gnss);
    if (sc.count() != 15) {
        std::fputs("IGCLib: parse error in B record\n", stderr);
        return false;
    }
    fix.time_ = Time(h, m, s);
    setAxis(fix.pos_.lat_deg_, fix.pos_.lat_min_, lat_d, lat_m, lat_t, ns == 'S');
    setAxis(fix.pos_.lon_deg_, fix.pos_.lon_min_, lon_d, lon_m, lon_t, ew == 'W');
    fix.validity_ = validity;
    // Five characters hold -9999 ... 99999; int16 holds less.
    fix.press_alt_ = static_cast<std::int16_t>(clampInt(press, -9999, std::numeric_limits<std::int16_t>::max()));
    // Out of range values are held at the limit instead of wrapping: 40000 is stored as 32767.
    fix.gnss_alt_ = static_cast<std::int16_t>(clampInt(gnss, -9999, std::numeric_limits<std::int16_t>::max()));
    // Without its CR the line has the length its columns have, so the CR cannot pass for the last
    // character of an extension.
    std::string_view const body = content(line);
    int v = 0;
    if (extension(body, fxa_start, 3, v)) fix.fxa_ = static_cast<std::int16_t>(clampInt(v, 0, 999));
    if (extension(body, siu_start, 2, v)) fix.siu_ = static_cast<std::uint8_t>(clampInt(v, 0, 99));
    if (extension(body, enl_start, 3, v)) fix.enl_ = static_cast<std::int16_t>(clampInt(v, 0, 999));
    return true;
}

// Two digits with leading zeros of a value the field can hold.
void put2(char*& p, int v) {
    // Clamping keeps the record's columns in place whatever the value: 123 is written as 99, -5 as
    // 00.
    v = clampInt(v, 0, 99);
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
}

// Fills the field from its last digit backwards, so 7 in three digits becomes 007. The value must
// not be negative, and digits beyond the width are lost, so callers limit it first.
void putDigits(char*& p, int v, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    p += digits;
}

// One axis as D(D)DMMmmm plus the hemisphere letter, rounded to the
// thousandth of a minute: 59.9996' carries into the next degree, and a
// value that rounds to 0 is north or east.
void putAxis(char*& p, int deg, float min, int deg_digits, char pos, char neg) {
    int const max_deg = deg_digits == 2 ? 99 : 999;
    // Thousandths of a minute in double: the minutes of a file read back
    // round to what the file held, where cutting lost one now and then.
    double total = std::abs(deg) * 60000.0 + std::fabs(static_cast<double>(min)) * 1000.0;
    // Infinite or NaN minutes are written as 0, as llround has no defined result for them.
    if (!std::isfinite(total)) total = 0.0;
    // The cap is the largest value the field can show, for latitude 100 * 60000 - 1 = 5999999 or
    // 99 degrees 59.999'. Rounding the total rather than the minutes makes the carry work: 47
    // degrees 59.9996' is 2879999.6, rounds to 2880000 and splits into 48 degrees 00.000'.
    long long t = std::llround(std::min(total, (max_deg + 1) * 60000.0 - 1.0));
    // The degrees decide the hemisphere, and the minutes only when the degrees are 0.
    bool const south = t > 0 && (deg < 0 || (deg == 0 && min < 0.0f));
    int const d = static_cast<int>(t / 60000);
    t %= 60000;
    putDigits(p, d, deg_digits);
    putDigits(p, static_cast<int>(t / 1000), 2);
    putDigits(p, static_cast<int>(t % 1000), 3);
    *p++ = south ? neg : pos;
}

// Five characters: digits, or a minus and four digits below 0.
void putAltitude(char*& p, int alt) {
    // The minus takes one of the five columns: -12 becomes -0012, and anything below -9999 is
    // written as -9999.
    if (alt < 0) {
        *p++ = '-';
        putDigits(p, std::min(-alt, 9999), 4);
    } else {
        putDigits(p, std::min(alt, 99999), 5);
    }
}

// Writes 17 characters, 8 for latitude and 9 for longitude, with no terminating zero; the caller
// goes by the returned length.
std::size_t formatLatLon(char* buf, LatLon const& pos) {
    char* p = buf;
    putAxis(p, pos.lat_deg_, pos.lat_min_, 2, 'N', 'S');
    putAxis(p, pos.lon_deg_, pos.lon_min_, 3, 'E', 'W');
    return static_cast<std::size_t>(p - buf);
}

std::size_t formatFix(char* buf, Fix const& f) {
    char* p = buf;
    *p++ = 'B';
    put2(p, f.time_.hour_);
    put2(p, f.time_.minute_);
    put2(p, f.time_.second_);
    p += formatLatLon(p, f.pos_);
    *p++ = f.validity_;
    putAltitude(p, f.press_alt_);
    putAltitude(p, f.gnss_alt_);
    putDigits(p, clampInt(f.fxa_, 0, 999), 3);
    putDigits(p, clampInt(f.siu_, 0, 99), 2);
    putDigits(p, clampInt(f.enl_, 0, 999), 3);
    return static_cast<std::size_t>(p - buf);
}

// The value of an H line after its first colon and blanks; empty when none.
std::string_view afterColon(std::string_view value) {
    std::size_t const colon = value.find(':');
    // A value without a colon counts as empty, so the header's member keeps what it had.
    if (colon == std::string_view::npos) return {};
    value.remove_prefix(colon + 1);
    while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
    return content(value);
}

// Nine conversions make a position and the tenth is the optional name. The point's name is left
// alone when the line has none, and the whole point when the position is incomplete.
bool readTaskPoint(std::string_view line, TaskPoint& point) {
    char letter = 0, ns = 0, ew = 0;
    int lat_d = 0, lat_m = 0, lat_t = 0, lon_d = 0, lon_m = 0, lon_t = 0;
    std::string name;
    Scanner sc(line);
    sc.chr(letter).num(2, lat_d).num(2, lat_m).num(3, lat_t).chr(ns).num(3, lon_d).num(2, lon_m).num(3, lon_t);
    sc.chr(ew).rest(name);
    if (sc.count() < 9) return false;
    setAxis(point.pos_.lat_deg_, point.pos_.lat_min_, lat_d, lat_m, lat_t, ns == 'S');
    setAxis(point.pos_.lon_deg_, point.pos_.lon_min_, lon_d, lon_m, lon_t, ew == 'W');
    if (sc.count() >= 10) point.name_ = name;
    return true;
}

// The extensions an I or J record declares: a two-digit count, then per
// extension its start and end columns (two digits each) and a three-letter
// code. Only as many as the line holds; a column that is no number is -1.
std::vector<Extension> declaredExtensions(std::string const& line) {
    std::vector<Extension> out;
    std::string_view const body = content(line);
    if (body.size() < 3 || !isDigit(body[1]) || !isDigit(body[2])) return out;
    int const declared = (body[1] - '0') * 10 + (body[2] - '0');
    // Each extension takes 7 characters after the first 3. "I033638FXA3940SIU4143ENL" has 24, so
    // (24 - 3) / 7 = 3 are held; a larger declared count is cut to what is there.
    int const held = static_cast<int>((body.size() - 3) / 7);
    int const count = std::min(declared, held);
    for (int k = 0; k < count; ++k) {
        std::size_t const at = 3 + 7 * static_cast<std::size_t>(k);
        Extension e;
        // The Scanner sees just these two characters, so skipping blanks cannot run on into the
        // next field.
        if (Scanner(body.substr(at, 2)).num(2, e.start_).count() != 1) e.start_ = -1;
        if (Scanner(body.substr(at + 2, 2)).num(2, e.end_).count() != 1) e.end_ = -1;
        e.code_.assign(body.substr(at + 4, 3));
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

// The year is kept as given: one read from a file stays at 0 ... 99, with no century added. Day
// and month must fit in 8 bits.
Date::Date(int day, int month, int year)
    : day_(static_cast<std::uint8_t>(day)), month_(static_cast<std::uint8_t>(month)),
      year_(static_cast<std::int16_t>(year)) {}

Time::Time(int hour, int minute, int second)
    : hour_(static_cast<std::uint8_t>(hour)), minute_(static_cast<std::uint8_t>(minute)),
      second_(static_cast<std::uint8_t>(second)) {}

void LatLon::setLatitude(double degrees) {
    lat_deg_ = static_cast<std::int16_t>(degrees);
    lat_min_ = static_cast<float>((degrees - lat_deg_) * 60.0);
}

void LatLon::setLongitude(double degrees) {
    lon_deg_ = static_cast<std::int16_t>(degrees);
    lon_min_ = static_cast<float>((degrees - lon_deg_) * 60.0);
}

TaskPoint::TaskPoint(double latitude, double longitude, std::string name) : name_(std::move(name)) {
    pos_.setLatitude(latitude);
    pos_.setLongitude(longitude);
}

// Nothing is clamped here, unlike in parseFix, so the caller must pass numbers that fit the
// narrower members.
Fix::Fix(int hour, int minute, int second, double latitude, double longitude, int press_alt, int gnss_alt,
         char validity, int fxa, int siu, int enl)
    : time_(hour, minute, second), validity_(validity), press_alt_(static_cast<std::int16_t>(press_alt)),
      gnss_alt_(static_cast<std::int16_t>(gnss_alt)), fxa_(static_cast<std::int16_t>(fxa)),
      siu_(static_cast<std::uint8_t>(siu)), enl_(static_cast<std::int16_t>(enl)) {
    pos_.setLatitude(latitude);
    pos_.setLongitude(longitude);
}

// Takes one line from the stream whether or not it parses. A bad record gives a message and leaves
// the stream state alone; at the end of the input it returns false silently, with failbit set by
// the read.
bool Fix::read(std::istream& in, int fxa_start, int siu_start, int enl_start) {
    std::string line;
    switch (readLine(in, line)) {
    case LineRead::ok:
        return parseFix(line, *this, fxa_start, siu_start, enl_start);
    case LineRead::too_long:
        std::fputs("IGCLib: parse error in B record\n", stderr);
        return false;
    case LineRead::end:
        break;
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, LatLon const& pos) {
    char buf[32];
    return out.write(buf, static_cast<std::streamsize>(formatLatLon(buf, pos)));
}

std::ostream& operator<<(std::ostream& out, Date const& date) {
    char buf[8];
    char* p = buf;
    put2(p, date.day_);
    put2(p, date.month_);
    // The last two digits of the year, also for a negative one: 2024 gives 24, and -1 gives 99.
    put2(p, ((date.year_ % 100) + 100) % 100);
    return out.write(buf, p - buf);
}

std::ostream& operator<<(std::ostream& out, Time const& time) {
    char buf[8];
    char* p = buf;
    put2(p, time.hour_);
    put2(p, time.minute_);
    put2(p, time.second_);
    return out.write(buf, p - buf);
}

// Writes no record letter, which the Task output puts in front, while the matching input operator
// does read the letter.
std::ostream& operator<<(std::ostream& out, TaskPoint const& point) { return out << point.pos_ << Text{point.name_}; }

std::ostream& operator<<(std::ostream& out, Fix const& fix) {
    char buf[64];
    return out.write(buf, static_cast<std::streamsize>(formatFix(buf, fix)));
}

// The count in the first line comes from num_turnpoints_ but the lines from turnpoints_. Reading
// back takes as many turnpoints as the count says, so the two must agree.
std::ostream& operator<<(std::ostream& out, Task const& task) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d%02d", clampInt(task.task_number_, 0, 9999),
                  clampInt(task.num_turnpoints_, 0, 99));
    out << 'C' << task.decl_date_ << task.decl_time_ << task.flight_date_ << number << Text{task.description_} << "\r\n";
    out << 'C' << task.takeoff_ << "\r\n";
    out << 'C' << task.start_ << "\r\n";
    for (TaskPoint const& tp : task.turnpoints_) out << 'C' << tp << "\r\n";
    out << 'C' << task.finish_ << "\r\n";
    out << 'C' << task.landing_ << "\r\n";
    return out;
}

std::istream& operator>>(std::istream& in, TaskPoint& point) {
    std::string line;
    LineRead const r = readLine(in, line);
    // The line is used up even when it does not parse. After an overlong one, line is still empty
    // and the message shows no text.
    if (r != LineRead::ok || !readTaskPoint(line, point)) {
        std::fprintf(stderr, "IGCLib: parse error in C record\nline = %.*s\n", static_cast<int>(content(line).size()),
                     content(line).data());
        in.setstate(std::ios::failbit);
    }
    return in;
}

std::istream& operator>>(std::istream& in, Task& task) {
    std::string line;
    if (readLine(in, line) != LineRead::ok) {
        std::fputs("IGCLib: parse error in C record (n = 0)\n", stderr);
        in.setstate(std::ios::failbit);
        return in;
    }
    char letter = 0;
    int dd = 0, dm = 0, dy = 0, th = 0, tm = 0, ts = 0, fd = 0, fm = 0, fy = 0, number = 0, count = 0;
    std::string description;
    Scanner sc(line);
    sc.chr(letter).num(2, dd).num(2, dm).num(2, dy).num(2, th).num(2, tm).num(2, ts);
    sc.num(2, fd).num(2, fm).num(2, fy).num(4, number).num(2, count).rest(description);
    // Twelve conversions reach the turnpoint count; the description is an optional thirteenth.
    if (sc.count() < 12) {
        std::string_view const text = content(line);
        std::fprintf(stderr, "IGCLib: parse error in C record (n = %d)\nline: %.*s\n", sc.count(),
                     static_cast<int>(text.size()), text.data());
        in.setstate(std::ios::failbit);
        return in;
    }
    // Two-digit fields: 0 ... 99 (a sign would give a negative one).
    task.decl_date_ = Date(clampInt(dd, 0, 99), clampInt(dm, 0, 99), clampInt(dy, 0, 99));
    task.decl_time_ = Time(clampInt(th, 0, 99), clampInt(tm, 0, 99), clampInt(ts, 0, 99));
    task.flight_date_ = Date(clampInt(fd, 0, 99), clampInt(fm, 0, 99), clampInt(fy, 0, 99));
    task.task_number_ = number;
    task.num_turnpoints_ = count;
    if (sc.count() >= 13) task.description_ = description;

    // Looks at the next letter before reading, so a record of another kind is left for the caller
    // with the stream still good, and a task that stops short is accepted with a warning. A C line
    // that does not parse sets failbit instead. Both return false and end the task.
    auto point = [&](TaskPoint& p, char const* what) {
        if (in.peek() != 'C') {
            std::fprintf(stderr, "IGCLib: warning: Missing task point (%s)!\n", what);
            return false;
        }
        in >> p;
        return static_cast<bool>(in);
    };
    if (!point(task.takeoff_, "takeoff") || !point(task.start_, "start")) return in;
    // Without this, reading into a Task already in use would add to its old turnpoints.
    task.turnpoints_.clear();
    // The two-character count can hold a sign; a negative one means no turnpoints.
    int const turnpoints = clampInt(count, 0, 99);
    for (int i = 0; i < turnpoints; ++i) {
        std::string const what = "TP " + std::to_string(i + 1);
        TaskPoint tp;
        if (!point(tp, what.c_str())) return in;
        task.turnpoints_.push_back(tp);
    }
    if (point(task.finish_, "finish")) point(task.landing_, "landing");
    return in;
}

void LogFile::addFix(int hour, int minute, int second, double latitude, double longitude, int press_alt,
                     int gnss_alt, char validity, int fxa, int siu, int enl) {
    fixes_.emplace_back(hour, minute, second, latitude, longitude, press_alt, gnss_alt, validity, fxa, siu, enl);
}

bool LogFile::load(std::string const& path) {
    *this = LogFile();
    // Binary mode delivers CR and line feed as the file has them. The log has been emptied by now,
    // so a file that does not open leaves an empty log, not the old one.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "IGCLib: Couldn't open input file '%s'\n", path.c_str());
        return false;
    }
    return load(in);
}

bool LogFile::load(std::istream& in) {
    // Nothing of a file loaded before stays: pilot, task, extension columns.
    *this = LogFile();
    std::string line;
    if (in.peek() != 'A') {
        std::fputs("IGCLib: Missing A record\n", stderr);
        return false;
    }
    {
        char letter = 0;
        std::string manufacturer, logger;
        LineRead const r = readLine(in, line);
        // Takes the letter, up to three characters of manufacturer and the rest as logger id:
        // "AABC123" gives "ABC" and "123". All three must be there or the load fails.
        if (r != LineRead::ok || Scanner(line).chr(letter).word(3, manufacturer).rest(logger).count() < 3) {
            std::fputs("IGCLib: parse error in A record\n", stderr);
            return false;
        }
        manufacturer_ = manufacturer;
        logger_id_ = logger;
    }
    // Headers are read only in this unbroken run. An H line after another kind of record falls to
    // the default case below and is reported as unknown.
    while (in.peek() == 'H') {
        LineRead const r = readLine(in, line);
        if (r == LineRead::end) break;
        if (r == LineRead::too_long || !readHeader(line)) {
            std::fputs("IGCLib: parse error in H record\n", stderr);
            return false;
        }
    }
    bool task_read = false;
    for (int c; (c = in.peek()) != std::char_traits<char>::eof();) {
        // The Task operator reads its own lines, so it must be called before readLine takes the
        // first of them. Later C records find task_read set and just give a warning.
        if (c == 'C' && !task_read) {
            in >> task_;
            // A damaged task ends the load, whereas a damaged B or K record is only left out.
            if (!in) return false;
            has_task_ = true;
            task_read = true;
            continue;
        }
        LineRead const r = readLine(in, line);
        if (r == LineRead::end) break;
        if (r == LineRead::too_long) {
            std::fputs("IGCLib: skipped a line longer than 255 characters\n", stderr);
            continue;
        }
        switch (c) {
        case 'B': {
            Fix fix;
            if (parseFix(line, fix, fxa_start_, siu_start_, enl_start_)) fixes_.push_back(fix);
            break;
        }
        case 'I':
            readExtensions(line);
            break;
        case 'J':
            // A later J record replaces the list, and kValue looks codes up in the final one, also
            // for K records that came before it.
            k_extensions_ = declaredExtensions(line);
            break;
        case 'K':
            readKRecord(line);
            break;
        case 'C': {
            std::string_view const text = content(line);
            std::fprintf(stderr, "Warning: extra C record: %.*s\n", static_cast<int>(text.size()), text.data());
            break;
        }
        case 'D':  // differential GPS
        case 'E':  // events
        case 'F':  // satellite constellation
        case 'G':  // security
        case 'L':  // comments
            break;
        default:
            std::fprintf(stderr, "unknown record: %c\n", static_cast<char>(c));
            break;
        }
    }
    // A log without a single fix also counts as loaded.
    return true;
}

// Splits "HFPLTPILOT:Jo" into H, F, "PLT" and "PILOT:Jo". A line with nothing after the code is an
// error, which ends the load, but a code not listed here is passed over and returns true.
bool LogFile::readHeader(std::string const& line) {
    char letter = 0, source = 0;
    std::string code, value;
    if (Scanner(line).chr(letter).chr(source).word(3, code).rest(value).count() < 4) return false;
    auto text = [&](std::string& member) {
        std::string_view const v = afterColon(value);
        if (!v.empty()) member.assign(v);
    };
    if (code == "DTE") {
        // "HFDTE060524" or the newer "HFDTEDATE:060524,01".
        std::string_view date = value;
        if (!date.empty() && !isDigit(date.front()) && date.find(':') != std::string_view::npos) date = afterColon(date);
        int d = 0, m = 0, y = 0;
        // "060524" gives 6, 5 and 24, and whatever follows is ignored. An unreadable date leaves
        // date_ alone and is no error.
        if (Scanner(date).num(2, d).num(2, m).num(2, y).count() == 3)
            date_ = Date(clampInt(d, 0, 99), clampInt(m, 0, 99), clampInt(y, 0, 99));
    } else if (code == "FXA") {
        int v = 0;
        if (Scanner(value).num(3, v).count() == 1) fix_accuracy_ = v;
    } else if (code == "PLT") {
        text(pilot_);
    } else if (code == "GTY") {
        text(glider_type_);
    } else if (code == "GID") {
        text(glider_id_);
    } else if (code == "RFW") {
        text(firmware_version_);
    } else if (code == "RHW") {
        text(hardware_version_);
    } else if (code == "FTY") {
        text(fr_type_);
    } else if (code == "CID") {
        text(competition_id_);
    } else if (code == "CCL") {
        text(competition_class_);
    } else if (code == "PRS") {
        text(pressure_sensor_);
    } else if (code == "GPS") {
        std::string_view const v = afterColon(value);
        if (!v.empty()) {
            gps_.assign(v);
        } else {
            // Without text after a colon the whole value may be the name, as in "HFGPSABC". One
            // that ends in the colon is an empty header and sets nothing.
            std::string_view const whole = content(value);
            if (!whole.empty() && whole.back() != ':') gps_.assign(whole);
        }
    }
    return true;
}

void LogFile::readExtensions(std::string const& line) {
    fxa_start_ = siu_start_ = enl_start_ = -1;
    for (Extension const& e : declaredExtensions(line)) {
        if (e.code_ == "FXA") {
            // Only the start column is kept; parseFix reads fixed widths of 3, 2 and 3 whatever
            // end was declared.
            fxa_start_ = e.start_;
        } else if (e.code_ == "SIU") {
            siu_start_ = e.start_;
        } else if (e.code_ == "ENL") {
            enl_start_ = e.start_;
        } else {
            std::fprintf(stderr, "Extension: %s, start = %d\n", e.code_.c_str(), e.start_);
        }
    }
}

void LogFile::readKRecord(std::string const& line) {
    char letter = 0;
    int h = 0, m = 0, sec = 0;
    if (Scanner(line).chr(letter).num(2, h).num(2, m).num(2, sec).count() != 4) {
        std::fputs("IGCLib: parse error in K record\n", stderr);
        return;
    }
    KRecord k;
    k.time_ = Time(clampInt(h, 0, 99), clampInt(m, 0, 99), clampInt(sec, 0, 99));
    // The whole line is stored, letter and time included, because the columns of the J record
    // count from its first character.
    k.line_.assign(content(line));
    k_records_.push_back(std::move(k));
}

std::string LogFile::kValue(int i, std::string const& code) const {
    if (i < 0 || i >= static_cast<int>(k_records_.size())) return {};
    std::string const& line = k_records_[static_cast<std::size_t>(i)].line_;
    for (Extension const& e : k_extensions_) {
        if (e.code_ != code) continue;
        // Turns away columns that were no number (-1), ends before the start and fields that run
        // past this line. With start 8 and end 10, "K120000123" gives the three characters from
        // index 7, "123".
        if (e.start_ < 1 || e.end_ < e.start_ || static_cast<std::size_t>(e.end_) > line.size()) return {};
        return line.substr(static_cast<std::size_t>(e.start_ - 1), static_cast<std::size_t>(e.end_ - e.start_ + 1));
    }
    return {};
}

// An existing file is emptied on opening, so its old content is gone even when the writing fails
// later.
bool LogFile::save(std::string const& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "IGCLib: Couldn't open output file '%s'\n", path.c_str());
        return false;
    }
    bool ok = save(out);
    // Closing writes out what is still buffered and can itself fail, so the stream is checked
    // again after it.
    out.close();
    if (!ok || !out) {
        std::fprintf(stderr, "IGCLib: Couldn't write output file '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool LogFile::save(std::ostream& out) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", clampInt(fix_accuracy_, 0, 999));
    out << 'A' << Text{manufacturer_} << Text{logger_id_} << "\r\n";
    out << "HFDTE" << date_ << "\r\n";
    out << "HFFXA" << buf << "\r\n";
    out << "HFPLTPILOT:" << Text{pilot_} << "\r\n";
    out << "HFGTYGLIDERTYPE:" << Text{glider_type_} << "\r\n";
    out << "HFGIDGLIDERID:" << Text{glider_id_} << "\r\n";
    out << "HFDTM100GPSDATUM:WGS84\r\n";
    out << "HFRFWFIRMWAREVERSION:" << Text{firmware_version_} << "\r\n";
    out << "HFRHWHARDWAREVERSION:" << Text{hardware_version_} << "\r\n";
    out << "HFFTYFRTYPE:" << Text{fr_type_} << "\r\n";
    out << "HFGPS:" << Text{gps_} << "\r\n";
    out << "HFPRSPRESSALTSENSOR:" << Text{pressure_sensor_} << "\r\n";
    // These two headers are left out when empty, while the ones above are written even without a
    // value; readHeader accepts such a line and sets nothing.
    if (!competition_id_.empty()) out << "HFCIDCOMPETITIONID:" << Text{competition_id_} << "\r\n";
    if (!competition_class_.empty()) out << "HFCCLCOMPETITIONCLASS:" << Text{competition_class_} << "\r\n";
    // Must come before the fixes, since load applies the columns only to B records that follow.
    out << "I033638FXA3940SIU4143ENL\r\n";
    if (has_task_) out << task_;
    // Room for the 43 characters of formatFix and the two of the line end.
    char line[64];
    for (Fix const& f : fixes_) {
        std::size_t n = formatFix(line, f);
        line[n++] = '\r';
        line[n++] = '\n';
        out.write(line, static_cast<std::streamsize>(n));
    }
    // Brings errors of buffered output to light before the state is returned.
    out.flush();
    return static_cast<bool>(out);
}

bool LogFile::hasPressAltitude() {
    // A negative value means not worked out yet. The answer is kept after the first call, so the
    // fixes should be complete by then.
    if (has_press_alt_ < 0)
        has_press_alt_ =
            std::any_of(fixes_.begin(), fixes_.end(), [](Fix const& f) { return f.press_alt_ != 0; }) ? 1 : 0;
    return has_press_alt_ == 1;
}

// One source serves the whole log: a single non-zero pressure altitude makes every fix use
// pressure, so altitudes of different fixes can be compared.
int LogFile::getAltitude(int i) {
    Fix const& f = getFix(i);
    return hasPressAltitude() ? f.getPressAltitude() : f.getGNSSAltitude();
}

int LogFile::findStartAltitude(int count, int tolerance) { return findSteadyAltitude(count, tolerance, false); }

int LogFile::findEndAltitude(int count, int tolerance) { return findSteadyAltitude(count, tolerance, true); }

// Counts steps in a row that change by less than tolerance, from either end. With count 3 and
// tolerance 5, the altitudes 450, 451, 450, 452 give runs of 0, 1, 2, 3 and the result 452. The
// first fix is compared with 0. Slow drift passes, because each fix is measured against its
// neighbour and not the start of the run. Returns -9999 when no run is long enough.
int LogFile::findSteadyAltitude(int count, int tolerance, bool from_end) {
    int const n = getNumFixes();
    int run = 0, prev = 0;
    for (int k = 0; k < n; ++k) {
        int const alt = getAltitude(from_end ? n - 1 - k : k);
        run = std::abs(alt - prev) < tolerance ? run + 1 : 0;
        prev = alt;
        if (run >= count) return alt;
    }
    return -9999;
}

// Returns the first fix more than drop below the highest so far, not the highest itself: with drop
// 20, the altitudes 500, 800, 790, 775 give index 3, as 775 < 780. The result 0 means no such fix,
// also for an empty log.
int LogFile::findTowRelease(int drop) {
    int highest = -9999;
    for (int i = 0; i < getNumFixes(); ++i) {
        int const alt = getAltitude(i);
        highest = std::max(highest, alt);
        if (alt < highest - drop) return i;
    }
    return 0;
}

}  // namespace IGC
