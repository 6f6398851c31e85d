/*
 * Turns the flow at one wing strip and the pilot's controls into a body force and a moment about
 * the centre of gravity, once per step. The geometry and control mixing sit in a shape that panels
 * may share, so they are changed through editWingShape(), while filter, buffet phase and lookup
 * hints belong to the panel. A panel is filled either by the long constructor or by readConfig(),
 * which needs the airfoils to be in the model already. calcForces() then takes the deflection,
 * looks up coefficients, corrects them, and finally checks the filtered load, which may break the
 * panel and those depending on it.
 */
#include "aero/VskPmWingPanel.h"

#include <cmath>
#include <cstdlib>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "MD5.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskDigest.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAirfoil.h"
#include "mass/VskAircraftMass.h"

std::unique_ptr<VskPmPanelShape> VskPmWingShape::clone() const { return std::make_unique<VskPmWingShape>(*this); }

// Two shapes count as equal only if every field listed here matches, so a field added to the
// struct must be added here too, or shapes differing only in it would pass as the same. The cast
// is unchecked and needs o to be a wing shape. Airfoils are compared by address, not by content.
bool VskPmWingShape::sameAs(VskPmPanelShape const& o) const {
    if (!VskPmPanelShape::sameAs(o)) return false;
    auto const& w = static_cast<VskPmWingShape const&>(o);
    double const VskPmWingShape::*const reals[] = {
        &VskPmWingShape::area,          &VskPmWingShape::delta_max,      &VskPmWingShape::delta_min,
        &VskPmWingShape::delta_neutral, &VskPmWingShape::aileron_mix,    &VskPmWingShape::aileron_delta,
        &VskPmWingShape::flap_pos,      &VskPmWingShape::flap_neg,       &VskPmWingShape::diff_pos,
        &VskPmWingShape::diff_neg,      &VskPmWingShape::elevator_mix,   &VskPmWingShape::rudder_mix,
        &VskPmWingShape::flap_mix,      &VskPmWingShape::brake_mix,      &VskPmWingShape::throttle_mix,
        &VskPmWingShape::brake_surface, &VskPmWingShape::brake_height,   &VskPmWingShape::brake_liftdest,
        &VskPmWingShape::brake_cd,      &VskPmWingShape::side_cd};
    for (auto m : reals)
        if (!sameBits(this->*m, w.*m)) return false;
    return flap_group == w.flap_group && brake_on == w.brake_on && brake_superp == w.brake_superp &&
           airfoil == w.airfoil && dep_panels == w.dep_panels;
}

// Only part of the fields goes into the hash. That is enough, because each field mixed in here is
// also compared by sameAs(); shapes that differ elsewhere merely collide and are told apart there.
std::size_t VskPmWingShape::hash() const { return mixBits(mixBits(VskPmPanelShape::hash(), area), delta_max); }

// What a panel holds of its own is what its step reads of it: six cache
// lines from its start, which the parts pool puts on one.
static_assert(sizeof(VskPmWingPanel) <= 384, "a wing panel's step reads six cache lines");

VskPmWingPanel::VskPmWingPanel() : VskPmAeroPanel(std::make_shared<VskPmWingShape>()) {
    VskPmWingShape& w = editWingShape();
    w.name = "(wing panel)";
    w.chord = 1.0;
    load_filter_.tau_ = 0.5;
}

// The long run of adjacent doubles means that swapped arguments still compile, and brake_mix,
// rudder_mix, throttle_mix and flap_mix come in another order than the assignments below. What is
// not passed keeps its default: side_cd stays 0, so these panels give no side force, and
// dep_panels stays empty. A null airfoil is accepted and makes calcForces() give nothing.
VskPmWingPanel::VskPmWingPanel(std::string const& /*name*/, AmxPoint3d const& position, double area,
                               double incidence, double sweep, double dihedral, double chord, double delta_max,
                               double delta_min, double delta_neutral, double aileron_mix, double aileron_delta,
                               double flap_pos, double flap_neg, int flap_group, double diff_pos, double diff_neg,
                               double elevator_mix, double brake_mix, double rudder_mix, double throttle_mix,
                               double flap_mix, int brake_on, double brake_surface, double brake_height,
                               double brake_liftdest, double brake_cd, int brake_superp, VskPmAirfoil const* airfoil)
    : VskPmAeroPanel(std::make_shared<VskPmWingShape>()) {
    VskPmWingShape& w = editWingShape();
    w.area = area;
    w.delta_max = delta_max;
    w.delta_min = delta_min;
    w.delta_neutral = delta_neutral;
    w.aileron_mix = aileron_mix;
    w.aileron_delta = aileron_delta;
    w.flap_pos = flap_pos;
    w.flap_neg = flap_neg;
    w.flap_group = flap_group;
    w.diff_pos = diff_pos;
    w.diff_neg = diff_neg;
    w.elevator_mix = elevator_mix;
    w.rudder_mix = rudder_mix;
    w.flap_mix = flap_mix;
    w.brake_mix = brake_mix;
    w.throttle_mix = throttle_mix;
    w.brake_on = brake_on;
    w.brake_surface = brake_surface;
    w.brake_height = brake_height;
    w.brake_liftdest = brake_liftdest;
    w.brake_cd = brake_cd;
    w.brake_superp = brake_superp;
    w.airfoil = airfoil;
    w.incidence = incidence;
    w.sweep = sweep;
    w.dihedral = dihedral;
    w.chord = chord;
    point_ = position;
    load_filter_.tau_ = 1.0;
}

VskPmWingPanel::~VskPmWingPanel() = default;

// Each line is tried against the keys in turn until one matches. Values that affect the flight go
// into the digest, while name, gfx_node and dep_panels do not. The key tables hold pointers into
// the shape, so the shape must not be replaced while the block is being read. On failure the
// fields read so far stay set.
bool VskPmWingPanel::readConfig(KbxCfgFile& cfg, VskPmAeroModel const& model, MD5& digest) {
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> values;
    std::vector<std::string> names;
    VskPmWingShape& w = editWingShape();
    RealKey const reals[] = {{"area", &w.area},
                             {"meanchord", &w.chord},
                             {"delta_max", &w.delta_max},
                             {"delta_min", &w.delta_min},
                             {"delta_neutral", &w.delta_neutral},
                             {"aileron_mix", &w.aileron_mix},
                             {"aileron_delta", &w.aileron_delta},
                             {"flap_pos", &w.flap_pos},
                             {"flap_neg", &w.flap_neg}};
    RealKey const reals2[] = {{"diff_pos", &w.diff_pos},
                              {"diff_neg", &w.diff_neg},
                              {"elevator_mix", &w.elevator_mix},
                              {"brake_mix", &w.brake_mix},
                              {"rudder_mix", &w.rudder_mix},
                              {"throttle_mix", &w.throttle_mix},
                              {"flap_mix", &w.flap_mix}};
    RealKey const reals3[] = {{"brake_surface", &w.brake_surface}, {"brake_height", &w.brake_height},
                              {"brake_liftdest", &w.brake_liftdest}, {"brake_cd", &w.brake_cd}};
    RealKey const reals4[] = {{"propwash", &w.slipstream_factor},
                              {"broken_drag", &w.broken_drag},
                              {"side_cd", &w.side_cd}};
    auto tryReals = [&](RealKey const* keys, size_t n) { return readRealKey(cfg, line, keys, n, digest); };
    // The digest takes the angle in degrees, as written in the file, before it is converted to the
    // radians the shape stores.
    auto tryAngle = [&](char const* key, double& dst) {
        double v = 0.0;
        if (!cfg.getRealVal(line, key, v)) return false;
        Vsk::digestReal(digest, v);
        dst = v * Amx::deg_to_rad;
        return true;
    };

    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(line)) {
            if (!w.airfoil) {
                // Without an airfoil the panel has nothing to look up.
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Error: wing panel '%s' has no airfoil", w.name.c_str());
                return false;
            }
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Wingpanel done. ");
            return true;
        }
        int iv = 0;
        double v = 0.0;
        if (cfg.getStringVal(line, "name", text)) {
            w.name = text;
        } else if (cfg.getStringVal(line, "airfoil", text)) {
            Vsk::digestText(digest, text);
            w.airfoil = model.findAirfoil(text);
            if (!w.airfoil) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Error: couldn't find airfoil: '%s' for wing panel '%s'", text,
                                   w.name.c_str());
                return false;
            }
        } else if (cfg.getStringVal(line, "gfx_node", text)) {
            w.gfx_node = text;
        } else if (cfg.getStringArray(line, "dep_panels", names)) {
            w.dep_panels = names;
        } else if (tryReals(reals, 2)) {
        } else if (cfg.getRealArray(line, "position", values)) {
            if (!setPosition(values, model, digest, "PM aircraft config: syntax error in wing panel position value "))
                return false;
        } else if (tryAngle("alpha", w.incidence) || tryAngle("dihedral", w.dihedral) || tryAngle("sweep", w.sweep)) {
        } else if (tryReals(reals + 2, 7)) {
        } else if (cfg.getRealVal(line, "aileron_diff", v)) {
            Vsk::digestReal(digest, v);
            // One value for both ends makes the differential independent of the flap setting. A
            // later diff_pos or diff_neg line still overrides its own half.
            w.diff_pos = w.diff_neg = v;
        } else if (tryReals(reals2, 7)) {
        } else if (cfg.getIntVal(line, "brake_on", iv)) {
            w.brake_on = iv;
            Vsk::digestInt(digest, iv);
        } else if (tryReals(reals3, 4)) {
        } else if (cfg.getIntVal(line, "brake_superp", iv)) {
            w.brake_superp = iv;
            Vsk::digestInt(digest, iv);
        } else {
            // The result is dropped on purpose of the loop: a line that matches no key at all is
            // skipped without an error.
            tryReals(reals4, 3);
        }
    }
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Missing end bracket for a panel. ");
    return false;
}

// Sums the neutral angle, the flap table entry and the share of each control, then clamps to
// delta_min..delta_max. Single contributions may overshoot, since only the sum is limited. Without
// controls just the clamped neutral angle remains.
double VskPmWingPanel::deflection(VskAircraft const& aircraft) const {
    VskPmWingShape const& w = wingShape();
    double d = w.delta_neutral;
    VskAircraftControls const* c = aircraft.controls_;
    if (!c) return d > w.delta_max ? w.delta_max : (d < w.delta_min ? w.delta_min : d);

    // The table is used only when both the group and the flap index lie inside it; otherwise the
    // flap entry adds nothing.
    if (c->has_flap_table_ && w.flap_pos > w.flap_neg && w.flap_group >= 0 &&
        w.flap_group < static_cast<int>(c->flap_deflections_.size())) {
        auto const& row = c->flap_deflections_[static_cast<size_t>(w.flap_group)];
        if (c->flap_index_ >= 0 && c->flap_index_ < static_cast<int>(row.size()))
            d += row[static_cast<size_t>(c->flap_index_)];
    }

    double const a = c->ailerons_ * w.aileron_mix;
    // The differential slides from diff_neg at flaps_ 0 to diff_pos at flaps_ 1. It splits the
    // travel aileron_delta between the two directions: with aileron_delta 0.4 and diff 3, u is
    // 0.1, so a = 1 adds 0.1 and a = -1 subtracts 0.3. With diff 1 both sides get 0.2.
    double const diff = w.diff_neg + c->flaps_ * (w.diff_pos - w.diff_neg);
    double const u = w.aileron_delta / (1.0 + diff);
    // A differential of -1 makes u infinite; with the stick centred that
    // would add 0 times infinity, NaN, to the deflection.
    if (a != 0.0) d += a > 0.0 ? a * u : a * (w.aileron_delta - u);

    // Half the travel with its sign turned, so a positive control with a positive mix lowers the
    // deflection. With limits of -0.3 and 0.3, h is -0.3 and full elevator at mix 1 adds -0.3.
    double const h = -(w.delta_max - w.delta_min) / 2.0;
    double e = c->elevator_ + c->elevator_trim_;
    // Stick and trim are limited together, so trim cannot add travel beyond full stick.
    e = e > 1.0 ? 1.0 : (e < -1.0 ? -1.0 : e);
    d += e * h * w.elevator_mix;
    d += c->rudder_ * h * w.rudder_mix;
    // This term is measured from flaps_ = 1, where it vanishes; at flaps_ = 0 it is at its
    // largest.
    d += (1.0 - c->flaps_) * h * w.flap_mix;
    d += c->airbrakes_ * h * w.brake_mix;
    d += c->throttle_ * h * w.throttle_mix;
    if (d > w.delta_max)
        d = w.delta_max;
    else if (d < w.delta_min)
        d = w.delta_min;
    return d;
}

// Flattened: the deflection is worked out inline.
__attribute__((flatten)) void VskPmWingPanel::calcForces(double dt, VskAircraft& aircraft) {
    VskPmWingShape const& w = wingShape();
    delta_ = deflection(aircraft);
    if (!w.airfoil) {
        // Only a panel built in code can lack its airfoil; it gives nothing.
        force_.set(0.0, 0.0, 0.0);
        moment_.set(0.0, 0.0, 0.0);
        return;
    }

    VskPmAirfoil::Coefficients const c = w.airfoil->coefficients(alpha_, delta_, hints_);
    double const cl = c.cl, cd = c.cd, cm = c.cm;
    double const pa = Amx::pi * w.airfoil->aspect_ratio_;
    double const k = w.airfoil->k_;

    // Ground effect removes up to the whole induced drag of the tables.
    double const h = height_agl_;
    // Full effect below a height of 1, then falling with the square: 0.25 at 2, 0.01 at 10, and
    // cut to nothing from 20 upwards. The first case also keeps a height of zero out of the
    // division.
    double const f = h < 1.0 ? 1.0 : (h < 20.0 ? 1.0 / (h * h) : 0.0);
    ground_cdi_ = f * k * cl * cl / pa;

    double dcd_beta = 0.0;
    double const cb = cos_beta_;
    // Sideslip raises the induced drag by 1/cos_beta_. At a cosine of 0.5 the extra part equals
    // the induced drag itself, doubling it. The guard avoids dividing by zero in purely spanwise
    // flow and skips negative cosines.
    if (cb > 1e-9) dcd_beta = k * cl * cl * (1.0 / (pa * cb) - 1.0 / pa);

    double const cd_p = cd - ground_cdi_ + dcd_beta;
    // These keep the coefficients before flutter, buffet and airbrakes, whereas lift_ and drag_
    // further down include them.
    cl_ = cl;
    cd_ = cd_p;
    cm_ = cm;
    double const s = w.area;
    double lift = cl * q_chord_ * s;
    double drag = cd_p * q_chord_ * s;
    double const moment = cm * q_chord_ * s * w.chord;
    double const side = w.side_cd * q_span_ * s;

    VskAircraftConfig const* cfg = aircraft.config_;
    double const vflutter = cfg ? cfg->v_flutter_ : 0.0;
    if (cfg && vflutter > 0.0 && speed_ > vflutter) {
        // Capping the speed at 1.2 times the flutter speed bounds the oscillation: its amplitude
        // is 6 times the lift at 1.1 times that speed and stays at 12 times from 1.2 upwards.
        double const vmax = 1.2 * vflutter;
        double const v = speed_ < vmax ? speed_ : vmax;
        double const b = 60.0 * lift * (v - vflutter) / vflutter;
        // The added lift is held within 20 times the lift either way; a
        // one-sided cap would add 20 L in every step to a negative lift.
        double add = b * std::sin(buffet_phase_);
        double const cap = 20.0 * std::fabs(lift);
        add = add > cap ? cap : (add < -cap ? -cap : add);
        lift += add;
        // The phase advances by 30 radians per second, and only while fluttering, so it resumes
        // where it stopped. The reset keeps the sine's argument from growing without bound.
        buffet_phase_ += 30.0 * dt;
        if (buffet_phase_ > 99999.9) buffet_phase_ = 0.0;
    }

    double const abs_a = std::fabs(alpha_);
    double const a13 = 13.0 * Amx::deg_to_rad, a20 = 20.0 * Amx::deg_to_rad;
    if (abs_a > a13) {
        // Buffet fades in between 13 and 20 degrees of either sign. At 16.5 degrees r is 0.5, so
        // the lift is shaken by up to 20 percent; from 20 degrees on by up to 40. The draw uses
        // the process-wide random() sequence, so other callers of random() change the outcome.
        double const r = abs_a > a20 ? 1.0 : (abs_a - a13) / (a20 - a13);
        long const n = random() % 20001;
        double const u = (static_cast<double>(n) - 10000.0) / 10000.0;
        lift += 0.4 * r * u * lift;
    }

    if (w.brake_on && aircraft.controls_) {
        double const b = aircraft.airbrakes();
        // Normally the brake adds its drag and takes away a share of the lift: brake_liftdest 0.5
        // at full brake halves it. With brake_superp set, the brake's forces replace the panel's
        // own, so a retracted brake leaves neither lift nor drag.
        if (!w.brake_superp) {
            drag += w.brake_surface * q_chord_ * w.brake_cd * b;
            lift *= 1.0 - w.brake_liftdest * b;
        } else {
            drag = w.brake_surface * q_chord_ * w.brake_cd * b;
            lift = -w.brake_liftdest * b * lift;
        }
    }
    lift_ = lift;
    drag_ = drag;
    pitch_moment_ = moment;

    // The side force opposes the spanwise flow: along -y of the wind axes
    // when the panel moves towards +y through the air, along +y otherwise.
    double const side_w = v_local_.y >= 0.0 ? -side : side;
    // A broken panel keeps only its drag, scaled by broken_drag; lift and side force are gone.
    AmxVector3d fw = broken_ ? AmxVector3d(-w.broken_drag * drag, 0.0, 0.0) : AmxVector3d(-drag, side_w, -lift);
    force_ = panelToBody(windToPanel(fw));

    VskAircraftMass const* const mass = aircraft.mass_model_;
    AmxPoint3d const cg = mass ? mass->cg_ : AmxPoint3d();
    AmxVector3d const r(point_.x - cg.x, point_.y - cg.y, point_.z - cg.z);
    moment_ = r.cross(force_);
    // Once broken, the panel gives no pitching moment of its own and skips the load check, so it
    // cannot break again here.
    if (!broken_) {
        AmxVector3d const ey = spanAxis();
        moment_ += ey * moment;

        double const load = lift / s;
        // The filter runs on each unbroken step, even when the limits cannot be checked, so its
        // state stays current. Limits are lift per area: g_max_ 5, 1000 kg and 15 square metres
        // give 5 * 1000 * 9.81 / 15 = 3270 N per square metre.
        double const wf = load_filter_.eval(load, dt);
        if (cfg && mass && cfg->wing_area_ > 0.0) {
            double const m = mass->total_mass_;
            double const hi = cfg->g_max_ * m * 9.81 / cfg->wing_area_;
            double const lo = cfg->g_min_ * m * 9.81 / cfg->wing_area_;
            // The force of this step is already set, so the loss of lift shows from the next step
            // on.
            if (wf > hi || wf < lo) breakPanel(aircraft);
        }
    }
}

void VskPmWingPanel::breakPanel(VskAircraft& aircraft) {
    VskPmWingShape const& w = wingShape();
    broken_ = true;
    aircraft.addDamage(w.name, w.gfx_node);
    // The panels that break with this one belong to the aircraft's model.
    if (VskAeroModel* model = aircraft.aero_model_)
        for (std::string const& dep : w.dep_panels) model->breakPart(dep, aircraft);
}

// Scales the force to twice its value per unit of area, so panels of different size compare
// directly: 600 N on 4 square metres gives 300. A panel of zero area returns the plain force
// instead of dividing by zero.
AmxVector3d VskPmWingPanel::arrowVector() const {
    double const area = wingShape().area;
    return area != 0.0 ? force_ * (1.0 / (0.5 * area)) : force_;
}
