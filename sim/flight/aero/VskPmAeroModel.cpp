#include "aero/VskPmAeroModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "MD5.h"
#include "VskAircraft.h"
#include "VskDigest.h"
#include "aero/VskPmAirfoil.h"
#include "aero/VskPmFuselagePanel.h"
#include "aero/VskPmWingLayout.h"
#include "aero/VskPmWingPanel.h"

VskPmAeroModel::VskPmAeroModel() = default;

VskPmAeroModel::~VskPmAeroModel() {
    for (VskPmAeroPanel* p : panels_) delete p;
}

void VskPmAeroModel::addAirfoil(VskPmAirfoil* airfoil) { airfoils_.emplace_back(airfoil); }

VskPmAirfoil const* VskPmAeroModel::findAirfoil(std::string const& name) const {
    for (auto const& a : airfoils_)
        if (a->name_ == name) return a.get();
    return nullptr;
}

void VskPmAeroModel::breakPart(std::string const& name, VskAircraft& aircraft) {
    for (VskPmAeroPanel* p : panels_) {
        if (p->shape().name != name) continue;
        p->broken_ = true;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskPmWingPanel: break dep. panel = %s", name.c_str());
        aircraft.addDamage(p->shape().name, p->shape().gfx_node);
        return;
    }
}

bool VskPmAeroModel::initialize(char const* file, VskAircraft& aircraft) {
    return load(file, aircraft.md5_);
}

bool VskPmAeroModel::load(char const* file, MD5& digest) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskPmAeroModel::initialize(%s)", file);
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskPmAeroModel::initialize: Couldn't open config file: %s", file);
        return false;
    }
    char line[KbxCfgFile::bufsize];
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        bool flag = false;
        std::vector<double> values;
        if (cfg.getBoolVal(line, "aero_coordinate_system", flag)) {
            aero_coordinate_system_ = flag;
            Vsk::digestBool(digest, flag);
        } else if (cfg.getRealArray(line, "reference_position", values)) {
            for (size_t i = 0; i < values.size() && i < 3; ++i) Vsk::digestReal(digest, values[i]);
            if (values.size() != 3) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "PM aircraft config: syntax error in reference position value ");
                return false;
            }
            ref_pos_.set(values[0], values[1], values[2]);
        } else if (cfg.getStartBlock(line, "airfoil")) {
            auto a = std::make_unique<VskPmAirfoil>();
            if (!a->readConfig(cfg, digest)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, " - read airfoil config failed!");
                return false;
            }
            airfoils_.push_back(VskPmAirfoil::share(std::move(a)));
        } else if (cfg.getStartBlock(line, "wingpanel")) {
            auto* p = new VskPmWingPanel;
            if (!p->readConfig(cfg, *this, digest)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, " - read wing panel config failed!");
                delete p;
                return false;
            }
            p->initPanelTransform();
            panels_.push_back(p);
        } else if (cfg.getStartBlock(line, "fuselage")) {
            auto* p = new VskPmFuselagePanel;
            if (!p->readConfig(cfg, *this, digest)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, " - read fuselage config failed!");
                delete p;
                return false;
            }
            panels_.push_back(p);
        } else if (cfg.getStartBlock(line, "wing")) {
            if (!VskPmWingLayout::run(cfg, *this)) return false;
        }
    }
    // Aircraft of one type then read one shape per panel between them.
    for (VskPmAeroPanel* p : panels_) p->shareShape();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskPmAeroModel::initialize(%s) - done", file);
    return true;
}

void VskPmAeroModel::timeStep(double dt, VskAircraft& aircraft, VskAtmosphere const& atmosphere) {
    // How far the farthest panel lies from the aircraft's reference point;
    // panels keep their places once built, so it is worked out again only
    // when one is added.
    if (reach_panels_ != panels_.size()) {
        double reach2 = 0.0;
        for (VskPmAeroPanel const* p : panels_) {
            AmxPoint3d const& q = p->point_;
            reach2 = std::max(reach2, q.x * q.x + q.y * q.y + q.z * q.z);
        }
        reach_ = std::sqrt(reach2);
        reach_panels_ = panels_.size();
    }
    VskPmStepAir const air(aircraft, atmosphere, aircraft.engine_, reach_);
    // Summed in locals: the members would be stored and loaded again
    // around every panel's virtual call.
    AmxVector3d force(0.0, 0.0, 0.0), moment(0.0, 0.0, 0.0);
    for (VskPmAeroPanel* p : panels_) {
        p->calcLocalState(air);
        p->calcForces(dt, aircraft);
        force += p->force_;
        moment += p->moment_;
    }
    force_ = force;
    moment_ = moment;
    updateForceVisual();
}

NyxGroup* VskPmAeroModel::getForceVisual(NyxScene* scene) {
    if (!force_visual_group_) initForceVisual(scene);
    return force_visual_group_;
}

void VskPmAeroModel::initForceVisual(NyxScene* scene) {
    force_visual_group_ = force_visual_ ? force_visual_->build(scene, panels_.size()) : nullptr;
}

void VskPmAeroModel::updateForceVisual() {
    if (!force_visual_group_) return;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        VskPmAeroPanel const& p = *panels_[i];
        force_visual_->update(i, p.point_, p.arrowVector(), p.alpha_ * Amx::rad_to_deg, p.beta_ * Amx::rad_to_deg,
                              p.cl_, 1000.0 * p.cd_, p.cm_, p.delta_, p.reynolds_);
    }
}
