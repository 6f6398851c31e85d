#pragma once
// Flight-recorder files in the IGC format: the A record, H headers, the I
// record of the B extensions, a C-record task, the B fixes, and the J record
// with the K records it declares. Only what the suite needs: no G record;
// D, E, F and L records skipped; FXA/SIU/ENL are the B extensions read.
// Diagnostics go to standard error; nothing here throws.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace IGC {

struct Date {
    Date() = default;
    Date(int day, int month, int year);

    std::uint8_t day_ = 0;
    std::uint8_t month_ = 0;
    std::int16_t year_ = 0;  // as supplied: two digits when read from a file
};

struct Time {
    Time() = default;
    Time(int hour, int minute, int second);

    std::uint8_t hour_ = 0;
    std::uint8_t minute_ = 0;
    std::uint8_t second_ = 0;
};

// Degrees and decimal minutes per axis; both parts carry the coordinate's
// sign (-0.5 degrees is 0 degrees and -30 minutes).
struct LatLon {
    void setLatitude(double degrees);
    void setLongitude(double degrees);
    double getLatitude() const { return lat_deg_ + lat_min_ / 60.0; }
    double getLongitude() const { return lon_deg_ + lon_min_ / 60.0; }

    std::int16_t lat_deg_ = 0;
    std::int16_t lon_deg_ = 0;
    float lat_min_ = 0.0f;
    float lon_min_ = 0.0f;
};

struct TaskPoint {
    TaskPoint() = default;
    TaskPoint(double latitude, double longitude, std::string name);

    LatLon pos_;
    std::string name_;
};

struct Fix {
    Fix() = default;
    Fix(int hour, int minute, int second, double latitude, double longitude, int press_alt, int gnss_alt,
        char validity = 'A', int fxa = 1, int siu = 4, int enl = 0);

    void setTime(int hour, int minute, int second) { time_ = Time(hour, minute, second); }
    int getPressAltitude() const { return press_alt_; }
    int getGNSSAltitude() const { return gnss_alt_; }

    // Consumes one line and parses it as a B record with the extensions at
    // the given 1-based columns (<= 0: absent). False, with a message, when
    // the line is not a B record.
    bool read(std::istream& in, int fxa_start, int siu_start, int enl_start);

    Time time_;
    LatLon pos_;
    char validity_ = 'A';
    std::int16_t press_alt_ = 0;
    std::int16_t gnss_alt_ = 0;
    std::int16_t fxa_ = 1;
    std::uint8_t siu_ = 4;
    std::int16_t enl_ = 0;
};

// One extension declared by an I or J record: its 1-based columns and code.
struct Extension {
    int start_ = 0;
    int end_ = 0;
    std::string code_;
};

// One K record: its time and the whole line, read through the J record's
// columns.
struct KRecord {
    Time time_;
    std::string line_;
};

struct Task {
    // Replaces turnpoint index, which must exist.
    void setTP(int index, TaskPoint const& point) { turnpoints_.at(static_cast<std::size_t>(index)) = point; }

    Date decl_date_;
    Time decl_time_;
    Date flight_date_;
    int task_number_ = 1;
    int num_turnpoints_ = 0;  // as written in the first C line
    std::string description_;
    TaskPoint takeoff_;
    TaskPoint start_;
    TaskPoint finish_;
    TaskPoint landing_;
    std::vector<TaskPoint> turnpoints_;
};

class LogFile {
public:
    // Starts from a fresh record (every member as constructed) and reads
    // the file. False, with a message, when the file cannot be opened or is
    // damaged; what was read so far stays.
    bool load(std::string const& path);
    bool load(std::istream& in);
    // Writes the whole file; false when it cannot be created or written.
    bool save(std::string const& path) const;
    bool save(std::ostream& out) const;

    int getNumFixes() const { return static_cast<int>(fixes_.size()); }
    Fix const& getFix(int i) const { return fixes_[static_cast<std::size_t>(i)]; }
    void addFix(int hour, int minute, int second, double latitude, double longitude, int press_alt, int gnss_alt,
                char validity = 'A', int fxa = 1, int siu = 4, int enl = 0);

    // Some fix has a pressure altitude other than 0 (kept after the first call).
    bool hasPressAltitude();
    // Pressure altitude when the file has any, else GNSS altitude (m).
    int getAltitude(int i);
    // Altitude where count successive fixes first change by less than
    // tolerance, from the start or from the end; -9999 when none does.
    int findStartAltitude(int count, int tolerance);
    int findEndAltitude(int count, int tolerance);
    // Index of the first fix more than drop metres below the highest so far; 0 when none.
    int findTowRelease(int drop);

    // The text of K record i in the columns the J record gave the code;
    // empty when the code is not declared or the line ends before it.
    std::string kValue(int i, std::string const& code) const;

    std::string manufacturer_ = "XXX";
    std::string logger_id_ = "000";
    Date date_;
    int fix_accuracy_ = 500;
    std::string pilot_ = "Unknown";
    std::string glider_type_ = "Unknown";
    std::string glider_id_ = "Unknown";
    std::string fr_type_ = "Unknown";
    std::string gps_ = "Unknown";
    std::string pressure_sensor_ = "Unknown";  // HFPRS: maker, model, highest altitude
    std::string hardware_version_ = "1.0";
    std::string firmware_version_ = "1.0";
    std::string competition_id_;
    std::string competition_class_;
    Task task_;
    bool has_task_ = false;
    int fxa_start_ = -1;
    int siu_start_ = -1;
    int enl_start_ = -1;
    int has_press_alt_ = -1;
    std::vector<Fix> fixes_;
    std::vector<Extension> k_extensions_;  // the J record's
    std::vector<KRecord> k_records_;

private:
    int findSteadyAltitude(int count, int tolerance, bool from_end);
    bool readHeader(std::string const& line);
    void readExtensions(std::string const& line);
    void readKRecord(std::string const& line);
};

std::ostream& operator<<(std::ostream& out, LatLon const& pos);
std::ostream& operator<<(std::ostream& out, Date const& date);
std::ostream& operator<<(std::ostream& out, Time const& time);
std::ostream& operator<<(std::ostream& out, TaskPoint const& point);
std::ostream& operator<<(std::ostream& out, Fix const& fix);
std::ostream& operator<<(std::ostream& out, Task const& task);
// One C line each; the task reader reads the first C line and the points
// that follow. A damaged line puts the stream into the failed state.
std::istream& operator>>(std::istream& in, TaskPoint& point);
std::istream& operator>>(std::istream& in, Task& task);

}  // namespace IGC
