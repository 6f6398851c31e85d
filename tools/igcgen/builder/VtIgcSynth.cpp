#include "VtIgcSynth.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double earth_radius = 6378000.0;  // the simulator's sphere, m
constexpr double wait_time = 30.0;          // s on the field before the tow

// Where the glider is at each moment: north and east of the field (m),
// height above it (m).
struct State {
    double north = 0, east = 0, height = 0, heading = 0;  // heading in degrees
};

void advance(State& s, double speed, double dt) {
    double const h = s.heading * pi / 180.0;
    s.north += speed * std::cos(h) * dt;
    s.east += speed * std::sin(h) * dt;
}

}  // namespace

double VtIgc::releaseTime(Flight const& f) { return wait_time + f.tow_time; }

IGC::LogFile VtIgc::synthesize(Flight const& f) {
    IGC::LogFile log;
    log.manufacturer_ = "XVT";
    log.logger_id_ = "IGG";
    log.date_ = f.date;
    log.pilot_ = f.pilot;
    log.glider_type_ = f.glider_type;
    log.glider_id_ = f.glider_id;
    log.competition_id_ = f.comp_id;
    // Altitudes above the sphere as the simulator's own records hold them:
    // replayed without a terrain correction.
    log.fr_type_ = "Ventara";
    log.gps_ = "synthesized";

    double const dt = f.interval > 0 ? f.interval : 1;
    double const release = releaseTime(f);
    double const release_turn = 10.0;  // s turning away after the release
    double const circle = f.turns * f.turn_time;
    double const cycle = circle + f.glide_time;
    double const total = release + release_turn + f.climbs * cycle;
    State s;
    s.heading = f.tow_heading;
    double const turn_rate = (f.left_turns ? -360.0 : 360.0) / f.turn_time;  // degrees/s
    for (double t = 0; t <= total + 1e-9; t += dt) {
        if (t > 0) {
            double const prev = t - dt;
            if (prev < wait_time) {
                // On the field.
            } else if (prev < release) {
                advance(s, f.tow_speed, dt);
                s.height += f.tow_climb * dt;
            } else if (prev < release + release_turn) {
                // Off the rope: a turn to the right, a little height lost.
                s.heading += 9.0 * dt;
                advance(s, f.glide_speed, dt);
                s.height -= 0.5 * dt;
            } else {
                double const into = std::fmod(prev - release - release_turn, cycle);
                if (into < circle) {
                    s.heading += turn_rate * dt;
                    advance(s, f.circle_speed, dt);
                    s.height += f.climb_rate * dt;
                } else {
                    // The glides turn a third of a circle each time: the
                    // flight stays about the field.
                    if (into - circle < dt) s.heading += 120.0;
                    advance(s, f.glide_speed, dt);
                    s.height -= f.glide_sink * dt;
                }
            }
            s.heading = std::fmod(s.heading + 360.0, 360.0);
        }
        double const lat = f.lat + s.north / earth_radius * 180.0 / pi;
        double const lon = f.lon + s.east / (earth_radius * std::cos(f.lat * pi / 180.0)) * 180.0 / pi;
        int const alt = static_cast<int>(std::lround(f.elevation + s.height));
        int const clock = (f.start + static_cast<int>(std::lround(t))) % 86400;
        log.addFix(clock / 3600, clock / 60 % 60, clock % 60, lat, lon, alt, alt);
    }
    return log;
}
