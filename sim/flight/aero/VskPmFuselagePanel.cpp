#include "aero/VskPmFuselagePanel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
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

// To the bit: a table shared in place of another reads exactly the same.
bool sameBits(std::vector<double> const& a, std::vector<double> const& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::shared_ptr<AmxTab1 const> shareTable(AmxTab1 table) {
    // Aircraft are also loaded on a worker thread.
    static std::mutex mutex;
    static std::vector<std::weak_ptr<AmxTab1 const>> in_use;
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(in_use, [](std::weak_ptr<AmxTab1 const> const& w) { return w.expired(); });
    for (std::weak_ptr<AmxTab1 const> const& w : in_use)
        if (std::shared_ptr<AmxTab1 const> t = w.lock(); t && sameBits(t->x_, table.x_) && sameBits(t->y_, table.y_))
            return t;
    auto t = std::make_shared<AmxTab1 const>(std::move(table));
    in_use.push_back(t);
    return t;
}
}  // namespace

VskPmFuselagePanel::VskPmFuselagePanel() : cd_table_(shareTable(AmxTab1())) {}
VskPmFuselagePanel::~VskPmFuselagePanel() = default;

void VskPmFuselagePanel::setCdTable(AmxTab1 table) {
    cd_table_ = shareTable(std::move(table));
    cd_hint_ = 1;
}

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
    AmxTab1 table;
    if (std::FILE* f = std::fopen(bin.c_str(), "rb")) {
        digest.update(f);  // closes the file
        f = std::fopen(bin.c_str(), "rb");
        int const ok = f ? table.read(f) : 0;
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
        in >> table;
        if (in.fail() || table.size() == 0) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM: Error reading fuselage CD table (%s.cd)", base.c_str());
            return false;
        }
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "PM: Fuselage drag polar initialised. ");
    std::ostringstream os;
    os << table;
    setCdTable(std::move(table));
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
    cd_front_ = cd_table_->eval(arg, cd_hint_);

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
