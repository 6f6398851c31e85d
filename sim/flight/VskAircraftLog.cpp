// The aircraft's side of its flight log: the record it writes, the file
// names, and the resume of an interrupted flight from the log.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "Amx.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "VskFlightContext.h"
#include "VskFlightLogNames.h"
#include "VskSimClock.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskFlightLogHook.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskTowHook.h"
#include "mass/VskAircraftMass.h"

namespace {

// v limited to [lo, hi] times scale, truncated; 0 for a value that is no number.
int scaled(double v, double lo, double hi, double scale) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, lo, hi) * scale);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

struct HeldName {
    std::string wanted, name;
};

// Peers may be built on the loader thread, hence the lock. Kept alive past
// static destruction: an aircraft may die late.
std::mutex& names_mutex = *new std::mutex;
std::map<VskAircraft const*, HeldName>& held_names = *new std::map<VskAircraft const*, HeldName>;
std::set<std::string>& taken_names = *new std::set<std::string>;

// Told once a flight: a pilot who flies on must know that nothing of it
// reaches the IGC file. The log says why.
void showLogFailure(VskFlightContext const& context, VskAircraft& aircraft) {
    if (aircraft.log_failure_shown_ || !context.isUserAircraft(aircraft)) return;
    aircraft.log_failure_shown_ = true;
    Kbx::log.logPuts(Kbx::LOG_ERROR, "Flight log can't be written: this flight is not recorded");
    // Above the short notices, which clear only their own level.
    context.addHudMessage("Flight log can't be written: this flight is not recorded!",
                          VskColor4f(1.0f, 0.0f, 0.0f, 1.0f), 10.0, 1);
}

}  // namespace

std::string VskFlightLogNames::hold(VskAircraft const* aircraft, std::string const& wanted, bool& taken) {
    std::lock_guard<std::mutex> lock(names_mutex);
    HeldName& held = held_names[aircraft];
    taken = held.name.empty() || held.wanted != wanted;
    if (taken) {
        taken_names.erase(held.name);
        std::string name = wanted;
        for (int n = 2; taken_names.count(name) != 0; ++n) name = wanted + "_" + std::to_string(n);
        taken_names.insert(name);
        held = {wanted, name};
    }
    return held.name;
}

void VskFlightLogNames::release(VskAircraft const* aircraft) {
    std::lock_guard<std::mutex> lock(names_mutex);
    auto const it = held_names.find(aircraft);
    if (it == held_names.end()) return;
    taken_names.erase(it->second.name);
    held_names.erase(it);
}

std::string VskAircraft::flightLogPath(VskFlightContext const& context, char const* extension) const {
    std::string const dir = Vsk::data_dir + "/log/";
    if (context.isUserAircraft(*this))
        return dir + (std::string(extension) == "igc" ? "lastflight.igc" : "flight.log");
    // The competition number comes from the situation or a peer: only
    // characters that keep the name one plain path component.
    std::string comp;
    bool dropped = false;  // beyond white space
    for (char c : comp_id_) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            comp += c;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            dropped = true;
    }
    // Two computer pilots with one number (or none) must not write over
    // each other's log: the first keeps the plain name.
    bool taken = false;
    std::string const name = VskFlightLogNames::hold(this, dir + "flight_" + comp, taken);
    if (dropped && taken)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "VskAircraft: competition number '%s' is '%s' in the log's name",
                           comp_id_.c_str(), comp.c_str());
    return name + "." + extension;
}

bool VskAircraft::openFlightLog(VskFlightContext const& context, bool resume) {
    if (!flight_log_) return false;
    if (flight_log_->isOpen()) flight_log_->close();
    std::string const path = flightLogPath(context, "log");
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft: %s: Open flight log", registration_.c_str());
    log_failure_shown_ = false;
    if (!flight_log_->open(path, resume)) {
        showLogFailure(context, *this);
        return false;
    }
    if (resume && flight_log_->numRecords() > 0) {
        fixes_.clear();
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraft: %s: Resume flight", registration_.c_str());
        flight_log_->rewind();
        int const n = flight_log_->numRecords();
        fixes_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            VskFlightLogRecord r;
            if (!flight_log_->readRecord(r)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraft: %s: Couldn't read flight log entry",
                                   registration_.c_str());
                return false;
            }
            VskFix f;
            f.time = r.time_;
            f.latitude = r.latitude_;
            f.longitude = r.longitude_;
            f.altitude = r.altitude_;
            fixes_.push_back(f);
        }
    }
    return true;
}

void VskAircraft::closeFlightLog(VskFlightContext const& context) {
    if (!flight_log_ || !flight_log_->isOpen()) return;
    std::string const path = flightLogPath(context, "igc");
    if (context.isUserAircraft(*this)) {
        log_interval_ = 0.5;
        log_timer_ = 1.0;
    } else {
        // Spreads the records of many aircraft over the steps.
        log_interval_ = 2.0;
        log_timer_ = static_cast<double>(std::rand() % 32768) / 32767.0 * 2.0;
    }
    flight_log_->writeIGCLog(path, *this);
    flight_log_->close();
}

void VskAircraft::fillFlightLogRecord(VskFlightContext const& context, VskFlightLogRecord& r) const {
    r = VskFlightLogRecord();
    r.time_ = static_cast<float>(Vsk::sim_time / 1000.0);
    r.latitude_ = lat_;
    r.longitude_ = lon_;
    r.altitude_ = alt_;
    r.roll_ = static_cast<float>(roll_ * Amx::rad_to_deg);
    r.pitch_ = static_cast<float>(pitch_ * Amx::rad_to_deg);
    r.heading_ = static_cast<float>(heading_ * Amx::rad_to_deg);
    std::uint16_t flags = 0;
    if (controls_) {
        VskAircraftControls const& c = *controls_;
        r.elevator_ = static_cast<std::int8_t>(scaled(c.elevator_ + c.elevator_trim_, -1.0, 1.0, 127.0));
        r.ailerons_ = static_cast<std::int8_t>(scaled(c.ailerons_, -1.0, 1.0, 127.0));
        r.rudder_ = static_cast<std::int8_t>(scaled(c.rudder_, -1.0, 1.0, 127.0));
        r.flaps_ = static_cast<std::uint8_t>(scaled(c.flaps_, 0.0, 1.0, 255.0));
        r.throttle_ = static_cast<std::uint8_t>(scaled(c.throttle_, 0.0, 1.0, 255.0));
        r.airbrakes_ = static_cast<std::uint8_t>(scaled(c.airbrakes_, 0.0, 1.0, 255.0));
        if (c.gear_down_) flags |= VskFlightLogRecord::gear_down;
        if (c.engine_extended_) flags |= VskFlightLogRecord::engine_extended;
        if (c.open_water_valves_ != 0) flags |= VskFlightLogRecord::water_dumping;
        if (c.spare_switch_) flags |= VskFlightLogRecord::spare_switch;
    }
    // No tanks: no water, rather than 0/0.
    if (mass_model_ && mass_model_->water_capacity_ > 0.0)
        r.water_ = static_cast<std::uint8_t>(
            scaled(mass_model_->water_mass_ / mass_model_->water_capacity_, 0.0, 1.0, 255.0));
    if (engine_ && engine_->power_ > 0.0) flags |= VskFlightLogRecord::engine_on;
    if (tow_hook_ && tow_hook_->attached_) flags |= VskFlightLogRecord::aerotow;
    if (winch_hook_ && winch_hook_->attached_) flags |= VskFlightLogRecord::winch;
    if (context.thermalsShown()) flags |= VskFlightLogRecord::thermals_shown;
    r.flags_ = flags;
}

bool VskAircraft::writeFlightLog(VskFlightContext const& context) {
    if (!flight_log_ || !flight_log_->isOpen()) return false;
    VskFlightLogRecord r;
    fillFlightLogRecord(context, r);
    if (flight_log_->writeRecord(r)) return true;
    showLogFailure(context, *this);
    return false;
}

bool VskAircraft::getFlightLogRecord(int i, VskFlightLogRecord& r) {
    if (!flight_log_ || i < 0 || i >= flight_log_->numRecords()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraft::getFlightRecord() failed: records out of bounds!");
        return false;
    }
    return flight_log_->readRecord(i, r);
}

bool VskAircraft::getFirstFlightLogRecord(VskFlightLogRecord& r) {
    if (!flight_log_ || flight_log_->numRecords() <= 0) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraft::getFirstFlightRecord() failed: no records!");
        return false;
    }
    return flight_log_->readRecord(0, r);
}

bool VskAircraft::getLastFlightLogRecord(VskFlightLogRecord& r) {
    if (!flight_log_ || flight_log_->numRecords() <= 0) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "VskAircraft::getLastFlightRecord() failed: no records!");
        return false;
    }
    return flight_log_->readRecord(flight_log_->numRecords() - 1, r);
}

bool VskAircraft::resumeFlight() {
    int const n = flight_log_ ? flight_log_->numRecords() : 0;
    VskFlightLogRecord a, b;
    if (n < 2) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Resume flight failed: too few log records");
        return false;
    }
    if (!flight_log_->readRecord(n - 2, a) || !flight_log_->readRecord(n - 1, b)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Resume flight failed: couldn't read the last log records");
        return false;
    }
    // A damaged log may hold any bits behind a good check value: nothing
    // that is no place on the earth reaches the state.
    auto placeable = [](VskFlightLogRecord const& r) {
        return std::isfinite(r.latitude_) && std::isfinite(r.longitude_) && std::isfinite(r.altitude_) &&
               std::fabs(r.latitude_) <= 90.0 && std::fabs(r.longitude_) <= 180.0 && std::isfinite(r.roll_) &&
               std::isfinite(r.pitch_) && std::isfinite(r.heading_) && std::isfinite(r.time_);
    };
    if (!placeable(a) || !placeable(b)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Resume flight failed: the last log records hold no position");
        return false;
    }
    float const dt = b.time_ - a.time_;
    // The great-circle arc in the haversine form: the cosine form loses
    // the few metres of one interval to rounding near cos = 1.
    double const lat_a = a.latitude_ * Amx::deg_to_rad, lat_b = b.latitude_ * Amx::deg_to_rad;
    double const s_lat = std::sin((lat_b - lat_a) / 2.0);
    double const s_lon = std::sin((b.longitude_ - a.longitude_) * Amx::deg_to_rad / 2.0);
    double const h = std::clamp(s_lat * s_lat + std::cos(lat_a) * std::cos(lat_b) * s_lon * s_lon, 0.0, 1.0);
    double const d = 2.0 * std::asin(std::sqrt(h)) * Amx::rad_to_deg * 111195.0;
    // Two records at one time (a damaged log) or no number: at rest.
    double v = dt > 0.0f ? d / dt : 0.0;
    if (!std::isfinite(v)) v = 0.0;

    setPosition(b.latitude_, b.longitude_, b.altitude_);
    setRotations(b.heading_ * Amx::deg_to_rad, b.pitch_ * Amx::deg_to_rad, b.roll_ * Amx::deg_to_rad);
    setVelocity(v);

    bool const down = (b.flags_ & VskFlightLogRecord::gear_down) != 0;
    gear_.setRetracted(!down);
    if (controls_) controls_->gear_down_ = down;
    if (sound_) sound_->setGearDown(down);

    if (mass_model_) mass_model_->setWaterFraction(b.water_ / 255.0);

    if (controls_) {
        VskAircraftControls& c = *controls_;
        c.setFlaps(b.flaps_ / 255.0);
        c.throttle_ = clamp01(b.throttle_ / 255.0);
        c.airbrakes_ = clamp01(b.airbrakes_ / 255.0);
        if (c.wheelbrakes_on_airbrakes_)
            c.wheel_brake_ = c.airbrakes_ < 0.8 ? 0.0 : std::min((c.airbrakes_ - 0.8) * 5.0, 1.0);
    }
    return true;
}
