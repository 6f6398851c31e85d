/*
 * Flies test runs on top of the base autopilot and logs them as tab-separated columns. The
 * configuration sets the holds and opens the log; the first step then records the starting state
 * that later lines are measured against. Each step adjusts targets and holds, runs the base law,
 * and then logs the result at the chosen interval. Optionally the aircraft circles a thermal or
 * flies through it with the pitch holds released.
 */
#include "VskResearchPilot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Amx.h"
#include "AmxGeo.h"
#include "KbxCfgFile.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFlightContext.h"
#include "VskPilotFiles.h"
#include "VskResearchThermal.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAeroPanel.h"
#include "mass/VskAircraftMass.h"

namespace {

char const* const who = "VskResearchPilot";
double constexpr earth_radius = 6378000.0;

// Potential plus kinetic energy in joules; the log shows its change since the first step.
double energy(VskAircraft const& aircraft) {
    double const m = aircraft.totalMass();
    return 9.81 * m * aircraft.alt_ + 0.5 * m * aircraft.v_abs_ * aircraft.v_abs_;
}

}  // namespace

VskResearchPilot::VskResearchPilot() = default;

// The final close can still reveal a write error, so it is checked, unless a failure has been
// reported already.
VskResearchPilot::~VskResearchPilot() {
    if (!log_file_) return;
    if (log_failed_) std::fclose(log_file_);  // already reported
    else closeWrittenFile(who, log_name_, log_file_);
}

// The file is read twice, first by the base class for its own settings and then here for the
// research keys. A missing or unopenable log counts as failure, although the holds are set up by
// then.
bool VskResearchPilot::initialize(char const* file) {
    std::fputs("VskResearchPilot::initialize\n", stderr);
    if (!VskAutoPilot::initialize(file)) return false;
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        std::fputs("VskResearchPilot: couldn't open config file\n", stderr);
        return false;
    }
    bool use_autopilots = true;
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    int n = 0;
    double v = 0.0;
    // Values that are not finite numbers keep their defaults, and so does a
    // time scale multiplier below 1 (time would stand or run backwards).
    auto finite = [](double x) { return std::isfinite(x); };
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getBoolVal(line, "research_use_autopilots", use_autopilots)) {
        } else if (cfg.getBoolVal(line, "research_circle_in_thermal", circle_in_thermal_)) {
        } else if (cfg.getBoolVal(line, "research_fixed_stick_in_thermal", fixed_stick_in_thermal_)) {
        } else if (cfg.getStringVal(line, "research_log_filename", text)) {
            copyPathName(who, "research_log_filename", text, log_name_, 255);
        } else if (cfg.getIntVal(line, "research_log_interval", n)) {
            if (n >= 1) log_interval_ = n;
        } else if (cfg.getIntVal(line, "research_time_scale_multiplier", n)) {
            if (n >= 1) time_scale_multiplier_ = n;
        } else if (cfg.getRealVal(line, "research_flap_setting", v)) {
            if (finite(v)) flap_setting_ = v;
        } else if (cfg.getRealVal(line, "research_end_time", v)) {
            if (finite(v)) end_time_ = v;
        } else if (cfg.getRealVal(line, "research_speed", v)) {
            if (finite(v)) research_speed_ = v;
        } else if (cfg.getRealVal(line, "research_circle_radius", v)) {
            if (finite(v) && v > 0.0) circle_radius_ = v;
        }
    }

    roll_simple_on_ = true;
    rudder_on_ = true;
    roll_on_ = true;
    roll_target_ = 0.0;
    ground_heading_set_ = false;
    pitch_on_ = true;
    speed_pitch_on_ = true;
    speed_target_ = research_speed_;
    // Comes after the speed target, because switching on resets the speed filter to it. With the
    // autopilots off this also undoes the holds just enabled.
    setUseAutopilots(use_autopilots);

    log_file_ = log_name_[0] ? std::fopen(log_name_, "w") : nullptr;
    if (!log_file_) {
        std::fprintf(stderr, "VskResearchPilot::initialize: Couldn't open the logfile %s for writing. \n", log_name_);
        return false;
    }
    return true;
}

// Switches the holds as a group. When turned on, the filters start at the present targets and the
// reset flags are raised, so that no state from an earlier use carries over.
void VskResearchPilot::setUseAutopilots(bool on) {
    use_autopilots_ = on;
    if (on) {
        speed_filter_.reset(speed_target_);
        heading_filter_.reset(heading_target_);
    }
    speed_pitch_on_ = speed_pitch_reset_ = pitch_on_ = pitch_reset_ = on;
    speed_command_on_ = false;
    heading_bank_on_ = rudder_on_ = roll_on_ = roll_reset_ = roll_simple_on_ = on;
    ground_heading_set_ = false;
}

// Runs from the first timeStep because initialize has no aircraft to read. It fixes the origin for
// the logged position, height and energy differences, and takes the current heading as the one to
// hold.
void VskResearchPilot::firstStep(VskAircraft& aircraft, VskFlightContext const& context) {
    first_step_ = false;
    start_lat_ = aircraft.lat_;
    start_lon_ = aircraft.lon_;
    start_alt_ = aircraft.alt_;
    start_energy_ = energy(aircraft);
    // Multiplies the scale already in force: 2 with a multiplier of 3 becomes 6.
    context.setTimeScale(time_scale_multiplier_ * context.timeScale());
    speed_target_ = research_speed_;
    heading_bank_on_ = true;
    heading_target_ = aircraft.heading_deg_;
    rudder_pid_.d_filter_.tau_ = 1.0;
    roll_pid_.d_filter_.tau_ = 1.0;
    setFlaps(flap_setting_, aircraft);
}

// Steers around the first research thermal found that has a path, by setting heading_target_ for
// the base law. Without one the old target stays. The approach follows a tangent to the circle;
// once on_circle_ is set, the cross-track correction takes over and this method doesn't go back to
// the approach.
void VskResearchPilot::circleThermal(double dt, VskAircraft& aircraft, VskFlightContext const& context) {
    std::vector<VskSpatialItem*> items;
    context.atmosphere().getItems(aircraft, items);
    VskResearchThermal const* thermal = nullptr;
    for (VskSpatialItem* item : items) {
        auto const* t = dynamic_cast<VskResearchThermal const*>(item);
        if (t && t->isOfType(VskSpatialItem::THERMAL) && !t->path_.empty()) {
            thermal = t;
            break;
        }
    }
    if (!thermal) return;
    double course = 0.0, d = 0.0;
    Amx::courseAndDistance(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad,
                           thermal->path_.front().x * Amx::deg_to_rad, thermal->path_.front().y * Amx::deg_to_rad,
                           course, d);
    // Compass heading from the aircraft to the thermal's centre. Flying 90 degrees left of it
    // keeps the centre off the right wing, which makes a clockwise circle.
    double const k = Amx::courseToHeading(course);
    if (on_circle_) {
        pitch_pid_.u_min_ = -0.7;
        pitch_pid_.u_max_ = 0.7;
        heading_target_ = k - 90.0;
        // Positive outside the circle, negative inside.
        cross_track_ = d - circle_radius_;
        // The allowed correction grows with the error: 50 m off gives the minimum of 30 degrees,
        // 200 m gives 60, and 300 m or more gives 90.
        double const limit = std::max(30.0, std::min(0.3 * std::fabs(cross_track_), 90.0));
        track_pid_.u_min_ = -limit;
        track_pid_.u_max_ = limit;
        heading_target_ -= track_pid_.eval(0.0, cross_track_, 0.0, dt);
    } else {
        // With a radius of 100 and the centre 200 m away, the tangent lies 30 degrees left of the
        // centre. The test keeps the asin argument at or below 1; inside the circle the heading is
        // simply square to the centre.
        heading_target_ = circle_radius_ <= d ? k - std::asin(circle_radius_ / d) * Amx::rad_to_deg : k - 90.0;
        if (d < 1.05 * circle_radius_) on_circle_ = true;
    }
}

// Targets and hold switches are set before the base law so that they act in the same step, and
// logging comes after it so that a line shows the resulting commands.
void VskResearchPilot::timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) {
    if (first_step_) firstStep(aircraft, context);

    if (use_autopilots_) {
        // Up or down air releases the pitch holds. This method doesn't re-engage them when the air
        // is calm again.
        if (fixed_stick_in_thermal_ && std::fabs(context.atmosphere().getWinds(aircraft).z) > 0.001)
            speed_pitch_on_ = pitch_on_ = false;
        if (circle_in_thermal_) circleThermal(dt, aircraft, context);
        setFlaps(flap_setting_, aircraft);
    }

    VskAutoPilot::timeStep(dt, aircraft, context);

    // Writes one line in log_interval_ steps: with 3, the countdown goes 3, 2, 1 and the next line
    // falls on the third step after the last.
    if (log_countdown_ <= 1) {
        log_countdown_ = log_interval_;
        writeLogEntry(dt, aircraft, context);
    } else {
        --log_countdown_;
    }

    // An end time of zero or less lets the run go on without limit.
    if (end_time_ > 0.0 && run_time_ > end_time_) context.requestQuit();
    run_time_ += dt;
}

bool VskResearchPilot::writeLogEntry(double /*dt*/, VskAircraft& aircraft, VskFlightContext const& /*context*/) {
    if (!log_file_ || log_failed_) return false;
    std::FILE* f = log_file_;
    auto const* pm = dynamic_cast<VskPmAeroModel const*>(aircraft.aero_model_);
    // The header waits for the first entry because the panel columns depend on the aircraft's aero
    // model. The panel loop further down must run in the same order for the columns to match.
    if (write_header_) {
        write_header_ = false;
        static char const* const titles[] = {
            "Time [s]", "Lat", "Lon", "Alt QNH [m]", "dX (east) [m]", "dY (north) [m]", "dZ (alt) [m]",
            "Vabs [m/s]", "dE [J]", "Vario [m/s]", "Nettovario [m/s]", "L/D", "Alpha [deg]", "Beta [deg]",
            "Roll [deg]", "Pitch [deg]", "Yaw [deg]", "Ailerons", "Elevator", "Rudder", "Flaps", "Spoilers"};
        for (char const* t : titles) std::fprintf(f, "%s\t", t);
        if (pm) {
            int i = 0;
            for (VskPmAeroPanel const* p : pm->getPanels())
                std::fprintf(f, "P%d %s y=%.1fm\t", i++, p->shape().name.c_str(), p->point_.y);
        }
        std::fputc('\n', f);
    }
    double const m_per_deg = earth_radius * Amx::pi / 180.0;
    // A flat-earth offset: one degree is about 111317 m, and east shrinks with the cosine of the
    // starting latitude, so 0.01 degrees of longitude at 60 degrees north is about 557 m.
    double const east = (aircraft.lon_ - start_lon_) * m_per_deg * std::cos(start_lat_ * Amx::deg_to_rad);
    double const north = (aircraft.lat_ - start_lat_) * m_per_deg;
    VskAircraftConfig const* c = aircraft.config_;
    // The polar's coefficients take the speed in km/h.
    double const v = aircraft.eas_ * 3.6;
    // Netto: the climb that the polar's sink at this speed does not explain.
    // The polar gives the climb in still air, negative when sinking, so it
    // is taken off: a glide in still air logs about 0.
    double const netto =
        c ? aircraft.te_vario_ - (c->polar_a_ * v * v + c->polar_b_ * v + c->polar_c_) : aircraft.te_vario_;
    VskAircraftControls const* k = aircraft.controls_;
    // Stick and trim add up but can't exceed full travel: 0.9 with a trim of 0.3 logs 1.
    double const elevator = k ? std::clamp(k->elevator_ + k->elevator_trim_, -1.0, 1.0) : 0.0;
    // The values must stay in the order of the titles above.
    std::fprintf(f,
                 "%3.3f\t%3.3f\t%3.6f\t%3.6f\t%5.3f\t%6.3f\t%6.3f\t%6.3f\t%6.6e\t%3.3f\t%3.3f\t%3.3f\t%3.3f\t%3.3f\t"
                 "%3.3f\t%3.3f\t%3.3f\t%3.3f\t%3.3f\t%3.3f\t%3.3f\t%3.3f\t",
                 run_time_, aircraft.lat_, aircraft.lon_, aircraft.alt_, east, north, aircraft.alt_ - start_alt_,
                 aircraft.v_abs_, energy(aircraft) - start_energy_, aircraft.te_vario_, netto, aircraft.glide_ratio_,
                 aircraft.alpha_ * Amx::rad_to_deg, aircraft.beta_ * Amx::rad_to_deg,
                 aircraft.roll_ * Amx::rad_to_deg, aircraft.pitch_ * Amx::rad_to_deg, aircraft.heading_deg_,
                 k ? k->ailerons_ : 0.0, elevator, k ? k->rudder_ : 0.0, k ? k->flaps_ : 0.0,
                 k ? k->airbrakes_ : 0.0);
    if (pm)
        for (VskPmAeroPanel const* p : pm->getPanels()) std::fprintf(f, "%3.3f\t", p->alpha_ * Amx::rad_to_deg);
    std::fputc('\n', f);
    // Flushed line by line: a run ends by quitting the program, and a full
    // disk shows here rather than never.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        // Stops further writing, so the error is reported once, and tells the destructor to close
        // without checking.
        log_failed_ = true;
        std::fprintf(stderr, "VskResearchPilot: couldn't write the logfile %s\n", log_name_);
        return false;
    }
    return true;
}
