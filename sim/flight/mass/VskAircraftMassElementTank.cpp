#include "mass/VskAircraftMassElementTank.h"

#include <algorithm>

VskAircraftMassElementTank::VskAircraftMassElementTank(double default_level)
    : capacity_(50.0),
      default_level_(default_level),
      y_tankinner_(1.0),
      y_tankouter_(6.0),
      flow_(0.0),
      mirror_(true) {}

void VskAircraftMassElementTank::setMass(double kg) { mass_ = std::clamp(kg, 0.0, capacity_); }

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
