/*
 * Works through a list of test speeds from a config file and turns each into one point of the
 * polar. initialize reads the speeds and output paths and engages the base's hold modes; from then
 * on timeStep runs measure ahead of the base's own step, so a changed speed target is flown in the
 * same step. measure judges steadiness, stores one sink per speed and calls savePolar after the
 * last. speeds_ and sinks_ run in parallel, and speed_index_ names the entry under test in both.
 */
#include "VskTestPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskPilotFiles.h"

namespace {
char const* const who = "VskTestPilot";
}

VskTestPilot::VskTestPilot() { markUnsteady(); }

VskTestPilot::~VskTestPilot() = default;

// Fills the ring with a value far above steady_error, so its maximum cannot pass the test until
// all 20 slots hold fresh samples. At 0.5 s per sample, each speed is held for roughly 10 s or
// more.
void VskTestPilot::markUnsteady() {
    std::fill(std::begin(speed_errors_), std::end(speed_errors_), unsteady);
    error_index_ = 0;
}

bool VskTestPilot::initialize(char const* file) {
    if (!VskAutoPilot::initialize(file)) return false;
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        std::fputs("VskTestPilot: couldn't open config file\n", stderr);
        return false;
    }
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> values;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getRealArray(line, "polar_x", values)) {
            speeds_.clear();
            // The file gives km/h, the pilot works in m/s: 90 becomes 25. A later polar_x line
            // replaces an earlier one.
            for (double v : values) speeds_.push_back(v / 3.6);
            sinks_.assign(speeds_.size(), 0.0);
        } else if (cfg.getStringVal(line, "polar_file", text)) {
            copyPathName(who, "polar_file", text, polar_file_, sizeof polar_file_);
        } else if (cfg.getStringVal(line, "ld_file", text)) {
            copyPathName(who, "ld_file", text, ld_file_, sizeof ld_file_);
        }
    }
    // Nothing to hold, or a speed no aircraft can fly level: no measurement.
    if (speeds_.empty()) {
        std::fputs("VskTestPilot: no test speeds (polar_x) in the config file\n", stderr);
        return false;
    }
    for (double v : speeds_) {
        if (!std::isfinite(v) || v <= 0.0) {
            std::fprintf(stderr, "VskTestPilot: test speed %g km/h is not a speed\n", v * 3.6);
            // An empty list also keeps timeStep from measuring if the pilot is stepped after this
            // failure.
            speeds_.clear();
            sinks_.clear();
            return false;
        }
    }

    roll_simple_on_ = true;
    roll_on_ = true;
    roll_target_ = 0.0;
    rudder_on_ = true;
    ground_heading_set_ = false;
    pitch_on_ = true;
    speed_pitch_on_ = true;
    // Engaged from the present attitude, at the first speed instead of
    // stepping up to it from rest.
    pitch_reset_ = true;
    speed_pitch_reset_ = true;
    speed_filter_.value_ = speeds_.front();
    speed_target_ = speeds_.front();
    VskAutoPilot::speed_filter_.reset(speeds_.front());
    return true;
}

void VskTestPilot::measure(double dt, VskAircraft& aircraft) {
    double const b = speed_filter_.eval(speeds_[speed_index_], dt);
    speed_target_ = b;
    sample_timer_ += dt;
    if (sample_timer_ < sample_interval) return;
    // Subtracting the interval instead of zeroing the timer carries the remainder over, so samples
    // keep their average spacing.
    sample_timer_ -= sample_interval;
    // Against the airspeed the speed hold holds (equivalent airspeed): the
    // inertial speed differs from it away from sea level or in wind, and the
    // speed would never count as steady there.
    double const e = b - aircraft.eas_;
    speed_errors_[error_index_] = e * e;
    error_index_ = (error_index_ + 1) % ring_size;
    // One bad slot is enough to go on waiting. The errors are squared, so 0.03 means that each of
    // the last 20 samples lay within about 0.17 m/s of the filtered target.
    if (*std::max_element(std::begin(speed_errors_), std::end(speed_errors_)) >= steady_error) return;

    double const speed = speeds_[speed_index_];
    double const sink = aircraft.te_vario_;
    sinks_[speed_index_] = sink;
    double const kmh = speed * 3.6;
    // Sink is negative in a descent, hence the minus sign: 25 m/s at -0.625 m/s gives an L/D of
    // 40.
    std::cerr << kmh << " => " << sink << ", L/D = " << -speed / sink << std::endl;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "v=%.2f km/h sink=%.2f m/s l/d=%.2f", kmh, sink, -speed / sink);
    ++speed_index_;
    markUnsteady();
    if (speed_index_ < static_cast<int>(speeds_.size())) return;
    savePolar();
    // speed_index_ now equals the list size; this flag stops timeStep from calling measure again,
    // which would read past the end.
    polar_done_ = true;
    std::fputs("**** POLAR DONE ****\n", stderr);
}

void VskTestPilot::timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) {
    if (!polar_done_ && !speeds_.empty() && dt > 0.0) measure(dt, aircraft);
    VskAutoPilot::timeStep(dt, aircraft, context);
}

// Writes one "km/h value" line per speed, the sink file first. A failure there returns at once,
// leaving the glide ratio file unwritten.
bool VskTestPilot::savePolar() {
    struct Output {
        char const* path;
        bool glide_ratio;
    } const outputs[] = {{polar_file_, false}, {ld_file_, true}};
    for (Output const& o : outputs) {
        std::FILE* f = std::fopen(o.path, "w");
        if (!f) {
            std::fprintf(stderr, "VskTestPilot: couldn't open %s for writing\n", o.path);
            return false;
        }
        for (std::size_t i = 0; i < speeds_.size(); ++i) {
            double const kmh = speeds_[i] * 3.6;
            double const value = o.glide_ratio ? -speeds_[i] / sinks_[i] : sinks_[i];
            std::fprintf(f, "%g %g\n", kmh, value);
        }
        if (!closeWrittenFile(who, o.path, f)) return false;
    }
    return true;
}
