// Damaged autopilot configuration and route files: the readers refuse them
// or read them, never crash, and leave every setting finite. The damage is
// drawn from a fixed seed, so a failure repeats.

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TextDamage.h"
#include "VskAutoPilot.h"

namespace {

// Keys with plain numbers next to speeds with units, so an edit can land in a key, a number or a
// unit.
std::string const config_text =
    "rudder_Kp = 5\nrudder_Ti = 0.5\nrudder_heading_Kp = 0.1\nrudder_aileron_coupling = 1\n"
    "auto_pitch_speed_Kp = 0.06\nauto_pitch_speed_maxpitch = 15\nauto_pitch_altitude_minpitch = -50\n"
    "apitch_Kp = 3\naroll_Kp = 12\nthold_Kp = 0.5\nhhold_roll = 45\ntakeoff_speed = 100 km/h\n"
    "min_climb = 70 kts\nbest_climb = 38.5 m/s\nideal_climb_rate = 500 fpm\n";

// Two blocks with both signs of latitude and a three-digit longitude. One inserted digit is enough
// to leave the valid range: 47.1 can become 947.1.
std::string const route_text =
    "wp {\n name = Start\n lat = 47.1\n lon = 8.2\n}\nwp {\n name = Turn\n lat = -12.5\n lon = 130.25\n}\n";

// A copy with a few characters replaced, inserted or deleted.
std::string damage(std::string const& text, std::mt19937& rng) {
    // Digits, signs and the exponent letter make odd numbers, the brackets, equals sign, hash and
    // newline break the structure, and the last two bytes are a control character and one outside
    // ASCII.
    static char const alphabet[] = "0123456789.-+eE =#{}[]\n abcdKpmhs/\t\x7f\xff";
    // The size less one keeps the literal's closing zero byte out of the alphabet.
    return vttest::damageText(text, rng, std::string_view(alphabet, sizeof(alphabet) - 1));
}

bool finitePid(VskPIDControl const& p) {
    return std::isfinite(p.kp_) && std::isfinite(p.ti_) && std::isfinite(p.td_) && std::isfinite(p.u_min_) &&
           std::isfinite(p.u_max_);
}

TEST(AutoPilotFileFuzz, DamagedFilesAreReadOrRefusedWithFiniteSettings) {
    std::mt19937 rng(vttest::fuzzSeed(30101));
    vttest::TempDir dir;
    int const rounds = vttest::fuzzRounds(400);
    for (int round = 0; round < rounds; ++round) {
        std::string const cfg = dir.write("ap.cfg", damage(config_text, rng));
        // Both files draw from the one generator, so the damage in a round depends on all the
        // rounds before it.
        std::string const route = dir.write("route.dat", damage(route_text, rng));
        VskAutoPilot pilot;
        vttest::StderrCapture quiet;
        // The results are ignored on purpose: a refused file must leave finite settings too.
        pilot.initialize(cfg.c_str());
        pilot.readWayPoints(route.c_str());
        quiet.text();
        SCOPED_TRACE(round);
        for (VskPIDControl const* p : {&pilot.rudder_pid_, &pilot.rudder_heading_pid_, &pilot.speed_pitch_pid_,
                                        &pilot.altitude_pitch_pid_, &pilot.roll_pid_, &pilot.pitch_pid_,
                                        &pilot.track_pid_})
            ASSERT_TRUE(finitePid(*p));
        ASSERT_TRUE(std::isfinite(pilot.max_bank_));
        ASSERT_TRUE(std::isfinite(pilot.takeoff_speed_) && std::isfinite(pilot.min_climb_speed_) &&
                    std::isfinite(pilot.best_climb_speed_) && std::isfinite(pilot.ideal_climb_rate_));
        // A NaN coordinate also fails these bounds, since comparing it with anything is false.
        for (VskWayPoint const& wp : pilot.waypoints_) {
            ASSERT_LE(std::fabs(wp.latitude), 90.0);
            ASSERT_LE(std::fabs(wp.longitude), 180.0);
        }
    }
}

}  // namespace
