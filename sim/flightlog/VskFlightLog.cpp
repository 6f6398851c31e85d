#include "VskFlightLog.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "IGC.h"
#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "KbxTime.h"
#include "VskAircraft.h"
#include "task/VskTask.h"

namespace {

using Record = VskFlightLogRecord;

template <typename T>
void put(unsigned char*& p, T value) {
    static_assert(sizeof(T) <= 8);
    std::uint64_t bits = 0;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&bits, &value, 8);
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t b;
        std::memcpy(&b, &value, 4);
        bits = b;
    } else if constexpr (sizeof(T) == 2) {
        std::uint16_t b;
        std::memcpy(&b, &value, 2);
        bits = b;
    } else {
        std::uint8_t b;
        std::memcpy(&b, &value, 1);
        bits = b;
    }
    for (std::size_t i = 0; i < sizeof(T); ++i) *p++ = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename T>
void get(unsigned char const*& p, T& value) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::uint64_t>(*p++) << (8 * i);
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, 8);
    } else if constexpr (sizeof(T) == 4) {
        auto const b = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &b, 4);
    } else if constexpr (sizeof(T) == 2) {
        auto const b = static_cast<std::uint16_t>(bits);
        std::memcpy(&value, &b, 2);
    } else {
        auto const b = static_cast<std::uint8_t>(bits);
        std::memcpy(&value, &b, 1);
    }
}

// Records that an exported fix can show: a finite position on the earth.
bool exportable(Record const& r) {
    return std::isfinite(r.latitude_) && std::isfinite(r.longitude_) && std::isfinite(r.altitude_) &&
           std::fabs(r.latitude_) <= 90.0 && std::fabs(r.longitude_) <= 180.0;
}

// A record as the export uses it: its time on the clock that goes on past
// midnight.
struct Sample {
    double t = 0.0;
    double lat = 0.0, lon = 0.0, alt = 0.0;
    std::uint16_t flags = 0;
};

// How far from a record the records around a second are looked for: the
// recording interval is far below a second, a longer search only meets a
// clock that was set back.
constexpr std::size_t search_span = 32;

Sample between(Sample const& a, Sample const& b, double t) {
    double const f = (t - a.t) / (b.t - a.t);
    double dlon = b.lon - a.lon;
    // The short way across the date line.
    if (dlon > 180.0) dlon -= 360.0;
    if (dlon < -180.0) dlon += 360.0;
    Sample s = a;
    s.t = t;
    s.lat = a.lat + f * (b.lat - a.lat);
    s.lon = a.lon + f * dlon;
    if (s.lon > 180.0) s.lon -= 360.0;
    if (s.lon < -180.0) s.lon += 360.0;
    s.alt = a.alt + f * (b.alt - a.alt);
    return s;
}

// The aircraft at time t from two records next to each other in the log
// that enclose it, the nearest to record i first looked for toward the
// start (downward) or the end of the log.
bool sampleAt(std::vector<Sample> const& v, std::size_t i, double t, bool downward, Sample& out) {
    std::size_t const n = v.size();
    for (std::size_t step = 0; step <= search_span; ++step) {
        if (downward ? step > i : i + step >= n) break;
        std::size_t const k = downward ? i - step : i + step;
        if (v[k].t == t) {
            out = v[k];
            return true;
        }
        if (k + 1 < n && v[k].t < t && t < v[k + 1].t) {
            out = between(v[k], v[k + 1], t);
            return true;
        }
    }
    return false;
}

// The whole second a fix of record i is stamped with, and the aircraft
// then: the record's own second, or, when the log begins after it, the
// next one. Only a log of one record keeps its record's position.
double stampOf(std::vector<Sample> const& v, std::size_t i, Sample& at) {
    double const t = v[i].t;
    double const down = std::floor(t);
    if (sampleAt(v, i, down, true, at)) return down;
    double const up = std::ceil(t);
    if (sampleAt(v, i, up, false, at)) return up;
    at = v[i];
    return down;
}

}  // namespace

VskFlightLog::~VskFlightLog() { close(); }

void VskFlightLog::encode(Record const& r, unsigned char (&bytes)[Record::size]) {
    unsigned char* p = bytes;
    put(p, r.time_);
    put(p, r.latitude_);
    put(p, r.longitude_);
    put(p, r.altitude_);
    put(p, r.roll_);
    put(p, r.pitch_);
    put(p, r.heading_);
    put(p, r.elevator_);
    put(p, r.ailerons_);
    put(p, r.rudder_);
    put(p, r.flaps_);
    put(p, r.throttle_);
    put(p, r.airbrakes_);
    put(p, r.water_);
    put(p, r.spare_);
    put(p, r.flags_);
    put(p, r.check_);
}

void VskFlightLog::decode(unsigned char const (&bytes)[Record::size], Record& r) {
    unsigned char const* p = bytes;
    get(p, r.time_);
    get(p, r.latitude_);
    get(p, r.longitude_);
    get(p, r.altitude_);
    get(p, r.roll_);
    get(p, r.pitch_);
    get(p, r.heading_);
    get(p, r.elevator_);
    get(p, r.ailerons_);
    get(p, r.rudder_);
    get(p, r.flaps_);
    get(p, r.throttle_);
    get(p, r.airbrakes_);
    get(p, r.water_);
    get(p, r.spare_);
    get(p, r.flags_);
    get(p, r.check_);
}

void VskFlightLog::setFlightDate(int day, int month, int year) {
    flight_day_ = day;
    flight_month_ = month;
    flight_year_ = year;
    date_set_ = true;
}

bool VskFlightLog::open(std::string const& path, bool append) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Open flight log %s(append = %s)", path.c_str(), append ? "true" : "false");
    close();
    if (!date_set_) {
        // The flight begins now: its date stays when the export comes after
        // midnight.
        std::time_t const now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        flight_day_ = utc.tm_mday;
        flight_month_ = utc.tm_mon + 1;
        flight_year_ = utc.tm_year + 1900;
    }
    // "e": close-on-exec, the log is ours alone.
    file_ = std::fopen(path.c_str(), append ? "r+be" : "w+be");
    if (!file_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "error: couldn't open flight log %s", path.c_str());
        return false;
    }
    num_records_ = 0;
    write_failed_ = false;
    if (!append) return true;

    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "error: couldn't open flight log %s", path.c_str());
        close();
        return false;
    }
    long long const whole = st.st_size / Record::size;
    // A record torn by a crash while writing: records appended after it
    // would lie off the 52-byte grid, so the tail goes.
    if (st.st_size % Record::size != 0) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "flight log %s: cut a torn record of %lld bytes", path.c_str(),
                           static_cast<long long>(st.st_size % Record::size));
        if (ftruncate(fileno(file_), static_cast<off_t>(whole * Record::size)) != 0) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "error: couldn't cut flight log %s", path.c_str());
            close();
            return false;
        }
    }
    num_records_ = whole > 0x7fffffff ? 0x7fffffff : static_cast<int>(whole);
    seekEnd();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "append log file: %d records", num_records_);
    return true;
}

void VskFlightLog::close() {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskFlightLog::close()");
    if (file_ && std::fclose(file_) != 0) Kbx::log.logPuts(Kbx::LOG_ERROR, "error: couldn't close the flight log");
    file_ = nullptr;
}

bool VskFlightLog::writeRecord(Record const& record) {
    if (!file_) return false;
    unsigned char bytes[Record::size];
    encode(record, bytes);
    if (std::fwrite(bytes, 1, sizeof bytes, file_) != sizeof bytes || std::fflush(file_) != 0) {
        int const err = errno;
        // A full disk fails every record: the first says so.
        if (!write_failed_)
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "error: couldn't write flight log record %d (%s)", num_records_,
                               std::strerror(err));
        cutToRecords();
        write_failed_ = true;
        return false;
    }
    if (write_failed_) {
        Kbx::log.logPrintf(Kbx::LOG_INFO, "flight log written again from record %d", num_records_);
        write_failed_ = false;
    }
    ++num_records_;
    return true;
}

bool VskFlightLog::readRecord(Record& record) {
    if (!file_) return false;
    unsigned char bytes[Record::size];
    if (std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
        std::fputs("error: flight log record cut short\n", stderr);
        return false;
    }
    Record r;
    decode(bytes, r);
    if (r.check_ != Record::check_value) {
        std::fprintf(stderr, "error: flight log record has illegal checksum: %u\n", static_cast<unsigned>(r.check_));
        return false;
    }
    record = r;
    return true;
}

bool VskFlightLog::readRecord(int index, Record& record) {
    if (!file_) return false;
    if (index < 0 || std::fseek(file_, static_cast<long>(index) * Record::size, SEEK_SET) != 0) {
        std::fprintf(stderr, "error: couldn't find flight log record %d\n", index);
        seekEnd();
        return false;
    }
    bool const ok = readRecord(record);
    seekEnd();
    return ok;
}

void VskFlightLog::rewind() {
    if (file_) std::fseek(file_, 0, SEEK_SET);
}

void VskFlightLog::seekEnd() {
    if (file_) std::fseek(file_, 0, SEEK_END);
}

void VskFlightLog::cutToRecords() {
    std::clearerr(file_);
    std::fflush(file_);
    if (ftruncate(fileno(file_), static_cast<off_t>(num_records_) * Record::size) != 0 && !write_failed_)
        Kbx::log.logPuts(Kbx::LOG_ERROR, "error: couldn't cut the flight log back to its records");
    std::clearerr(file_);
    seekEnd();
}

bool VskFlightLog::writeIGCLog(std::string const& path, VskAircraft const& aircraft) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Write IGC Log: , Name = %s, Glider: %s", aircraft.pilot_name_.c_str(),
                       aircraft.type_.c_str());
    if (!file_) return false;
    IGC::LogFile igc;
    IGC::Date const date(flight_day_, flight_month_, flight_year_ % 100);
    igc.date_ = date;
    igc.pilot_ = aircraft.pilot_name_;
    igc.glider_type_ = aircraft.type_;
    igc.glider_id_ = aircraft.registration_;
    igc.competition_id_ = aircraft.comp_id_;
    igc.fr_type_ = "Ventara";
    // The altitudes come from the flight model; int16 holds what is written.
    igc.pressure_sensor_ = "Ventara,simulated,32767";

    if (aircraft.task_ && !aircraft.task_->tps_.empty()) {
        std::vector<VskTaskPoint> const& tps = aircraft.task_->tps_;
        int const n = static_cast<int>(tps.size());
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Task: #tp = %d", n);
        auto point = [](VskTaskPoint const& p) { return IGC::TaskPoint(p.latitude, p.longitude, p.name); };
        igc.task_.start_ = point(tps.front());
        igc.task_.finish_ = point(tps.back());
        for (int i = 1; i < n - 1; ++i) igc.task_.turnpoints_.push_back(point(tps[static_cast<std::size_t>(i)]));
        // One point is start and finish at once: no turnpoints.
        igc.task_.num_turnpoints_ = n >= 2 ? n - 2 : 0;
        igc.task_.decl_date_ = date;
        igc.task_.flight_date_ = date;
        igc.has_task_ = true;
    }

    rewind();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "B Records: #rec = %d", num_records_);
    // Read whole first: a fix shows the aircraft at its whole second, which
    // lies between the records around it.
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(num_records_ > 0 ? num_records_ : 0));
    double prev = 0.0;  // the record before, unwrapped
    double day = 0.0;   // added once the clock has passed midnight
    bool have_prev = false;
    for (int i = 0; i < num_records_; ++i) {
        Record r;
        if (!readRecord(r)) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "error: couldn't read flight log record %d", i);
            seekEnd();
            return false;
        }
        double t = r.time_;
        if (!std::isfinite(t)) continue;
        // The clock counts seconds of the day: a drop of more than half a
        // day is midnight, after which the flight goes on.
        if (have_prev && t + day < prev - 43200.0) day += 86400.0;
        t += day;
        prev = t;
        have_prev = true;
        if (exportable(r)) samples.push_back({t, r.latitude_, r.longitude_, r.altitude_, r.flags_});
    }
    std::uint16_t const powered = VskFlightLogRecord::engine_on | VskFlightLogRecord::aerotow |
                                  VskFlightLogRecord::winch | VskFlightLogRecord::thermals_shown;
    double last = 0.0;  // the last exported record's time, unwrapped
    double first_stamp = -1.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Sample const& r = samples[i];
        // Times running backwards never qualify.
        if (!(r.t - last >= 4.0)) continue;
        Sample at;
        double const stamp = stampOf(samples, i, at);
        // A fix stamped after its record keeps the next one 4 s away.
        last = std::fmax(r.t, stamp);
        if (first_stamp < 0.0) first_stamp = stamp;
        long long const seconds = static_cast<long long>(std::fmin(stamp, 1e12));
        int const hour = static_cast<int>((seconds / 3600) % 24);
        int const minute = static_cast<int>((seconds / 60) % 60);
        int const second = static_cast<int>(seconds % 60);
        int const alt = static_cast<int>(std::fmax(-9999.0, std::fmin(at.alt, 32767.0)));
        igc.addFix(hour, minute, second, at.lat, at.lon, alt, alt, 'A', 1, 5, (r.flags & powered) ? 500 : 0);
    }
    // The file's one date is that of its first fix: a log that begins after
    // the flight's midnight is dated the day after.
    if (first_stamp >= 86400.0) {
        int d = flight_day_, m = flight_month_, y = flight_year_;
        KbxTime::dateAfter(d, m, y, static_cast<int>(first_stamp / 86400.0));
        igc.date_ = IGC::Date(d, m, y % 100);
        igc.task_.decl_date_ = igc.task_.flight_date_ = igc.date_;
    }
    // Declared as the flight began.
    if (igc.has_task_ && igc.getNumFixes() > 0) igc.task_.decl_time_ = igc.getFix(0).time_;

    std::ostringstream text;
    bool const ok = igc.save(text) && Kbx::writeFileAtomic(path, text.str());
    seekEnd();
    if (!ok) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskFlightLog: Write IGC file failed!");
        return false;
    }
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "IGC Done");
    return true;
}
