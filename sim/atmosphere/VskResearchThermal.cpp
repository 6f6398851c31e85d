#include "VskResearchThermal.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "KbxFileUtil.h"
#include "KbxLogger.h"

namespace {

// Reads one number; false at the end, on text or on a value that is not finite.
bool readNumber(std::istream& in, double& v) { return static_cast<bool>(in >> v) && std::isfinite(v); }

// The count ahead of the numbers; false when it is missing or negative.
bool readCount(std::istream& in, long long& n) { return static_cast<bool>(in >> n) && n >= 0; }

void failOpen(std::string const& who, std::string const& name) {
    std::cerr << "VskResearchThermal::" << who << ": Failed to open the file " << name << " for reading"
              << std::endl;
    Kbx::logError() << "VskResearchThermal::" << who << ": Failed to open the file " << name << " for reading"
                    << Kbx::endl;
}

void failRead(std::string const& who, std::string const& name, char const* what) {
    std::cerr << "VskResearchThermal::" << who << ": " << name << ": " << what << std::endl;
    Kbx::logError() << "VskResearchThermal::" << who << ": " << name << ": " << what << Kbx::endl;
}

// Room for the n items announced, as many as the rest of the stream could
// hold at two characters a number (a digit and a separator): a count that
// promises more than the file holds costs no memory.
std::size_t roomFor(std::istream& in, long long n, int numbers_each) {
    long long const left = Kbx::charsLeft(in);
    if (left < 0) return 0;
    return static_cast<std::size_t>(std::clamp<long long>(left / (2 * numbers_each), 0, n));
}

}  // namespace

VskResearchThermal::~VskResearchThermal() = default;

void VskResearchThermal::setDefaultThermalProfile() {
    profile_ = VskThermal::profile_;
    noise_profile_.append(0.0, 1.0);
    noise_profile_.append(1.0, 1.0);
}

bool VskResearchThermal::readPairs(std::string const& who, std::string const& name, AmxTab1& tab) {
    std::ifstream in(name);
    if (!in) {
        failOpen(who, name);
        return false;
    }
    long long n = 0;
    if (!readCount(in, n)) {
        failRead(who, name, "no valid point count");
        return false;
    }
    AmxTab1 t;
    std::size_t const room = roomFor(in, n, 2);
    t.x_.reserve(room);
    t.y_.reserve(room);
    for (long long i = 0; i < n; ++i) {
        double x = 0.0, y = 0.0;
        if (!readNumber(in, x) || !readNumber(in, y)) {
            failRead(who, name, "fewer points than announced, or a value that is not a number");
            return false;
        }
        t.append(x, y);
    }
    tab = std::move(t);
    return true;
}

bool VskResearchThermal::readThermalProfile(std::string const& name) {
    std::cerr << "VskResearchThermal::readThermalProfile: file to read = " << name << std::endl;
    AmxTab1 tab;
    if (!readPairs("readThermalProfile", name, tab)) return false;
    // The same profile over the whole life.
    profile_ = AmxTab2();
    profile_.append(0.0, tab);
    profile_.append(1.0, tab);
    return true;
}

bool VskResearchThermal::readNoiseProfile(std::string const& name) {
    std::cerr << "VskResearchThermal::readNoiseProfile: file to read = " << name << std::endl;
    Kbx::logDebug() << "VskResearchThermal::readNoiseProfile: file to read = " << name << Kbx::endl;
    if (!readPairs("readNoiseProfile", name, noise_profile_)) return false;
    Kbx::logDebug() << "VskResearchThermal::readNoiseProfile: table size = " << noise_profile_.size() << Kbx::endl;
    return true;
}

bool VskResearchThermal::readThermalData(std::string const& name) {
    std::cerr << "VskResearchThermal::readThermalData: file to read = " << name << std::endl;
    Kbx::logDebug() << "VskResearchThermal::readThermalData: file to read = " << name << Kbx::endl;
    std::ifstream in(name);
    if (!in) {
        failOpen("readThermalData", name);
        return false;
    }
    long long n = 0;
    if (!readCount(in, n)) {
        failRead("readThermalData", name, "no valid sample count");
        return false;
    }
    std::cerr << "VskResearchThermal::readThermalData: table size = " << n << std::endl;
    Kbx::logDebug() << "VskResearchThermal::readThermalData: table size = " << n << Kbx::endl;
    AmxTab1 data;
    std::size_t const room = roomFor(in, n, 1);
    data.x_.reserve(room);
    data.y_.reserve(room);
    double t = 0.0;
    for (long long i = 0; i < n; ++i) {
        double v = 0.0;
        if (!readNumber(in, v)) {
            failRead("readThermalData", name, "fewer samples than announced, or a value that is not a number");
            return false;
        }
        data.append(t, v);
        t += 0.001;
    }
    thermal_data_ = std::move(data);
    return true;
}

double VskResearchThermal::seriesValue(double t) const {
    int const n = thermal_data_.size();
    if (n < 1) return 0.0;
    double u = 0.0;
    if (n >= 1000) {
        // Whole seconds of the series; a partial last second is not played.
        double const period = static_cast<double>(n / 1000);
        double const ti = std::floor(t);
        u = std::fmod(ti, period);
        if (u < 0.0) u += period;
        u += t - ti;
    } else {
        // Shorter than a second: wrap on its own length.
        double const period = n * 0.001;
        u = std::fmod(t, period);
        if (u < 0.0) u += period;
    }
    return thermal_data_.eval(u);
}

double VskResearchThermal::eval(double lat, double lon, double alt) const {
    double q = 0.0, s = 0.0;
    if (!insideColumn(lat, lon, alt, q, s)) return 0.0;
    double const p = profile_.eval(lifeFraction(), q);
    double noise = 0.0;
    if (thermal_data_.size() >= 1) noise = seriesValue(static_cast<double>(clock_->now()) / 1000.0) * noise_profile_.eval(q);
    return strength_ * p * s + noise;
}
