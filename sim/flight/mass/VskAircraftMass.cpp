/*
 * Builds an aircraft's list of mass elements from its mass file, loads them by name from option
 * blocks, and reduces them to the totals the flight model reads. A load writes to the elements and
 * sets changed_; centre of gravity and inertia follow only at the next timeStep. That step either
 * returns at once, when nothing that could alter an element has changed, or lets the elements step
 * and then sums them in two passes: first mass and centre of gravity, then the inertia about that
 * centre. Implausible sums are dropped, so the previous totals stay in force.
 */
#include "mass/VskAircraftMass.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "mass/VskAircraftMassElement.h"
#include "mass/VskAircraftMassElementFuel.h"
#include "mass/VskAircraftMassElementStructure.h"
#include "mass/VskAircraftMassElementWaterballast.h"

namespace {

// Pilot masses outside this range are unusual enough to mention.
constexpr double pilot_mass_low = 50.0;
constexpr double pilot_mass_high = 130.0;

// Reads one options block: the element name and the value of value_key.
// False when the file ends before the closing brace.
bool readOptionsBlock(KbxCfgFile& cfg, char const* value_key, std::string& name, double& value) {
    char buf[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    // Both results are set before reading, so a block closed without any key still gives defined
    // values, with 0 for the number.
    name.clear();
    value = 0.0;
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(buf)) return true;
        if (cfg.getStringVal(buf, "name", text)) {
            name = text;
            continue;
        }
        cfg.getRealVal(buf, value_key, value);
    }
    return false;
}

// The elements of one kind, told by the element's as...() method.
template <class Element>
using Kind = Element* (VskAircraftMassElement::*)();

// Loads each element of the kind that bears the name, not just the first, so two tanks sharing a
// name both get the full value. A name that matches nothing changes nothing and logs nothing.
template <class Element>
void setMatching(std::vector<std::unique_ptr<VskAircraftMassElement>>& elements, Kind<Element> kind,
                 std::string const& name, double value, char const* message) {
    for (auto& e : elements) {
        // The as...() call returns null for another kind, which filters the list. It goes through
        // the raw pointer because unique_ptr has no ->* operator.
        if (!(e.get()->*kind)() || e->name_ != name) continue;
        Kbx::log.logPuts(Kbx::LOG_DEBUG, message);
        e->setMass(value);
    }
}

// Reads a tank options block and loads its level into the tanks of that
// kind with its name. A negative level is refused.
template <class Tank>
bool readTankOptions(KbxCfgFile& cfg, std::vector<std::unique_ptr<VskAircraftMassElement>>& elements,
                     Kind<Tank> kind, char const* found) {
    std::string name;
    double level = 0.0;
    if (!readOptionsBlock(cfg, "level", name, level)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Mass missing panel bracket. ");
        return false;
    }
    // Checked only after the block has been read through its closing brace, so a refused level
    // does not leave the reader in the middle of the block. A level of 0 is accepted and asks for
    // an empty tank.
    if (level < 0.0) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Can't have a negative water mass. ");
        return false;
    }
    setMatching(elements, kind, name, level, found);
    return true;
}

}  // namespace

// The 300 kg and its inverse agree with each other, so both are usable before a file is read. A
// model that gets no elements keeps them until its owner sets another total.
VskAircraftMass::VskAircraftMass()
    : total_mass_(300.0),
      structure_mass_(300.0),
      inv_mass_(1.0 / 300.0),
      inertia_(0.0, 0.0, 0.0),
      cg_(0.0, 0.0, 0.0),
      water_mass_(0.0),
      water_capacity_(0.0),
      fuel_mass_(0.0),
      fuel_capacity_(0.0),
      num_mass_points_(0),
      num_water_tanks_(0),
      max_valve_number_(0),
      max_tank_number_(0),
      num_empty_tanks_(0) {}

VskAircraftMass::~VskAircraftMass() = default;

bool VskAircraftMass::initialize(char const* file, VskAircraft& aircraft) {
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftMass::initialize(%s)", file);
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraftMass::initialize: Couldn't open config file: %s", file);
        return false;
    }

    char buf[KbxCfgFile::bufsize];
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        std::unique_ptr<VskAircraftMassElement> element;
        // A seat is an ordinary structure point; readPilotOptions later finds it by its name.
        if (cfg.getStartBlock(buf, "mass") || cfg.getStartBlock(buf, "seat")) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftMass: mass point found");
            element = std::make_unique<VskAircraftMassElementStructure>();
        } else if (cfg.getStartBlock(buf, "water")) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftMass: water ballast found");
            element = std::make_unique<VskAircraftMassElementWaterballast>();
        } else if (cfg.getStartBlock(buf, "fuel")) {
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftMass: fuel found");
            element = std::make_unique<VskAircraftMassElementFuel>();
        } else {
            // Only lines between blocks arrive here, because readConfig consumes a block up to and
            // including its closing brace.
            continue;
        }
        // The element reports its own reason.
        if (!element->readConfig(cfg, aircraft.md5_)) return false;

        if (element->asStructure()) {
            ++num_mass_points_;
        } else if (auto* w = element->asWaterballast()) {
            ++num_water_tanks_;
            if (w->valve_number_ > max_valve_number_) max_valve_number_ = w->valve_number_;
        } else if (auto* f = element->asFuel()) {
            if (f->tank_number_ > max_tank_number_) max_tank_number_ = f->tank_number_;
        }
        // The back pointer lets a later setMass mark this model as changed. It stays valid because
        // the model owns its elements and cannot be copied.
        element->owner_ = this;
        elements_.push_back(std::move(element));
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftMass::initialize(%s) - done", file);
    cfg.close();

    // Tanks alone do not make an aircraft: at least one mass or seat block is required, even if
    // water and fuel were read.
    if (num_mass_points_ <= 0) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskAircraftMass::initialize(%s) - No mass points defined!, ", file);
        return false;
    }

    // The sums replace the constructor's 300 kg. They cover masses only; centre of gravity,
    // inertia and inv_mass_ come from the first step, which cannot be skipped because changed_
    // starts out true. structure_mass_ is not summed again later, so a pilot's load does not alter
    // it.
    structure_mass_ = total_mass_ = 0.0;
    water_mass_ = water_capacity_ = 0.0;
    fuel_mass_ = fuel_capacity_ = 0.0;
    for (auto const& e : elements_) {
        if (e->asStructure()) {
            structure_mass_ += e->mass_;
        } else if (auto* w = e->asWaterballast()) {
            water_mass_ += w->mass_;
            water_capacity_ += w->capacity_;
        } else if (auto* f = e->asFuel()) {
            fuel_mass_ += f->mass_;
            fuel_capacity_ += f->capacity_;
        }
        total_mass_ += e->mass_;
    }
    return true;
}

bool VskAircraftMass::readPilotOptions(KbxCfgFile& cfg) {
    std::string name;
    double mass = 0.0;
    if (!readOptionsBlock(cfg, "mass", name, mass)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "Mass missing end bracket.");
        return false;
    }
    // An unusual pilot mass is only mentioned; a seat set to 0 kg stays empty.
    if (mass < pilot_mass_low)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Pilot weight too low (%.1fkg, below 50kg), used as given", mass);
    else if (mass > pilot_mass_high)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Pilot mass too high (%.1fkg, above 130kg), used as given", mass);
    setMatching(elements_, &VskAircraftMassElement::asStructure, name, mass, "Specified mass found, setting mass");
    changed_ = true;
    return true;
}

// Marked before reading, so even a refused block causes a new sum, which costs one step's work and
// nothing else.
bool VskAircraftMass::readWaterOptions(KbxCfgFile& cfg) {
    changed_ = true;
    return readTankOptions(cfg, elements_, &VskAircraftMassElement::asWaterballast, "Water tank found, setting mass.");
}

bool VskAircraftMass::readFuelOptions(KbxCfgFile& cfg) {
    changed_ = true;
    return readTankOptions(cfg, elements_, &VskAircraftMassElement::asFuel, "Fuel tank found, setting mass.");
}

void VskAircraftMass::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) {
    if (elements_.empty()) {
        // The owner may write total_mass_ directly, so the inverse is renewed at each step. A
        // total of 0 or less keeps the last inverse instead of dividing by it.
        if (total_mass_ > 0.0) inv_mass_ = 1.0 / total_mass_;
        return;
    }
    if (!unchangedSinceLastSum(aircraft)) stepAndSum(dt, aircraft, atmosphere);
}

// Tells whether stepping could alter anything. Each test covers one source of change: a load or an
// added element, a fuel burner, an open water valve, and the controls that shift structure points.
// An element that comes to depend on something else needs a test here too, or its change goes
// unnoticed.
bool VskAircraftMass::unchangedSinceLastSum(VskAircraft const& aircraft) const {
    if (changed_ || elements_.size() != summed_elements_) return false;
    if (has_fuel_ && aircraft.fuelBurner()) return false;
    if (has_water_ && aircraft.waterValveOpen(lowest_valve_)) return false;
    // Bit for bit: the same inputs move the structure points to the same
    // places, NaN included.
    auto const now = VskAircraftMassElementStructure::inputs(aircraft);
    // Since 0.0 and -0.0 differ in their bits, a change of sign alone costs one needless sum but
    // no wrong result.
    return std::memcmp(&now, &summed_inputs_, sizeof now) == 0;
}

void VskAircraftMass::stepAndSum(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) {
    summed_inputs_ = VskAircraftMassElementStructure::inputs(aircraft);
    summed_elements_ = elements_.size();
    // Cleared before the elements step, so a change reported while they step survives and triggers
    // the next sum.
    changed_ = false;
    has_water_ = has_fuel_ = false;
    lowest_valve_ = INT_MAX;

    num_empty_tanks_ = 0;
    water_mass_ = fuel_mass_ = 0.0;
    double total = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
    for (auto const& e : elements_) {
        e->timeStep(dt, aircraft, atmosphere);
        double const m = e->mass_;
        AmxPoint3d const& p = e->position_;
        total += m;
        // Mass moments, divided by the total below. With 300 kg at x = 0 and 100 kg at x = 1, sx
        // is 100 and the centre of gravity lies at 100 / 400 = 0.25 m.
        sx += m * p.x;
        sy += m * p.y;
        sz += m * p.z;
        if (auto const* w = e->asWaterballast()) {
            water_mass_ += m;
            has_water_ = true;
            lowest_valve_ = std::min(lowest_valve_, w->valve_number_);
        } else if (e->asFuel()) {
            // The tanks further down the list see this count as it grows.
            if (m <= 0.0) ++num_empty_tanks_;
            fuel_mass_ += m;
            has_fuel_ = true;
        }
    }

    // Written as a negated comparison so that a NaN total is caught as well; the second test
    // catches infinity. Water, fuel and empty tank counts have already been renewed at this point,
    // while mass, centre of gravity and inertia keep their old values.
    if (!(total > 0.0) || !std::isfinite(total)) {
        if (!zero_mass_warned_) {
            zero_mass_warned_ = true;
            Kbx::log.logPrintf(Kbx::LOG_WARNING,
                               "VskAircraftMass: the aircraft weighs %g kg, keeping the previous mass, centre of "
                               "gravity and inertia",
                               total);
        }
        return;
    }
    // Positions so far out that their moments overflow give no usable
    // centre of gravity either.
    AmxPoint3d const cg(sx / total, sy / total, sz / total);
    if (!cg.isFinite()) {
        if (!zero_mass_warned_) {
            zero_mass_warned_ = true;
            Kbx::log.logPuts(Kbx::LOG_WARNING, "VskAircraftMass: the centre of gravity is not finite, keeping the previous mass, "
                                "centre of gravity and inertia");
        }
        return;
    }
    // A usable sum rearms the warning, so a later bad spell is reported once again.
    zero_mass_warned_ = false;

    total_mass_ = total;
    // Must be stored before the next loop, which measures its distances from cg_.
    cg_ = cg;
    AmxVector3d inertia(0.0, 0.0, 0.0);
    for (auto const& e : elements_) {
        double const m = e->mass_;
        AmxPoint3d const& p = e->position_;
        // Parallel-axis rule: each moment takes the squared distance from its
        // axis through the centre of gravity, so wing masses weigh in roll.
        double const dx2 = (cg_.x - p.x) * (cg_.x - p.x);
        double const dy2 = (cg_.y - p.y) * (cg_.y - p.y);
        double const dz2 = (cg_.z - p.z) * (cg_.z - p.z);
        inertia.x += m * (dy2 + dz2) + e->inertia_.x;
        // For the 300 kg and 100 kg points above, the offsets are 0.25 and 0.75 m, so Iyy gets 300
        // * 0.0625 + 100 * 0.5625 = 75 kg m2 plus the points' own moments.
        inertia.y += m * (dx2 + dz2) + e->inertia_.y;
        inertia.z += m * (dx2 + dy2) + e->inertia_.z;
    }
    // If only the inertia overflows, the old one stays while the new mass and centre of gravity
    // are kept.
    if (inertia.isFinite()) inertia_ = inertia;
    inv_mass_ = 1.0 / total_mass_;
}

void VskAircraftMass::updateGfx(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) {
    for (auto const& e : elements_)
        e->updateGfx(dt, aircraft, atmosphere);
}

double VskAircraftMass::fuelInTank(int tank) const {
    // With 30 kg in tank 1 and 20 kg in tank 2, asking for tank 3 gives 50. That figure is from
    // the last sum, while a single tank is read live. Tanks sharing a number are added up, and a
    // number without a tank gives 0.
    if (tank > max_tank_number_) return fuel_mass_;
    double sum = 0.0;
    for (auto const& e : elements_) {
        auto const* f = e->asFuel();
        if (f && f->tank_number_ == tank) sum += f->mass_;
    }
    return sum;
}

void VskAircraftMass::setWater(double) {}

void VskAircraftMass::setWaterFraction(double fraction) {
    // NaN would pass through the clamp below and end up in the masses.
    if (!std::isfinite(fraction)) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    double water = 0.0, change = 0.0;
    for (auto const& e : elements_) {
        auto* w = e->asWaterballast();
        if (!w) continue;
        double const before = w->mass_;
        w->setMass(fraction * w->capacity_);
        // The mass is read back because a tank may limit what it accepts.
        water += w->mass_;
        change += w->mass_ - before;
    }
    water_mass_ = water;
    changed_ = true;
    // Only the difference is applied: two full 50 kg tanks set to 0.4 change a 420 kg total by -60
    // to 360 kg. Centre of gravity and inertia wait for the next step.
    total_mass_ += change;
    if (total_mass_ > 0.0) inv_mass_ = 1.0 / total_mass_;
}

void VskAircraftMass::setFuel(double) {}
