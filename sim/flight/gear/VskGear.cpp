/*
 * Computes how the ground pushes on the aircraft through its wheels and skids. The gear file is
 * read into a list of parts; each step then first finds every extended part's depth in the terrain
 * and its velocity, and after that turns these into spring, damping, friction and drive forces.
 * The second phase relies on compression_, triangle_ and v_local_ left by the first, so the order
 * matters. Parts report overload to the aircraft or break, and the gear as a whole watches the
 * summed force against its own limit.
 */
#include "gear/VskGear.h"

#include <cmath>
#include <utility>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "VskDigest.h"
#include "gear/VskGearPart.h"

// ---------------------------------------------------------------------------
// VskGearPart

VskGearPart::VskGearPart() { load_filter_.tau_ = 0.2; }

VskGearPart::~VskGearPart() = default;

void VskGearPart::initialize(std::string name, AmxPoint3d& pos, double c_comp, double c_damp, double max_comp,
                             double r_static, double r_kinetic, double r_brake, bool retractable, bool steerable,
                             bool brakes, double steer_angle, double radius, bool drivable) {
    name_ = std::move(name);
    c_comp_ = c_comp;
    c_damp_ = c_damp;
    max_comp_ = max_comp;
    r_static_ = r_static;
    r_kinetic_ = r_kinetic;
    // A part without brakes gets a zero coefficient, so calcForces needs no separate brake flag.
    r_brake_ = brakes ? r_brake : 0.0;
    retractable_ = retractable;
    steerable_ = steerable;
    steer_angle_ = steer_angle;
    radius_ = radius;
    drivable_ = drivable;
    point_ = pos;
    // Body z points down, so the contact point is the bottom of the wheel: an axle at z = 1.2 with
    // radius 0.3 touches at 1.5.
    if (radius > 0.0) point_.z += radius;
    clear();
}

// Finds the ground point on the same line from the earth's centre as the contact point, and
// projects the gap between the two onto the terrain normal. A negative result means the part is
// above the ground.
double VskGearPart::calcCompression(VskAircraftState const& state, TzxGroundQuery const& terrain) {
    AmxPoint3d const pb = state.body_to_earth_ * point_;
    AmxVector3d const p = AmxVector3d(pb.x, pb.y, pb.z) + state.pos_ecef_;
    double const r = p.length();
    double c = 0.0;
    if (r > 0.0) {
        // The clamp keeps acos in its domain when rounding pushes p.z / r slightly past 1, which
        // would give NaN.
        double const lat = 90.0 - std::acos(std::fmax(-1.0, std::fmin(1.0, p.z / r))) * Amx::rad_to_deg;
        double const lon = std::atan2(p.y, p.x) * Amx::rad_to_deg;
        terrain.findTriangle(lat, lon, triangle_);
        if (triangle_.normal_dirty_) triangle_.calcNormal();
        double const h = triangle_.height_;
        double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
        double const rg = Vsk::earth_radius + h;
        AmxVector3d const g(rg * std::cos(la) * std::cos(lo), rg * std::cos(la) * std::sin(lo), rg * std::sin(la));
        // On level ground a point 0.1 m too deep gives 0.1; on a 10 degree slope the same vertical
        // gap gives about 0.0985.
        c = (g - p).dot(triangle_.normal_);
        // With max_comp_ at 0 the result is never positive, so such a part never makes contact.
        if (c > max_comp_) c = max_comp_;
        // A ground record without a usable answer means no contact.
        if (!std::isfinite(c)) c = 0.0;
    }
    compression_ = c;
    return c;
}

// Works in three frames: friction along and across the wheel, their sum with the normal force in
// local axes, and the result in body axes. It also advances the compression history, so it should
// run once per time step.
void VskGearPart::calcForces(double dt, VskAircraft& aircraft) {
    if (broken_) {
        force_.set(0.0, 0.0, 0.0);
        moment_.set(0.0, 0.0, 0.0);
        return;
    }
    double const c = compression_;
    // Difference over two steps: going from 0.02 m to 0.04 m with dt = 0.02 s gives 0.5 m/s.
    double const rate = dt > 0.0 ? (c - prev2_comp_) / (2.0 * dt) : 0.0;
    // The older value must be shifted before prev_comp_ is overwritten.
    prev2_comp_ = prev_comp_;
    prev_comp_ = c;

    // Damping only while the strut compresses; the ground never pulls.
    double n = c_comp_ * c;
    // With c_comp_ = 40000, c_damp_ = 4000, a depth of 0.04 m and a rate of 0.5 m/s, n is 1600 +
    // 2000 = 3600 N.
    if (rate >= 0.0) n += c_damp_ * rate;
    n = std::fmax(0.0, n);

    // An aircraft without controls rolls with centred steering, no brake and no drive.
    VskAircraftControls const* controls = aircraft.controls_;
    double const rudder = controls ? controls->rudder_ : 0.0;
    double const delta = steerable_ ? rudder * steer_angle_ : 0.0;
    double const psi = (aircraft.heading_deg_ + delta) * Amx::deg_to_rad;
    double const cp = std::cos(psi), sp = std::sin(psi);

    AmxVector3d const v = aircraft.body_to_local_ * v_local_;
    // Splits the ground velocity into the part along the steered wheel and the part across it.
    double const v_roll = cp * v.x + sp * v.y;
    double const v_side = cp * v.y - sp * v.x;
    // Full friction from 0.1 m/s rolling and 0.25 m/s sideways.
    double const s_roll = std::fmax(-1.0, std::fmin(1.0, v_roll / 0.1));
    double const s_side = std::fmax(-1.0, std::fmin(1.0, 4.0 * v_side));

    double brake = 0.0;
    // The parking brake overrides the wheel brake and acts at full strength.
    if (controls) brake = controls->parking_brake_ ? 1.0 : controls->wheel_brake_;
    double f_roll = -(r_kinetic_ + brake * r_brake_) * n * s_roll;
    double f_side = -r_static_ * n * s_side;
    if (mass_share_ > 0.0 && dt > 0.0) {
        // With a share of 200 kg and dt = 0.02 s, k is 5000, so at 0.05 m/s the limit is 250 N.
        // That removes 0.025 m/s in one step, half of the slip. A friction of 756 N would be cut
        // to those 250 N.
        double const k = mass_share_ / (2.0 * dt);
        f_roll = std::fmax(-k * std::fabs(v_roll), std::fmin(k * std::fabs(v_roll), f_roll));
        f_side = std::fmax(-k * std::fabs(v_side), std::fmin(k * std::fabs(v_side), f_side));
    }

    if (triangle_.normal_dirty_) triangle_.calcNormal();
    // The normal force follows the terrain slope, while friction is turned by psi back into the
    // local horizontal plane and has no vertical component.
    AmxVector3d const n_local = aircraft.earth_to_local_ * triangle_.normal_;
    AmxVector3d const f_local =
        n * n_local + AmxVector3d(cp * f_roll - sp * f_side, sp * f_roll + cp * f_side, 0.0);
    force_ = aircraft.local_to_body_ * f_local;

    if (drivable_) {
        double const throttle = controls ? controls->throttle_ : 0.0;
        double const v2 = v_roll * v_roll;
        // Below 1 m/s the factor is held constant, which avoids dividing by a speed near zero; at
        // 10 m/s full throttle adds 7000 N along the body x axis.
        double const k = v2 >= 1.0 ? 700000.0 / v2 : 700000.0;
        force_.x += k * throttle;
    }

    if (radius_ > 0.0) {
        // Distance rolled over the circumference: 20 m/s for 0.02 s on a 0.2 m wheel is about 0.32
        // turns. The single wrap either way is enough while a step covers less than one turn.
        roll_phase_ += dt * v_roll / (2.0 * Amx::pi * radius_);
        if (roll_phase_ > 1.0) roll_phase_ -= 1.0;
        if (roll_phase_ < 0.0) roll_phase_ += 1.0;
    }
    // Full visual travel is reached at half of max_comp_.
    if (c > 0.0 && max_comp_ > 0.0) susp_frac_ = std::fmin(1.0, 2.0 * c / max_comp_);
    if (steerable_) steer_frac_ = (1.0 + rudder) / 2.0;

    if (load_limit_ > 0.0) {
        // The filtered load is compared with the limit, not the raw force of this step. A part
        // that breaks here still delivers this step's force and returns zero from the next call
        // on.
        double const load = load_filter_.eval(force_.length(), dt);
        if (load > load_limit_) {
            if (critical_) {
                aircraft.impact();
            } else {
                broken_ = true;
                aircraft.addDamage(name_, gfx_node_);
            }
        }
    }

    AmxPoint3d const cg = aircraft.cg();
    // Has to follow all changes to force_, including the drive, so that the moment matches the
    // final force.
    moment_ = (point_ - cg).cross(force_);
}

// ---------------------------------------------------------------------------
// VskGear

VskGear::VskGear() { impact_filter_.tau_ = 0.2; }

// The parts are held by raw pointers owned here; the class forbids copying, since two copies would
// delete the same parts twice.
VskGear::~VskGear() {
    for (VskGearPart* p : parts_) delete p;
}

// Reads the file with one flag for being inside a gear_part block. Keys are matched against the
// outer or the inner set accordingly, and a part is created only at the end of its block. After a
// failure, parts from earlier blocks stay in the list.
bool VskGear::initialize(char const* file, VskAircraft& aircraft) {
    KbxCfgFile cfg(file ? file : "");
    if (cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't open config file %s", file ? file : "");
        return false;
    }
    MD5& md5 = aircraft.md5_;

    // Part values; the physical ones carry over from the previous block.
    bool in_part = false;
    std::string name;
    std::string gfx_node;
    AmxPoint3d pos;
    double c_comp = 0.0, c_damp = 0.0, max_comp = 0.0;
    double r_static = 0.0, r_kinetic = 0.0, r_brake = 0.0;
    double steer_angle = 0.0, radius = 0.0, load_limit = 0.0;
    bool critical = false, steerable = false, drivable = false, retractable = false;

    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> values;
    bool b = false;
    double x = 0.0;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (!in_part) {
            if (cfg.getBoolVal(line, "aero_coordinate_system", b)) {
                // Applied while each pos line is read, so this key and reference_position affect
                // only the positions that come after them.
                aero_coords_ = b;
                Vsk::digestBool(md5, b);
            } else if (KbxCfgFile::isFirstWordKey(line, "reference_position")) {
                // The key is recognised first and parsed second, so a malformed value is an error
                // instead of an ignored line.
                if (!cfg.getRealArray(line, "reference_position", values) || values.size() != 3) {
                    Kbx::log.logPuts(Kbx::LOG_ERROR, "Gear config: syntax error in reference position value ");
                    return false;
                }
                Vsk::digestReals(md5, values);
                ref_pos_.set(values[0], values[1], values[2]);
            } else if (cfg.getStartBlock(line, "gear_part")) {
                in_part = true;
                // Identity, position, radius, load limit and flags start afresh. Spring, damping,
                // friction and steer_angle are left alone, so a block may omit them and inherit
                // the previous part's values.
                name.clear();
                gfx_node.clear();
                pos.set(0.0, 0.0, 0.0);
                radius = 0.0;
                load_limit = 0.0;
                critical = steerable = drivable = retractable = false;
            } else if (cfg.getRealVal(line, "impact_limit", x)) {
                impact_limit_ = x;
                Vsk::digestReal(md5, x);
            }
            continue;
        }

        if (cfg.getStringVal(line, "name", text)) {
            name = text;
        } else if (KbxCfgFile::isFirstWordKey(line, "pos")) {
            if (!cfg.getRealArray(line, "pos", values) || values.size() != 3) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "Gear config: syntax error in pos value ");
                return false;
            }
            Vsk::digestReals(md5, values);
            pos.set(values[0], values[1], values[2]);
            // Flips x and z only: (1, 0.5, -1.2) becomes (-1, 0.5, 1.2). The reference position is
            // added afterwards and is not flipped.
            if (aero_coords_) pos.set(-pos.x, pos.y, -pos.z);
            pos += AmxVector3d(ref_pos_.x, ref_pos_.y, ref_pos_.z);
        } else if (cfg.getRealVal(line, "c_comp", c_comp)) {
            Vsk::digestReal(md5, c_comp);
        } else if (cfg.getRealVal(line, "c_damp", c_damp)) {
            Vsk::digestReal(md5, c_damp);
        } else if (cfg.getRealVal(line, "max_comp", max_comp)) {
            Vsk::digestReal(md5, max_comp);
        } else if (cfg.getRealVal(line, "r_static", r_static)) {
            Vsk::digestReal(md5, r_static);
        } else if (cfg.getRealVal(line, "r_kinetic", r_kinetic)) {
            Vsk::digestReal(md5, r_kinetic);
        } else if (cfg.getRealVal(line, "r_brake", r_brake)) {
            Vsk::digestReal(md5, r_brake);
        } else if (cfg.getRealVal(line, "load_limit", load_limit)) {
            Vsk::digestReal(md5, load_limit);
        } else if (cfg.getBoolVal(line, "critical", critical)) {
            Vsk::digestBool(md5, critical);
        } else if (cfg.getStringVal(line, "gfx_node", text)) {
            gfx_node = text;
        } else if (cfg.getRealVal(line, "steer_angle", steer_angle)) {
        } else if (cfg.getRealVal(line, "radius", radius)) {
        } else if (cfg.getBoolVal(line, "steerable", steerable)) {
        } else if (cfg.getBoolVal(line, "drivable", drivable)) {
        } else if (cfg.getBoolVal(line, "retractable", retractable)) {
            Vsk::digestBool(md5, retractable);
            // One retractable part is enough to make setRetracted act on the gear.
            if (retractable) retractable_ = true;
        } else if (cfg.getEndBlock(line)) {
            in_part = false;
            // Values that would make the strut misbehave are refused here,
            // so that a bad file cannot feed the physics with them.
            bool ok = pos.isFinite();
            for (double v : {c_comp, c_damp, max_comp, r_static, r_kinetic, r_brake, steer_angle, radius, load_limit})
                ok = ok && std::isfinite(v);
            // steer_angle only has to be finite; a negative one is accepted and steers the
            // opposite way.
            if (!ok || c_comp < 0.0 || c_damp < 0.0 || max_comp < 0.0 || r_static < 0.0 || r_kinetic < 0.0 ||
                r_brake < 0.0 || radius < 0.0 || load_limit < 0.0) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Gear config: part '%s' has a value out of range", name.c_str());
                return false;
            }
            // Allocated after the checks, so a refused block leaves nothing to free.
            auto* part = new VskGearPart;
            part->initialize(name, pos, c_comp, c_damp, max_comp, r_static, r_kinetic, r_brake, retractable,
                             steerable, true, steer_angle, radius, drivable);
            part->gfx_node_ = gfx_node;
            part->load_limit_ = load_limit;
            part->critical_ = critical;
            parts_.push_back(part);
            // z points down, so the largest value belongs to the lowest contact point; the height
            // never drops below its initial 0.
            gear_height_ = std::fmax(gear_height_, pos.z + radius);
        }
    }
    return true;
}

void VskGear::timeStep(double dt, VskAircraft& aircraft, TzxGroundQuery const& terrain) {
    calcLocalState(aircraft, terrain);
    calcForces(dt, aircraft);
}

bool VskGear::calcLocalState(VskAircraftState const& state, TzxGroundQuery const& terrain) {
    bool contact = false;
    // Visits all parts without stopping at the first contact, because each one needs its own
    // compression and velocity for calcForces.
    for (VskGearPart* p : parts_) {
        if (p->retractable_ && p->retracted_) continue;
        if (p->calcCompression(state, terrain) > 0.0) {
            p->calcLocalState(state);
            contact = true;
        } else {
            // Drops the force of the last contact, so a part that has lifted off does not keep
            // showing it.
            p->clear();
        }
    }
    return contact;
}

void VskGear::calcForces(double dt, VskAircraft& aircraft) {
    force_.set(0.0, 0.0, 0.0);
    moment_.set(0.0, 0.0, 0.0);
    // A retracted wheel keeps its last compression but carries nothing.
    auto carries = [](VskGearPart const* p) {
        return p->compression_ > 0.0 && !(p->retractable_ && p->retracted_);
    };
    // Contacts are counted in a pass of their own because each part needs its mass share before
    // its friction is computed. Broken parts are left out of the count: 600 kg on three intact
    // wheels gives 200 kg each.
    int contacts = 0;
    for (VskGearPart const* p : parts_)
        if (carries(p) && !p->broken_) ++contacts;
    double const share = contacts > 0 ? aircraft.totalMass() / contacts : 0.0;
    for (VskGearPart* p : parts_) {
        if (!carries(p)) continue;
        p->mass_share_ = share;
        // Called for broken parts as well, which then set their force and moment to zero before
        // these are summed.
        p->calcForces(dt, aircraft);
        force_ += p->force_;
        moment_ += p->moment_;
    }
    if (impact_limit_ > 0.0) {
        // The filter is fed on every call, also with a zero force when nothing touches the ground.
        double const y = impact_filter_.eval(force_.length(), dt);
        if (y > impact_limit_) aircraft.impact();
    }
}

VskGearPart* VskGear::findPart(std::string const& name) const {
    for (VskGearPart* p : parts_)
        if (p->name_ == name) return p;
    return nullptr;
}

void VskGear::setRetracted(bool retracted) {
    if (!retractable_) return;
    for (VskGearPart* p : parts_) {
        if (!p->retractable_) continue;
        p->retracted_ = retracted;
        // Both evaluation loops skip retracted parts, so the last force has to be cleared here.
        p->clear();
    }
}
