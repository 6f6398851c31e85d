#include "aero/VskPmFuselagePanel.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "MD5.h"
#include "VskAircraft.h"
#include "VskDataDir.h"
#include "VskDigest.h"
#include "VskSceneryPath.h"
#include "aero/VskPmAeroModel.h"

namespace {
constexpr double rho0 = 1.225;
}

VskPmFuselagePanel::VskPmFuselagePanel() = default;
VskPmFuselagePanel::~VskPmFuselagePanel() = default;

bool VskPmFuselagePanel::readConfig(KbxCfgFile& file, VskPmAeroModel const& model, MD5& digest) {
    char line[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::string table_name;
    bool have_table = false;
    bool closed = false;
    std::vector<double> values;
    RealKey const reals[] = {{"ref_area", &ref_area_},   {"ref_volume", &ref_volume_}};
    RealKey const reals2[] = {{"cd_side", &cd_side_}, {"cd_top", &cd_top_}, {"cd_landinggear", &cd_landinggear_},
                              {"k_y", &k_y_},         {"k_z", &k_z_}};
    auto tryReals = [&](RealKey const* keys, size_t n) { return readRealKey(file, line, keys, n, digest); };
    while (file.getLine(line, KbxCfgFile::bufsize)) {
        if (file.getEndBlock(line)) {
            closed = true;
            break;
        }
        double v = 0.0;
        if (file.getRealArray(line, "position", values)) {
            if (!setPosition(values, model, digest, "PM aircraft config: syntax error in fuselage panel position value"))
                return false;
        } else if (tryReals(reals, 2)) {
        } else if (file.getStringVal(line, "cd_front", text)) {
            table_name = text;
            have_table = true;
            Vsk::digestText(digest, table_name);
        } else if (tryReals(reals2, 5)) {
        } else if (file.getRealVal(line, "alpha_fuselage", v)) {
            Vsk::digestReal(digest, v);
            alpha_fuselage_ = v * Amx::deg_to_rad;
        }
    }
    if (!closed) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Missing end bracket for a panel. ");
        return false;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Reading fuselage drag polar... ");
    if (!have_table) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading fuselage CD table ");
        return false;
    }
    // The table names files in the data directory's airfoils folder; a name
    // with a directory part would reach files elsewhere.
    if (!Vsk::isPlainName(table_name)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: fuselage CD table '%s' is not a plain file name", table_name.c_str());
        return false;
    }
    std::string const base = Vsk::data_dir + "/airfoils/" + table_name;
    std::string const bin = base + ".cdb";
    if (std::FILE* f = std::fopen(bin.c_str(), "rb")) {
        digest.update(f);  // closes the file
        f = std::fopen(bin.c_str(), "rb");
        int const ok = f ? cd_table_.read(f) : 0;
        if (f) std::fclose(f);
        if (!ok) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading fuselage CD table (binary)");
            return false;
        }
    } else {
        std::ifstream in(base + ".cd");
        if (!in) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading fuselage CD table ");
            return false;
        }
        digest.update(in);
        in.clear();
        in.seekg(0);
        in >> cd_table_;
        if (in.fail() || cd_table_.size() == 0) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading fuselage CD table (%s.cd)", base.c_str());
            return false;
        }
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Fuselage drag polar initialised. ");
    std::ostringstream os;
    os << cd_table_;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "CD: %s", os.str().c_str());
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Fuselage panel done. ");
    return true;
}

void VskPmFuselagePanel::calcForces(double /*dt*/, VskAircraft& aircraft) {
    double const u = v_local_.x, v = v_local_.y, w = v_local_.z;
    double const vv = speed_;
    double const f = alpha_fuselage_;
    // The fuselage's own angle is fixed: its cosine and sine are kept.
    if (!(f == trig_angle_)) {
        trig_angle_ = f;
        cos_f_ = std::cos(f);
        sin_f_ = std::sin(f);
    }
    double const cf = cos_f_, sf = sin_f_;
    double const k = aircraft.massFactor();
    // The laws and the table are the sea-level ones. Higher up the same
    // equivalent airspeed meets the same drag, as a published polar holds
    // at every height in equivalent airspeed: the laws take the air's
    // density and the table is read at the equivalent airspeed. With the
    // sea-level density and the true airspeed a glider calibrated at sea
    // level sank up to 8 % off its polar at 2000 m.
    double const rho = density_ > 0.0 && std::isfinite(density_) ? density_ : rho0;
    double const eas = vv * std::sqrt(rho / rho0);
    // A zero or non-finite mass factor would read the table at a meaningless
    // argument; read it at the equivalent airspeed then.
    double const arg = (k > 0.0 && std::isfinite(k)) ? eas / k : eas;
    cd_front_ = cd_table_.eval(arg);

    drag_front_ = (cf * u + sf * w) * std::fabs(u) * rho * cd_front_ * ref_area_;
    drag_side_ = vv * std::fabs(vv) * std::sin(beta_ + 0.8 * std::sin(2.0 * beta_)) * rho * cd_side_ * ref_area_;
    drag_top_ = (-sf * u + cf * w) * std::fabs(w) * rho * cd_top_ * ref_area_;
    if (aircraft.gearDown())
        drag_front_ += std::fabs(u) * u * rho * cd_landinggear_ * ref_area_;

    force_.set(-drag_front_, -drag_side_, -drag_top_);
    cd_ = drag_front_;

    double mx = 0.0;
    double my = 2.0 * (w * w + u * u) * ref_volume_ * std::sin(2.0 * (alpha_ + f)) * k_y_;
    double mz = -2.0 * (u * u + v * v) * ref_volume_ * std::sin(2.0 * beta_) * k_z_;
    mx -= 0.1 * rates_.x * std::fabs(rates_.x);
    my -= 0.1 * rates_.y * std::fabs(rates_.y);
    mz -= 0.1 * rates_.z * std::fabs(rates_.z);

    AmxPoint3d const cg = aircraft.cg();
    AmxVector3d const d(point_.x - cg.x, point_.y - cg.y, point_.z - cg.z);
    moment_ = AmxVector3d(mx, my, mz) + d.cross(force_);
}
