/*
 * Supplies what the engines share: the airflow at the engine's own position, the reading of that
 * position, and the slipstream speed derived from thrust.
 */
#include "engines/VskEngineModel.h"

#include <cmath>
#include <vector>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraftState.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskDigest.h"

VskEngineModel::VskEngineModel() { slipstream_filter_.tau_ = 1.0; }

VskEngineModel::~VskEngineModel() = default;

void VskEngineModel::calcLocalState(VskAircraftState const& state, VskAtmosphere const& atmosphere) {
    calcVelocity(state.v_body_, state.omega_);
    rates_ = state.omega_;

    AmxPoint3d const pb = state.body_to_earth_ * point_;
    AmxVector3d const p = AmxVector3d(pb.x, pb.y, pb.z) + state.pos_ecef_;
    double const r = p.length();
    // At the earth's centre there is no direction to take a latitude from, so the wind is left
    // out.
    if (r > 0.0) {
        double const lon = std::atan2(p.y, p.x) * Amx::rad_to_deg;
        // Rounding can push the ratio just past 1, where acos gives NaN; hence the clamp. A ratio
        // of 0.5 gives 60 degrees from the pole, so latitude 30.
        double const lat = 90.0 - std::acos(std::fmax(-1.0, std::fmin(1.0, p.z / r))) * Amx::rad_to_deg;
        double const alt = r - Vsk::earth_radius;
        AmxVector3d const wind = atmosphere.getWinds(lat, lon, alt, state.search_triangle_);
        v_local_ -= state.local_to_body_ * wind;
    }
    calcAbsVelocity();
}

bool VskEngineModel::readPosition(KbxCfgFile& cfg, char* line, MD5& digest, char const* error) {
    std::vector<double> values;
    bool const read = cfg.getRealArray(line, "position", values);
    Vsk::digestReals(digest, values);
    AmxPoint3d p;
    bool const three = read && values.size() == 3;
    if (three) p.set(values[0], values[1], values[2]);
    if (!three || !p.isFinite()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, error);
        return false;
    }
    // Turns x and z round before the offset is added, so the offset is always in the model's own
    // axes.
    if (aero_coordinate_system_) p.set(-p.x, p.y, -p.z);
    point_ = p + position_offset_;
    return true;
}

void VskEngineModel::updateSlipstream(double thrust, double rho, double disc_area, double dt) {
    if (thrust > 0.0 && rho > 0.0) {
        // 600 N over 2 m2 at 1.2 kg/m3 gives 22.4 m/s before filtering. The area must be above
        // zero.
        double const vs = slipstream_filter_.eval(std::sqrt(2.0 * thrust / (rho * disc_area)), dt);
        slipstream_.set(-vs, 0.0, 0.0);
    } else {
        slipstream_.set(0.0, 0.0, 0.0);
    }
}
