/*
 * Converts flight values and control positions into pixel offsets, angles and fractions. The
 * functions keep no state and can be called in any order. Both deviations come out signed and held
 * to -1..1, while the bar segments use only the size of their fraction, so the side to draw on is
 * the caller's choice. The track angle is in the form the wind arrow takes.
 */
#include "hud/VskHUDFigures.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "VskAircraftState.h"

namespace VskHUDFigures {

// A fraction of 0.5 gives 40 px and the stretches 4-12, 14-22, 24-32 and 34-40, the last one cut
// short.
std::vector<Segment> barSegments(double fraction) {
    std::vector<Segment> out;
    int const length = static_cast<int>(std::clamp(std::abs(fraction), 0.0, 1.0) * bar_length);
    if (length <= 4) return out;
    for (int i = 4; i < length;) {
        int const end = std::min(length, i + 8);
        out.push_back({i, end});
        i = end + 2;
    }
    return out;
}

double courseDeviation(double bearing_deg, double track_deg) {
    double d = bearing_deg - track_deg;
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    return std::clamp(d / 60.0, -1.0, 1.0);
}

double stfDeviation(double ground_speed_kmh, double stf_kmh) {
    return std::clamp((ground_speed_kmh - stf_kmh) / 50.0, -1.0, 1.0);
}

bool finalGlideHeight(double altitude, double target_elevation, double dist, double avg_kmh, double sink,
                      double& height) {
    // The sink is negative, so the distance term takes height away: 3000 m at 108 km/h with -1 m/s
    // costs 100 m.
    double const g = altitude - target_elevation + dist / ((avg_kmh / 3.6) / sink);
    // std::clamp passes a NaN straight through.
    if (std::isnan(g)) return false;
    height = std::clamp(g, -9999.0, 9999.0);
    return true;
}

// The wind vector points where the air goes, so half a turn is added to get where it comes from.
// Wind from the north on a track of 90 degrees puts the cockpit arrow at 270, on the left.
WindArrow windArrow(double wind_north, double wind_east, bool cockpit_view, double track_deg) {
    double const alpha = std::atan2(wind_east, wind_north);
    if (cockpit_view) {
        double const h = track_deg > 180.0 ? track_deg - 360.0 : track_deg;
        return {alpha + Amx::pi - h * Amx::deg_to_rad, 0.0};
    }
    double theta = alpha + Amx::pi;
    if (theta > 2.0 * Amx::pi) theta -= 2.0 * Amx::pi;
    return {theta, track_deg};
}

double trackAngle(VskAircraftState const& state) {
    double const n = state.v_ned_.x, e = state.v_ned_.y;
    // Below 1 mm/s the velocity gives no usable direction.
    if (n * n + e * e < 1e-6) return state.heading_deg_;
    double const t = std::atan2(e, n) * Amx::rad_to_deg;
    return t < 0.0 ? t + 360.0 : t;
}

Point stickMarker(double aileron, double elevator, double trim, int w) {
    return {static_cast<float>(w - 50 + 30.0 * aileron),
            static_cast<float>(50.0 - 30.0 * std::clamp(elevator + trim, -1.0, 1.0))};
}

float pedalMarkerX(double rudder, int w) { return static_cast<float>(w - 50 + 30.0 * rudder); }

float retractedAtTopY(double value) { return static_cast<float>(80.0 - 60.0 * value); }

float idleAtBottomY(double value) { return static_cast<float>(20.0 + 60.0 * value); }

}  // namespace VskHUDFigures
