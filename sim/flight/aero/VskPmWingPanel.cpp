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

VskPmWingPanel::VskPmWingPanel() {
    name_ = "(wing panel)";
    chord_ = 1.0;
    load_filter_.tau_ = 0.5;
}

VskPmWingPanel::VskPmWingPanel(std::string const& /*name*/, AmxPoint3d const& position, double area,
                               double incidence, double sweep, double dihedral, double chord, double delta_max,
                               double delta_min, double delta_neutral, double aileron_mix, double aileron_delta,
                               double flap_pos, double flap_neg, int flap_group, double diff_pos, double diff_neg,
                               double elevator_mix, double brake_mix, double rudder_mix, double throttle_mix,
                               double flap_mix, int brake_on, double brake_surface, double brake_height,
                               double brake_liftdest, double brake_cd, int brake_superp, VskPmAirfoil const* airfoil)
    : area_(area),
      delta_max_(delta_max),
      delta_min_(delta_min),
      delta_neutral_(delta_neutral),
      aileron_mix_(aileron_mix),
      aileron_delta_(aileron_delta),
      flap_pos_(flap_pos),
      flap_neg_(flap_neg),
      flap_group_(flap_group),
      diff_pos_(diff_pos),
      diff_neg_(diff_neg),
      elevator_mix_(elevator_mix),
      rudder_mix_(rudder_mix),
      flap_mix_(flap_mix),
      brake_mix_(brake_mix),
      throttle_mix_(throttle_mix),
      brake_on_(brake_on),
      brake_surface_(brake_surface),
      brake_height_(brake_height),
      brake_liftdest_(brake_liftdest),
      brake_cd_(brake_cd),
      brake_superp_(brake_superp),
      airfoil_(airfoil) {
    point_ = position;
    incidence_ = incidence;
    sweep_ = sweep;
    dihedral_ = dihedral;
    chord_ = chord;
    load_filter_.tau_ = 1.0;
}

VskPmWingPanel::~VskPmWingPanel() = default;

bool VskPmWingPanel::readConfig(KbxCfgFile& cfg, VskPmAeroModel const& model, MD5& digest) {
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> values;
    std::vector<std::string> names;
    RealKey const reals[] = {{"area", &area_},
                             {"meanchord", &chord_},
                             {"delta_max", &delta_max_},
                             {"delta_min", &delta_min_},
                             {"delta_neutral", &delta_neutral_},
                             {"aileron_mix", &aileron_mix_},
                             {"aileron_delta", &aileron_delta_},
                             {"flap_pos", &flap_pos_},
                             {"flap_neg", &flap_neg_}};
    RealKey const reals2[] = {{"diff_pos", &diff_pos_},
                              {"diff_neg", &diff_neg_},
                              {"elevator_mix", &elevator_mix_},
                              {"brake_mix", &brake_mix_},
                              {"rudder_mix", &rudder_mix_},
                              {"throttle_mix", &throttle_mix_},
                              {"flap_mix", &flap_mix_}};
    RealKey const reals3[] = {{"brake_surface", &brake_surface_}, {"brake_height", &brake_height_},
                              {"brake_liftdest", &brake_liftdest_}, {"brake_cd", &brake_cd_}};
    RealKey const reals4[] = {{"propwash", &slipstream_factor_},
                              {"broken_drag", &broken_drag_},
                              {"side_cd", &side_cd_}};
    auto tryReals = [&](RealKey const* keys, size_t n) { return readRealKey(cfg, line, keys, n, digest); };
    auto tryAngle = [&](char const* key, double& dst) {
        double v = 0.0;
        if (!cfg.getRealVal(line, key, v)) return false;
        Vsk::digestReal(digest, v);
        dst = v * Amx::deg_to_rad;
        return true;
    };

    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(line)) {
            if (!airfoil_) {
                // Without an airfoil the panel has nothing to look up.
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Error: wing panel '%s' has no airfoil", name_.c_str());
                return false;
            }
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Wingpanel done. ");
            return true;
        }
        int iv = 0;
        double v = 0.0;
        if (cfg.getStringVal(line, "name", text)) {
            name_ = text;
        } else if (cfg.getStringVal(line, "airfoil", text)) {
            Vsk::digestText(digest, text);
            airfoil_ = model.findAirfoil(text);
            if (!airfoil_) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "Error: couldn't find airfoil: '%s' for wing panel '%s'", text,
                                   name_.c_str());
                return false;
            }
        } else if (cfg.getStringVal(line, "gfx_node", text)) {
            gfx_node_ = text;
        } else if (cfg.getStringArray(line, "dep_panels", names)) {
            dep_panels_ = names;
        } else if (tryReals(reals, 2)) {
        } else if (cfg.getRealArray(line, "position", values)) {
            if (!setPosition(values, model, digest, "PM aircraft config: syntax error in wing panel position value "))
                return false;
        } else if (tryAngle("alpha", incidence_) || tryAngle("dihedral", dihedral_) || tryAngle("sweep", sweep_)) {
        } else if (tryReals(reals + 2, 7)) {
        } else if (cfg.getRealVal(line, "aileron_diff", v)) {
            Vsk::digestReal(digest, v);
            diff_pos_ = diff_neg_ = v;
        } else if (tryReals(reals2, 7)) {
        } else if (cfg.getIntVal(line, "brake_on", iv)) {
            brake_on_ = iv;
            Vsk::digestInt(digest, iv);
        } else if (tryReals(reals3, 4)) {
        } else if (cfg.getIntVal(line, "brake_superp", iv)) {
            brake_superp_ = iv;
            Vsk::digestInt(digest, iv);
        } else {
            tryReals(reals4, 3);
        }
    }
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Missing end bracket for a panel. ");
    return false;
}

double VskPmWingPanel::deflection(VskAircraft const& aircraft) const {
    double d = delta_neutral_;
    VskAircraftControls const* c = aircraft.controls_;
    if (!c) return d > delta_max_ ? delta_max_ : (d < delta_min_ ? delta_min_ : d);

    if (c->has_flap_table_ && flap_pos_ > flap_neg_ && flap_group_ >= 0 &&
        flap_group_ < static_cast<int>(c->flap_deflections_.size())) {
        auto const& row = c->flap_deflections_[static_cast<size_t>(flap_group_)];
        if (c->flap_index_ >= 0 && c->flap_index_ < static_cast<int>(row.size()))
            d += row[static_cast<size_t>(c->flap_index_)];
    }

    double const a = c->ailerons_ * aileron_mix_;
    double const diff = diff_neg_ + c->flaps_ * (diff_pos_ - diff_neg_);
    double const u = aileron_delta_ / (1.0 + diff);
    // A differential of -1 makes u infinite; with the stick centred that
    // would add 0 times infinity, NaN, to the deflection.
    if (a != 0.0) d += a > 0.0 ? a * u : a * (aileron_delta_ - u);

    double const h = -(delta_max_ - delta_min_) / 2.0;
    double e = c->elevator_ + c->elevator_trim_;
    e = e > 1.0 ? 1.0 : (e < -1.0 ? -1.0 : e);
    d += e * h * elevator_mix_;
    d += c->rudder_ * h * rudder_mix_;
    d += (1.0 - c->flaps_) * h * flap_mix_;
    d += c->airbrakes_ * h * brake_mix_;
    d += c->throttle_ * h * throttle_mix_;
    if (d > delta_max_)
        d = delta_max_;
    else if (d < delta_min_)
        d = delta_min_;
    return d;
}

// Flattened: the deflection is worked out inline.
__attribute__((flatten)) void VskPmWingPanel::calcForces(double dt, VskAircraft& aircraft) {
    delta_ = deflection(aircraft);
    if (!airfoil_) {
        // Only a panel built in code can lack its airfoil; it gives nothing.
        force_.set(0.0, 0.0, 0.0);
        moment_.set(0.0, 0.0, 0.0);
        return;
    }

    VskPmAirfoil::Coefficients const c = airfoil_->coefficients(alpha_, delta_, hints_);
    double const cl = c.cl, cd = c.cd, cm = c.cm;
    double const pa = Amx::pi * airfoil_->aspect_ratio_;
    double const k = airfoil_->k_;

    // Ground effect removes up to the whole induced drag of the tables.
    double const h = height_agl_;
    double const f = h < 1.0 ? 1.0 : (h < 20.0 ? 1.0 / (h * h) : 0.0);
    ground_cdi_ = f * k * cl * cl / pa;

    double dcd_beta = 0.0;
    double const cb = cos_beta_;
    if (cb > 1e-9) dcd_beta = k * cl * cl * (1.0 / (pa * cb) - 1.0 / pa);

    double const cd_p = cd - ground_cdi_ + dcd_beta;
    cl_ = cl;
    cd_ = cd_p;
    cm_ = cm;
    double const s = area_;
    double lift = cl * q_chord_ * s;
    double drag = cd_p * q_chord_ * s;
    double const moment = cm * q_chord_ * s * chord_;
    double const side = side_cd_ * q_span_ * s;

    VskAircraftConfig const* cfg = aircraft.config_;
    double const vflutter = cfg ? cfg->v_flutter_ : 0.0;
    if (cfg && vflutter > 0.0 && speed_ > vflutter) {
        double const vmax = 1.2 * vflutter;
        double const v = speed_ < vmax ? speed_ : vmax;
        double const b = 60.0 * lift * (v - vflutter) / vflutter;
        // The added lift is held within 20 times the lift either way; a
        // one-sided cap would add 20 L in every step to a negative lift.
        double add = b * std::sin(buffet_phase_);
        double const cap = 20.0 * std::fabs(lift);
        add = add > cap ? cap : (add < -cap ? -cap : add);
        lift += add;
        buffet_phase_ += 30.0 * dt;
        if (buffet_phase_ > 99999.9) buffet_phase_ = 0.0;
    }

    double const abs_a = std::fabs(alpha_);
    double const a13 = 13.0 * Amx::deg_to_rad, a20 = 20.0 * Amx::deg_to_rad;
    if (abs_a > a13) {
        double const r = abs_a > a20 ? 1.0 : (abs_a - a13) / (a20 - a13);
        long const n = random() % 20001;
        double const u = (static_cast<double>(n) - 10000.0) / 10000.0;
        lift += 0.4 * r * u * lift;
    }

    if (brake_on_ && aircraft.controls_) {
        double const b = aircraft.airbrakes();
        if (!brake_superp_) {
            drag += brake_surface_ * q_chord_ * brake_cd_ * b;
            lift *= 1.0 - brake_liftdest_ * b;
        } else {
            drag = brake_surface_ * q_chord_ * brake_cd_ * b;
            lift = -brake_liftdest_ * b * lift;
        }
    }
    lift_ = lift;
    drag_ = drag;
    pitch_moment_ = moment;

    // The side force opposes the spanwise flow: along -y of the wind axes
    // when the panel moves towards +y through the air, along +y otherwise.
    double const side_w = v_local_.y >= 0.0 ? -side : side;
    AmxVector3d fw = broken_ ? AmxVector3d(-broken_drag_ * drag, 0.0, 0.0) : AmxVector3d(-drag, side_w, -lift);
    force_ = panelToBody(windToPanel(fw));

    VskAircraftMass const* const mass = aircraft.mass_model_;
    AmxPoint3d const cg = mass ? mass->cg_ : AmxPoint3d();
    AmxVector3d const r(point_.x - cg.x, point_.y - cg.y, point_.z - cg.z);
    moment_ = r.cross(force_);
    if (!broken_) {
        AmxVector3d const ey = spanAxis();
        moment_ += ey * moment;

        double const w = lift / s;
        double const wf = load_filter_.eval(w, dt);
        if (cfg && mass && cfg->wing_area_ > 0.0) {
            double const m = mass->total_mass_;
            double const hi = cfg->g_max_ * m * 9.81 / cfg->wing_area_;
            double const lo = cfg->g_min_ * m * 9.81 / cfg->wing_area_;
            if (wf > hi || wf < lo) breakPanel(aircraft);
        }
    }
}

void VskPmWingPanel::breakPanel(VskAircraft& aircraft) {
    broken_ = true;
    aircraft.addDamage(name_, gfx_node_);
    // The panels that break with this one belong to the aircraft's model.
    if (VskAeroModel* model = aircraft.aero_model_)
        for (std::string const& dep : dep_panels_) model->breakPart(dep, aircraft);
}

AmxVector3d VskPmWingPanel::arrowVector() const {
    return area_ != 0.0 ? force_ * (1.0 / (0.5 * area_)) : force_;
}
