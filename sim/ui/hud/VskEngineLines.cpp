/*
 * Formats an engine's state as text rows, converting the model's units for display. The first two
 * rows come for every engine; its dynamic type then decides what follows, and an engine of neither
 * type gets just those two.
 */
#include "hud/VskEngineLines.h"

#include <cmath>
#include <cstdio>

#include "engines/VskCombustionEngine.h"
#include "engines/VskElectricEngine.h"
#include "engines/VskEngineModel.h"

namespace {

// 100 rad/s is about 955 rpm.
constexpr double rad_s_to_rpm = 60.0 / (2.0 * M_PI);

// Cuts a row at 159 characters. The arguments go through varargs, so each must match its
// conversion in fmt.
template <class... A>
std::string format(char const* fmt, A... args) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

}  // namespace

std::vector<std::string> VskEngineLines::lines(VskEngineModel const& engine) {
    std::vector<std::string> out;
    out.push_back(format("rpm: %.0lf T: %.0lfN n: %.2lf P: %.1lf kW", engine.omega_ * rad_s_to_rpm, engine.force_.x,
                         engine.omega_ * rad_s_to_rpm / 60.0, engine.power_ / 1000.0));
    out.push_back(format("prop: %.01f rpm, pos %0.1f (%0.1f pi)", engine.prop_omega_ * rad_s_to_rpm,
                         engine.prop_angle_, engine.prop_angle_ / (2.0 * M_PI)));
    if (auto const* e = dynamic_cast<VskElectricEngine const*>(&engine))
        out.push_back(format("U: %.1lfV Ucell: %.2lfV I: %.2lfA T: %.1lfNm", e->voltage_, e->cell_voltage_,
                             e->current_, e->motor_torque_));
    // A flow of 0.01 kg/s is 36 kg an hour, and 36 / 0.72 = 50 litres an hour.
    if (auto const* c = dynamic_cast<VskCombustionEngine const*>(&engine)) {
        // The model meters kilograms a second; the line reads litres an hour.
        out.push_back(format("fuelflow: %.1lfl/h torque: %.1lfNm", c->fuelFlow() * 3600.0 / fuel_density,
                             c->engine_torque_));
        // Oil in kelvin, as the model and its gauge keep it.
        out.push_back(format("EGT: %.1lf Oil: %.1lf Man.prs: %.1lf bar", c->gas_temperature_, c->oil_temperature_,
                             c->manifold_pressure_ / 100000.0));
    }
    return out;
}
