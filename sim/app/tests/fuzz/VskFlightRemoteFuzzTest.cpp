// Seeded random remote-control lines, built from the real keywords with
// damaged, huge, missing or non-numeric arguments and from raw bytes: the
// flight never crashes and every control stays within its range.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "flight/VskFlightModule.h"

namespace {

char const* const keywords[] = {"AIL",  "ELE",  "ABK",  "FLP",  "RUD",  "GEAR", "WTR",  "THR",   "PIT",   "WBK",
                                "PBK",  "PRBK", "IGN",  "MIX",  "MAG",  "FUV",  "FUT",  "FUP",   "PRM",   "CHT",
                                "CWFP", "TRM",  "ENST", "DCMP", "EEXT", "ERET", "TBO",  "PANH",  "PANV",  "ZOOM",
                                "HUD",  "JOY",  "VIEW", "CPT",  "TRK",  "LAB",  "PIC",  "TSK",   "THM",   "VEC",
                                "AC",   "APHDG", "APSPD", "APROL", "APRUD", "APSPDC", "SRT", "PAUSE", "CHAT", "HELP",
                                "QUIT", "RST",  "MAP",  "FLT",  "PASSES", "THML"};
char const* const numbers[] = {"0", "1", "-1", "0.5", "1e38", "-1e38", "nan", "inf", "-inf", "2147483648",
                               "-2147483649", "abc", "", "3x", "0x10", "1e-45", "99999999999999999999"};

std::string randomLine(std::mt19937& rng) {
    std::string line;
    if (rng() % 8 == 0) {
        std::size_t const n = rng() % 200;
        for (std::size_t i = 0; i < n; ++i) line += static_cast<char>(rng() & 0xff);
        return line + "\n";
    }
    line = keywords[rng() % std::size(keywords)];
    int const args = static_cast<int>(rng() % 4);
    for (int i = 0; i < args; ++i) line += std::string(rng() % 5 == 0 ? "\t" : " ") + numbers[rng() % std::size(numbers)];
    if (rng() % 10 == 0) line += std::string(rng() % 5000, 'x');
    return line + (rng() % 6 == 0 ? "\r\n" : "\n");
}

class FuzzFlight : public VskFlightModule {
public:
    FuzzFlight() : VskFlightModule(nullptr) {
        resizeEvent(800, 600);
        auto* a = new VskAircraft;
        a->controls_ = new VskAircraftControls;
        a->autopilot_ = new VskAutoPilot;
        a->controls_->fuel_valve_limit_ = 2;
        addAircraft(a);
        player_aircraft_ = a;
        setCurrentAircraft(a);
    }
    // No windows or network here: the chat only counts.
    bool sendChatMessage(char const* text) override {
        chat_bytes_ += std::string(text).size();
        return true;
    }
    std::size_t chat_bytes_ = 0;
};

TEST(VskFlightRemoteFuzz, RandomLinesKeepEveryControlInRange) {
    std::mt19937 rng(6070);
    FuzzFlight flight;
    VskAircraftControls const& c = *flight.player_aircraft_->controls_;
    for (int i = 0; i < 20000; ++i) {
        std::string const line = randomLine(rng);
        SCOPED_TRACE(line.substr(0, 60));
        flight.parseRemoteControl(line);
        for (double v : {c.ailerons_, c.elevator_, c.pedals_}) ASSERT_TRUE(v >= -1.0 && v <= 1.0) << v;
        for (double v : {c.throttle_, c.airbrakes_, c.mixture_, c.prop_brake_, c.prop_pitch_lever_, c.turbo_lever_})
            ASSERT_TRUE(v >= 0.0 && v <= 1.0) << v;
        ASSERT_TRUE(c.magnetos_ >= 0 && c.magnetos_ <= 3);
        ASSERT_TRUE(c.fuel_valve_ >= 0 && c.fuel_valve_ <= 3);
        ASSERT_TRUE(flight.hud_.hud_mode_ >= 0 && flight.hud_.hud_mode_ <= 2);
        ASSERT_TRUE(flight.timeScale() >= 0.5 && flight.timeScale() <= 64.0);
    }
}

}  // namespace
