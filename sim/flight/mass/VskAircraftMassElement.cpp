/*
 * Holds what the kinds of mass element share: starting values, the change notice to the owning
 * model, a tank's own inertia, and the reading of three-number keys into the digest.
 */
#include "mass/VskAircraftMassElement.h"

#include <cmath>
#include <vector>

#include "KbxCfgFile.h"
#include "VskDigest.h"
#include "mass/VskAircraftMass.h"

VskAircraftMassElement::VskAircraftMassElement()
    : name_("undefined"),
      mass_(0.0),
      max_mass_(10000.0),
      min_mass_(0.0),
      config_position_(0.0, 0.0, 0.0),
      delta_position_(0.0, 0.0, 0.0),
      position_(0.0, 0.0, 0.0),
      inertia_(0.0, 0.0, 0.0) {}

VskAircraftMassElement::~VskAircraftMassElement() = default;

void VskAircraftMassElement::massChanged() {
    // There is no owner while an element is still reading its block.
    if (owner_) owner_->markChanged();
}

double VskAircraftMassElement::tankInertia(double m, double y_inner, double y_outer) {
    double const span = std::fabs(y_outer - y_inner);
    double const d = 0.5 * (y_inner + y_outer);
    double const half = 0.5 * m;
    // The first term is the tank's own cross-section; a tank without span
    // (a fuselage tank) has none to speak of.
    double const section = span > 0.0 ? 3.0 * half / (37698.0 * span) : 0.0;
    // For 40 kg between 2 and 6 m, span is 4 and d is 4, giving 40 * (16 / 12 + 16), about 693 kg
    // m2, plus the small section term.
    return 2.0 * half * (section + span * span / 12.0 + d * d);
}

VskAircraftMassElement::ListResult VskAircraftMassElement::readTriple(KbxCfgFile& cfg, char* line, char const* key,
                                                                      MD5& digest, AmxTuple3<double>& dst) {
    std::vector<double> v;
    if (!cfg.getRealArray(line, key, v)) return ListResult::NoMatch;
    Vsk::digestReals(digest, v);
    // A wrong count leaves dst untouched.
    if (v.size() != 3) return ListResult::Bad;
    dst.x = v[0];
    dst.y = v[1];
    dst.z = v[2];
    return ListResult::Read;
}
