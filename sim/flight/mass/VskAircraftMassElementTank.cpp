#include "mass/VskAircraftMassElementTank.h"

#include <algorithm>

#include "KbxCfgFile.h"
#include "VskDigest.h"

VskAircraftMassElementTank::VskAircraftMassElementTank(double default_level)
    : capacity_(50.0),
      default_level_(default_level),
      y_tankinner_(1.0),
      y_tankouter_(6.0),
      flow_(0.0),
      mirror_(true) {}

bool VskAircraftMassElementTank::readConfig(KbxCfgFile& cfg, MD5& digest) {
    char buf[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(buf)) {
            loadDefaultLevel();
            completeBlock();
            return true;
        }
        if (cfg.getStringVal(buf, "name", text)) {
            name_ = text;
        } else if (cfg.getBoolVal(buf, "mirror", mirror_)) {
            Vsk::digestBool(digest, mirror_);
        } else if (ListResult const r = readTriple(cfg, buf, "position", digest, config_position_);
                   r != ListResult::NoMatch) {
            if (r == ListResult::Bad) return false;
            position_ = config_position_;
        } else if (cfg.getRealVal(buf, "capacity", capacity_)) {
            Vsk::digestReal(digest, capacity_);
            if (capacity_ <= 0.0) {
                refuse("Can't have negative water capacity. ");
                return false;
            }
        } else if (cfg.getRealVal(buf, "default_level", default_level_)) {
            Vsk::digestReal(digest, default_level_);
        } else if (cfg.getRealVal(buf, "y_tankinner", y_tankinner_)) {
            Vsk::digestReal(digest, y_tankinner_);
        } else if (cfg.getRealVal(buf, "y_tankouter", y_tankouter_)) {
            Vsk::digestReal(digest, y_tankouter_);
        } else if (!readKey(cfg, buf, digest)) {
            return false;
        }
    }
    refuse("Mass missing panel bracket. ");
    return false;
}

void VskAircraftMassElementTank::setMass(double kg) {
    mass_ = std::clamp(kg, 0.0, capacity_);
    massChanged();
}

void VskAircraftMassElementTank::updateInertia() {
    double const i = tankInertia(mass_, y_tankinner_, y_tankouter_);
    inertia_.set(i, 0.0, i);
}

void VskAircraftMassElementTank::loadDefaultLevel() {
    mass_ = std::min(capacity_, default_level_);
    updateInertia();
    if (mirror_) {
        config_position_.y = 0.0;
        position_.y = 0.0;
    }
}
