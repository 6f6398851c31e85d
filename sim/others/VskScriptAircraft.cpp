/*
 * Replays an aircraft from an IGC log or from fixes added one at a time. loadIGCLog or addFix
 * fills the track, start places the aircraft at start_time_, and timeStep advances the clock and
 * moves it along straight lines near the ends of the track and along arcs in between. Speed,
 * attitude and control deflections are derived from the positions. base_alt_ is added at placement
 * and is not part of the stored fixes. interpolatePath keeps filters and last values between
 * calls, so its steps must follow one another in time.
 */
#include "VskScriptAircraft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "Amx.h"
#include "IGC.h"
#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "TzxTools.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "VskFixCheck.h"
#include "VskFlightContext.h"
#include "VskOptions.h"
#include "VskRemoteFlex.h"
#include "VskSimClock.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskVisualHook.h"
#include "task/VskTask.h"

namespace {

double constexpr slow = 1.3889;  // m/s (5 km/h): no heading, bank or pitch below

// Used on heading differences: from 3.1 to -3.1 rad the raw change is -6.2, which becomes 0.083,
// so passing south does not look like a full turn.
double wrapPi(double a) {
    while (a > Amx::pi) a -= Amx::twopi;
    while (a < -Amx::pi) a += Amx::twopi;
    return a;
}

// Ground elevation at a place, loading the terrain there first; no_data
// when no terrain holds it.
double groundAt(TzxGroundQuery const& terrain, double lat, double lon) {
    // A triangle of its own leaves the aircraft's search_triangle_ untouched.
    TzxSearchTriangle tri(0.0f);
    return terrain.calcElevationGuaranteed(lat, lon, tri);
}

VskTaskPoint taskPoint(IGC::TaskPoint const& p) {
    VskTaskPoint tp;
    tp.name = p.name_;
    tp.latitude = p.pos_.getLatitude();
    tp.longitude = p.pos_.getLongitude();
    return tp;
}

}  // namespace

VskScriptAircraft::VskScriptAircraft() {
    // Stays inactive until start finds fixes to play.
    active_ = false;
    eas_filter_.tau_ = 3.0;
    tas_filter_.tau_ = 3.0;
    w_down_filter_.tau_ = 3.0;
    // Shorter than the 3 s of the speed filters, so that the bank follows a turn more closely.
    bank_filter_.tau_ = 0.5;
}

VskScriptAircraft::~VskScriptAircraft() = default;

bool VskScriptAircraft::loadIGCLog(std::string const& path, TzxGroundQuery const& terrain, bool adjust_start,
                                   bool adjust_end) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "IGC File: %s", path.c_str());
    std::cerr << "Init IGC Flight:\n";
    IGC::LogFile log;
    // A file that cannot be read changes nothing. A readable log without fixes has already
    // replaced the names and the date when false is returned, but the old track remains.
    if (!log.load(path)) {
        std::cerr << "read IGC Log failed\n";
        return false;
    }
    pilot_name_ = log.pilot_;
    type_ = log.glider_type_;
    registration_ = log.glider_id_;
    comp_id_ = log.competition_id_;
    std::cerr << "FRType = " << log.fr_type_ << "\n";
    if (log.fr_type_ == "Ventara") {
        // Our own export already carries this system's terrain altitudes.
        std::cerr << "IGC Log was created with Ventara\n";
        adjust_start = adjust_end = false;
    }
    log_day_ = log.date_.day_;
    log_month_ = log.date_.month_;
    char date[32];
    std::snprintf(date, sizeof date, "%d/%d %02d", log.date_.day_, log.date_.month_, log.date_.year_ % 100);
    date_text_ = date;
    std::cerr << "Pilot    = " << pilot_name_ << "\nAircraft = " << type_ << "\n";

    int const n = log.getNumFixes();
    if (n == 0) {
        std::cerr << "IGC Log contains no data!\n";
        return false;
    }
    auto seconds = [&log](int i) {
        IGC::Time const& t = log.getFix(i).time_;
        return t.hour_ * 3600 + t.minute_ * 60 + t.second_;
    };
    if (n > 1) {
        int const interval = seconds(1) - seconds(0);
        // One more than the first interval in seconds: fixes 4 s apart give 5 samples, 0.8 s each.
        // Set before the loop below, since addPosFix reads it for each fix.
        samples_per_fix_ = interval + 1;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "IGC File: interval = %d s.", interval);
    }
    pos_fixes_.clear();
    fixes_.clear();
    pos_index_ = 0;

    auto adjustment = [&](bool on, int i, char const* what) {
        if (!on) return 0.0;
        IGC::LatLon const& p = log.getFix(i).pos_;
        double const e = groundAt(terrain, p.getLatitude(), p.getLongitude());
        // Written so that NaN fails as well as a value too large for an elevation. Without a
        // ground height the correction is 0 and the recorded altitudes stand.
        if (!(e <= 99999.0)) {
            std::cerr << "calcElevation(" << p.getLatitude() << ", " << p.getLongitude() << ") failed!\n";
            return 0.0;
        }
        std::cerr << what << " elevation = " << e << "\n";
        // Ground minus recorded altitude: a log showing 480 m on a field at 500 m yields +20.
        return e - log.getAltitude(i);
    };
    double const start_adj = adjustment(adjust_start, 0, "Start");
    std::cerr << "start adj = " << start_adj << "\n";
    double const end_adj = adjustment(adjust_end, n - 1, "End");
    std::cerr << "end adj = " << end_adj << "\n";

    double day = 0.0;  // added once the records pass midnight
    double prev_t = 0.0;
    double last_taken = 0.0;
    for (int i = 0; i < n; ++i) {
        IGC::Fix const& rec = log.getFix(i);
        double t = seconds(i) + day;
        // A step back of more than 10000 s is taken as midnight: after 86398, a record at 2 s
        // becomes 86402. Smaller steps back are left to the order check below, which drops them.
        if (i > 0 && t < prev_t - 10000.0) {
            day += 86400.0;
            t += 86400.0;
        }
        // Kept for skipped records too, so the midnight test compares neighbouring records.
        prev_t = t;
        double const r = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        int const raw_alt = log.getAltitude(i);
        // The correction passes from the start value to the end value by record number, not by
        // time: +20 and +10 give +15 halfway.
        double const alt = raw_alt + (1.0 - r) * start_adj + r * end_adj;
        if (i > 0) {
            IGC::Fix const& prev = log.getFix(i - 1);
            // A record that repeats the one before it is skipped, so a standing aircraft adds no
            // fixes until it moves.
            if (rec.pos_.getLatitude() == prev.pos_.getLatitude() &&
                rec.pos_.getLongitude() == prev.pos_.getLongitude() && raw_alt == log.getAltitude(i - 1))
                continue;
        }
        // Keeps the stored times strictly rising, which the index search depends on.
        if (!(t > last_taken)) {
            std::cerr << "t = " << t << " <= " << last_taken << "\n";
            continue;
        }
        // In an IGC file A marks a 3D fix; other records have no satellite altitude to rely on.
        if (rec.validity_ != 'A' && rec.validity_ != 'a') continue;
        PosFix f;
        f.time_ = static_cast<float>(t);
        f.latitude_ = static_cast<float>(rec.pos_.getLatitude());
        f.longitude_ = static_cast<float>(rec.pos_.getLongitude());
        f.altitude_ = static_cast<float>(alt);
        // A refused fix does not move last_taken, so the next record is compared with one that is
        // in the track.
        if (addPosFix(f)) last_taken = t;
    }
    // The result is true even when no record was accepted; start then does nothing.
    curr_time_ = pos_fixes_.empty() ? 0.0 : pos_fixes_.front().time_;

    // A task that is already set takes precedence over the one in the log.
    if (!task_ && log.has_task_) {
        task_ = new VskTask;
        task_->tps_.push_back(taskPoint(log.task_.start_));
        // The declared number of turnpoints may exceed the list, so the smaller of the two bounds
        // the loop.
        int const count = std::min(log.task_.num_turnpoints_, static_cast<int>(log.task_.turnpoints_.size()));
        for (int i = 0; i < count; ++i) task_->tps_.push_back(taskPoint(log.task_.turnpoints_[static_cast<std::size_t>(i)]));
        task_->tps_.push_back(taskPoint(log.task_.finish_));
    }
    return true;
}

void VskScriptAircraft::start() {
    if (pos_fixes_.empty()) return;
    active_ = true;
    curr_time_ = start_time_;
    pos_index_ = 0;
    // Looks for the last fix not later than start_time_. If no later fix exists the index stays 0,
    // and the search in the next timeStep walks it to the end.
    for (std::size_t i = 1; i < pos_fixes_.size(); ++i) {
        if (pos_fixes_[i].time_ > start_time_) {
            pos_index_ = static_cast<int>(i) - 1;
            break;
        }
    }
    PosFix const& f = pos_fixes_[static_cast<std::size_t>(pos_index_)];
    setPosition(f.latitude_, f.longitude_, f.altitude_ + base_alt_);
    updateEarthToLocal(lat_, lon_);
    setRotations(0.0, 0.0, 0.0);
    last_lat_ = lat_;
    last_lon_ = lon_;
    last_alt_ = alt_;
    updateTask();
    updateTextLabel();
}

void VskScriptAircraft::updateTextLabel() {
    std::string text = pilot_name_;
    if (!comp_id_.empty()) text += " (" + comp_id_ + ")";
    if (label_) label_->setText(text);
}

void VskScriptAircraft::updateTask() {
    if (task_) task_->recalc(curr_time_, fixes_, -1);
}

void VskScriptAircraft::updateRibbon(double now) {
    if (!ribbon_) return;
    // The track holds the file's altitudes: the ribbon draws them where the
    // aircraft flies.
    ribbon_->setBaseAlt(base_alt_ + gear_.gear_height_);
    // Whole seconds make the 600 s window move once per second instead of on each step.
    double const t = std::floor(now);
    ribbon_->update(static_cast<float>(t - 600.0), static_cast<float>(t));
}

void VskScriptAircraft::timeStep(double dt, VskFlightContext const& context) {
    curr_time_ += dt;
    if (label_) label_->update(dt / Vsk::time_scale, *this);
    findCurrPosFix();
    int const n = static_cast<int>(pos_fixes_.size());
    // An arc needs one fix before the interval and two after its start, so with 10 fixes the
    // indices 1 to 7 interpolate and the rest go straight.
    if (pos_index_ < 1 || pos_index_ > n - 3)
        linearPath(context);
    else
        interpolatePath(dt, context);
    task_timer_ += dt;
    if (task_ && task_timer_ >= 5.0) {
        task_timer_ = 0.0;
        updateTask();
    }
    updateRibbon(curr_time_);
    // Must come after the placement above, because the gear decision reads this step's alt_.
    if (first_step_) {
        firstStepGear(context.terrain());
        first_step_ = false;
    }
}

void VskScriptAircraft::firstStepGear(TzxGroundQuery const& terrain) {
    // A playback that begins in the air, more than 100 m above ground, starts with the gear up.
    if (controls_ && controls_->gear_down_ && alt_ - calcElevation(terrain) > 100.0) setGear(false);
}

void VskScriptAircraft::setGear(bool down) {
    // Gear state, control flag and both visuals change together here, so that they cannot
    // disagree.
    gear_.setRetracted(!down);
    if (controls_) controls_->gear_down_ = down;
    if (int_visual_) int_visual_->startGearMotion(down);
    if (ext_visual_) ext_visual_->startGearMotion(down);
}

void VskScriptAircraft::autoGear(VskFlightContext const& context, double height, double speed, double speed_limit,
                                 double climb, double climb_limit) {
    // With the option off, gear and brakes are left as they were.
    if (!context.options().auto_gear_anim || !controls_) return;
    VskAircraftControls& c = *controls_;
    c.airbrakes_ = 0.0;
    if (c.wheelbrakes_on_airbrakes_) c.wheel_brake_ = 0.0;
    if (height >= 100.0 || speed >= speed_limit) {
        // Raising starts above 110 m and lowering below 100 m, so an aircraft hovering around 105
        // m does not cycle its gear. One that is low but fast also keeps the gear it has.
        if (height > 110.0 && c.gear_down_) setGear(false);
        return;
    }
    if (!c.gear_down_) setGear(true);
    // Low and below the climb limit counts as an approach. The airbrakes go to 0.8 and the wheel
    // brake stays released.
    if (height < 50.0 && climb < climb_limit) {
        c.airbrakes_ = 0.8;
        if (c.wheelbrakes_on_airbrakes_) c.wheel_brake_ = 0.0;
    }
}

void VskScriptAircraft::linearPath(VskFlightContext const& context) {
    int const n = static_cast<int>(pos_fixes_.size());
    if (n == 0) return;
    // One fix (or the last) is held: there is no later fix to run toward.
    int const i = std::clamp(pos_index_, 0, n - 1);
    // On the last fix both ends are the same, the span is 0 and the aircraft holds that place.
    int const j = std::min(i + 1, n - 1);
    PosFix const& a = pos_fixes_[static_cast<std::size_t>(i)];
    PosFix const& b = pos_fixes_[static_cast<std::size_t>(j)];
    double const span = static_cast<double>(b.time_) - a.time_;
    double s = span > 1e-9 ? (curr_time_ - a.time_) / span : (curr_time_ >= b.time_ ? 1.0 : 0.0);
    // Before the first fix and after the last one the aircraft stays at the end of the segment.
    s = std::clamp(s, 0.0, 1.0);
    double const alt_a = a.altitude_ + base_alt_, alt_b = b.altitude_ + base_alt_;
    double const lat = (1.0 - s) * a.latitude_ + s * b.latitude_;
    double const lon = (1.0 - s) * a.longitude_ + s * b.longitude_;
    double const alt = (1.0 - s) * alt_a + s * alt_b;

    double speed = 0.0, climb = 0.0;
    if (span > 1e-9) {
        double course = 0.0, dist = 0.0;
        TzxTools::courseAndDistance(a.latitude_ * Amx::deg_to_rad, a.longitude_ * Amx::deg_to_rad,
                                    b.latitude_ * Amx::deg_to_rad, b.longitude_ * Amx::deg_to_rad, course, dist);
        speed = dist / span;
        climb = (alt_b - alt_a) / span;
    }
    TzxGroundQuery const& terrain = context.terrain();
    terrain.findTriangle(lat, lon, search_triangle_);
    double const e = search_triangle_.height_;
    // Never below the terrain, however low the recorded altitude is; the gear height then puts the
    // wheels on the ground instead of the reference point.
    double const h = std::max(alt, e) + gear_.gear_height_;
    autoGear(context, h - e, speed, 150.0 * Vsk::kmh2ms, climb, 0.0);
    setPosition(lat, lon, h);
    updateEarthToLocal(lat, lon);
    if (geo_node_) geo_node_->place(lat, lon, h + 3.0);
    v_abs_ = speed;
    v_abs2_ = speed * speed;
    te_vario_ = climb;
    setVWind(AmxVector3d(0.0, 0.0, 0.0));
    last_lat_ = lat;
    last_lon_ = lon;
    last_alt_ = h;
}

bool VskScriptAircraft::interpolatePath(double dt, VskFlightContext const& context) {
    if (pos_fixes_.empty()) return false;
    AmxVector3d point, p0, p_plus, p_minus;
    double ahead = 0.0, behind = 0.0;  // s spanned by the differences
    PosFix const& first = pos_fixes_.front();
    PosFix const& last = pos_fixes_.back();
    if (curr_time_ > last.time_ || curr_time_ < first.time_) {
        PosFix const& f = curr_time_ > last.time_ ? last : first;
        point.set(f.latitude_, f.longitude_, f.altitude_ + base_alt_);
        // Three equal points leave both spans at 0, so a held aircraft gets no velocity over
        // ground.
        p0 = p_plus = p_minus = toEcef(f.latitude_, f.longitude_, f.altitude_);
    } else {
        if (!circleInterpolatePos(curr_time_, point, p0)) {
            // A live track waits here every step until newer fixes come: said
            // once, then counted.
            if (no_track_.log("Interpolation error 0: t = %f", curr_time_))
                std::cerr << "Interpolation error, curr_time_ \n";
            return false;
        }
        // The track goes on: how often it was missing, and the next gap is
        // said again.
        no_track_.reset();
        // The differences reach 2 s each way; near the ends of the
        // interpolated range one side is missing and the point itself
        // stands in for it, rather than freezing the aircraft there.
        AmxVector3d geo;
        if (circleInterpolatePos(curr_time_ + 2.0, geo, p_plus)) {
            ahead = 2.0;
        } else {
            p_plus = p0;
        }
        wind_fix_index_ = pos_index_;
        if (circleInterpolatePos(curr_time_ - 2.0, geo, p_minus)) {
            behind = 2.0;
        } else {
            p_minus = p0;
        }
        point.z += base_alt_;
    }
    if (geo_node_) geo_node_->place(point.x, point.y, point.z + 3.0);

    // Central differences over +-2 s, in the local frame of the last placement.
    double const span = ahead + behind;
    // With both sides present the span is 4 s. With one missing, its point is p0 and the
    // difference covers 2 s.
    AmxVector3d const v = span > 0.0 ? earth_to_local_ * ((p_plus - p_minus) / span) : AmxVector3d();
    AmxVector3d const w = v - wind_;
    // The second difference is divided by the square of 2 s, and needs both sides: with one
    // replaced by p0 it would show an acceleration that is not there.
    AmxVector3d const a = ahead > 0.0 && behind > 0.0 ? earth_to_local_ * ((p_plus - 2.0 * p0 + p_minus) / 4.0)
                                                      : AmxVector3d();
    double const speed = w.length();
    accel_ned_ = a;
    // v is motion over the ground, w the same less the wind. Airspeed, heading, vario, bank and
    // pitch below use w.
    v_ned_ = v;
    setV(local_to_body_ * v);
    setVWind(local_to_body_ * w);
    eas_ = eas_filter_.eval(speed * std_atmosphere_.getSqrtDensityFactor(alt_), dt);

    // Heading in degrees and its rate, from the attitude as it stands.
    heading_deg_ = std::fmod(heading_ * Amx::rad_to_deg + 360.0, 360.0);
    updateTurnRate(dt);

    // The nose points along the motion through the air. At walking pace that direction is mostly
    // noise, so the heading goes to 0.
    double const psi = speed > slow ? std::atan2(w.y, w.x) : 0.0;
    double const psi_rate = dt > 0.0 ? wrapPi(psi - last_heading_) / dt : 0.0;

    // Total-energy vario: climb plus the change of kinetic energy.
    double const vf = tas_filter_.eval(speed, dt);
    // Backward difference over three filtered speeds: 30, 31 and 32 m/s at 1 s steps give (96 -
    // 124 + 30) / 2 = 1 m/s2. It takes the earlier steps to be as long as this one.
    double const dvdt = dt > 0.0 ? (3.0 * vf - 4.0 * tas_f1_ + tas_f2_) / (2.0 * dt) : 0.0;
    tas_f2_ = tas_f1_;
    tas_f1_ = vf;
    vario_tas_ = vf;
    // Speed traded for height cancels out: at 30 m/s, slowing by 1 m/s2 counts as -3.06 m/s, which
    // offsets a climb of 3.06 m/s.
    double const te = vf * dvdt / Vsk::gravity_accel - w_down_filter_.eval(w.z, dt);
    te_vario_ = te_filter_.eval(te, dt);
    te_average_ = average_filter_.eval(te, dt);
    // Set to 0 for an aircraft that is barely moving; the filters and the average above have still
    // been fed.
    if (speed <= slow) te_vario_ = 0.0;

    TzxGroundQuery const& terrain = context.terrain();
    terrain.findTriangle(point.x, point.y, search_triangle_);
    double const e = search_triangle_.height_;
    double const h = std::max(point.z, e) + gear_.gear_height_;
    autoGear(context, h - e, eas_, 130.0 * Vsk::kmh2ms, te_vario_, 0.5);
    setPosition(point.x, point.y, h);
    updateEarthToLocal(point.x, point.y);

    double bank = 0.0, pitch = 0.0;
    if (speed > slow) {
        double const limit = 85.0 * Amx::deg_to_rad;
        // Bank of a coordinated turn: 30 m/s at 0.33 rad/s give 9.9 m/s2 sideways, about 45
        // degrees.
        bank = std::clamp(bank_filter_.eval(std::atan2(speed * psi_rate, Vsk::gravity_accel), dt), -limit, limit);
        // Climb explained by the vario is left out of the pitch. Rising 3 m/s with the vario at 3
        // keeps the nose level; the same climb with the vario at 0 at 30 m/s gives asin(0.1),
        // about 6 degrees up.
        double const tec = std::clamp(-te_vario_, -10.0, 10.0);
        // Keeps the argument of asin inside its range and avoids dividing by a tiny airspeed;
        // otherwise the pitch stays 0.
        if (eas_ > slow && std::fabs(w.z - tec) < eas_) pitch = std::asin((tec - w.z) / eas_);
        pitch = std::clamp(pitch, -45.0 * Amx::deg_to_rad, 60.0 * Amx::deg_to_rad);
    }
    if (controls_ && dt > 0.0) {
        // Compares with the last step's angles and so must run before they are overwritten below.
        // A bank change of 0.2 degrees in 0.02 s is 10 degrees/s, half aileron.
        double const roll_rate = (bank - last_bank_) / dt * Amx::rad_to_deg;
        double const pitch_rate = (pitch - last_pitch_) / dt * Amx::rad_to_deg;
        controls_->ailerons_ = std::clamp(roll_rate / 20.0, -1.0, 1.0);
        controls_->rudder_ = std::clamp(roll_rate / 20.0, -1.0, 1.0);
        controls_->elevator_ = std::clamp(pitch_rate / 15.0, -1.0, 1.0);
    }
    last_lat_ = point.x;
    last_lon_ = point.y;
    last_alt_ = h;
    last_heading_ = psi;
    last_bank_ = bank;
    last_pitch_ = pitch;
    setRotations(psi < 0.0 ? psi + Amx::twopi : psi, pitch, bank);
    // After setRotations, so that the acceleration is turned into the new body axes.
    accel_body_ = local_to_body_ * accel_ned_;
    // A long frame is cut to 0.1 s for the flex step.
    VskRemoteFlex::step(*this, std::min(dt, 0.1));
    return true;
}

double VskScriptAircraft::findBaseAltitude(TzxGroundQuery const& terrain) {
    std::cerr << "VskScriptAircraft::findBaseAltitude\n";
    bool have_last = false;
    AmxVector3d last_used;
    std::size_t const n = pos_fixes_.size();
    // Blocks of ten fixes, left out when incomplete: 25 fixes give two blocks, 1 to 10 and 11 to
    // 20.
    for (std::size_t k = 0; 10 * k + 10 < n; ++k) {
        double dist = 0.0, time = 0.0, lat = 0.0, lon = 0.0, alt = 0.0;
        for (std::size_t j = 10 * k + 1; j <= 10 * k + 10; ++j) {
            PosFix const& p = pos_fixes_[j - 1];
            PosFix const& f = pos_fixes_[j];
            // Adds up the path, not the distance between its ends, so circling does not pass for
            // standing.
            dist += (toEcef(f.latitude_, f.longitude_, f.altitude_) - toEcef(p.latitude_, p.longitude_, p.altitude_))
                        .length();
            time += static_cast<double>(f.time_) - p.time_;
            lat += f.latitude_;
            lon += f.longitude_;
            alt += f.altitude_;
        }
        // Not a standing glider (equal fix times count as moving).
        if (!(time > 0.0) || !(dist / time < 3.0)) continue;
        lat /= 10.0;
        lon /= 10.0;
        alt /= 10.0;
        // A new place: more than 10 km from the last one used.
        AmxVector3d const here = toEcef(lat, lon, 0.0);
        // Spares a terrain lookup for a place that has already been measured. After a failed
        // lookup the next standing block is still tried.
        if (have_last && (here - last_used).length() <= 10000.0) continue;
        double const e = groundAt(terrain, lat, lon);
        if (!(e <= 99999.0)) {
            std::cerr << "findGroundAltitude: calcElevation(" << lat << ", " << lon << ") failed!\n";
            continue;
        }
        // Later places overwrite earlier ones, so the last one found decides. If none is found,
        // base_alt_ is returned unchanged.
        base_alt_ = e - alt;
        std::cerr << comp_id_ << ": Base altitude: " << base_alt_ << ", a = " << alt << ", e = " << e << "\n";
        have_last = true;
        last_used = here;
    }
    return base_alt_;
}

bool VskScriptAircraft::addFix(double lat, double lon, double alt, double time) {
    if (!VskFixCheck::onGlobe(lat, lon, alt) || !std::isfinite(time)) {
        ++dropped_fixes_;
        return false;
    }
    PosFix f;
    f.time_ = static_cast<float>(time);
    f.latitude_ = static_cast<float>(lat);
    f.longitude_ = static_cast<float>(lon);
    f.altitude_ = static_cast<float>(alt);
    if (!fixes_.empty()) {
        VskFix const& newest = fixes_.back();
        // A fix in the same second as the newest track point is refused without being counted:
        // after 100, a time of 100.9 is too early and 101 is taken. The gap below is therefore
        // above zero.
        if (!(newest.time < std::floor(time))) return false;
        double const gap = time - newest.time;
        if (gap < 30.0) {
            double const dist = (toEcef(lat, lon, alt) - toEcef(newest.latitude, newest.longitude, newest.altitude))
                                    .length();
            // 500 km/h is about 139 m/s, so a fix 4 s later may lie up to some 556 m away. After
            // 30 s or more the check is left out.
            if (dist / gap > 500.0 * Vsk::kmh2ms) {
                std::cerr << "addFix: BAD FIX detected, speed exceeding 500 km/h. \n";
                ++dropped_fixes_;
                return false;
            }
        }
    }
    return addPosFix(f);
}

unsigned VskScriptAircraft::getNewestFixTime() const {
    if (fixes_.empty()) return 0;
    double const t = fixes_.back().time;
    // Converting a negative time to unsigned would be undefined, so it returns 0, as does an empty
    // track.
    return t > 0.0 ? static_cast<unsigned>(t) : 0u;
}
