// Lines from the remote-control port run on a flight with a fake player
// aircraft: the controls set to absolute values within their ranges, the
// views, the autopilot holds, and lines that are wrong in some way.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeTerrain.h"
#include "LogCapture.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskRemoteControl.h"
#include "flight/VskFlightModule.h"
#include "setup/VskFlightRules.h"

namespace {

// Feeds lines of the remote protocol to a flight with one hand-built aircraft and checks the state
// they leave behind. Each test makes its own GroundedFlight, whose constructor gives the aircraft
// its controls and autopilot before it becomes the player's and the current one. run() hands a
// line straight to the parser; only the flood test goes through the queue of VskRemoteControl,
// where a call of runRemoteControl() stands for a frame. The ground lies at 200 m and the aircraft
// starts at 1000 m, so it is airborne until a test lowers it.
class GroundedFlight : public VskFlightModule {
public:
    GroundedFlight() : VskFlightModule(nullptr) {
        resizeEvent(1024, 768);
        aircraft_ = new VskAircraft;  // the flight deletes it
        aircraft_->controls_ = new VskAircraftControls;
        aircraft_->autopilot_ = new VskAutoPilot;
        // A limit of 2 makes 3 the highest selector position, which the FUV and FUT cases below
        // rely on.
        aircraft_->controls_->fuel_valve_limit_ = 2;
        aircraft_->gear_.gear_height_ = 1.5;
        aircraft_->alt_ = 1000.0;
        addAircraft(aircraft_);
        player_aircraft_ = aircraft_;
        setCurrentAircraft(aircraft_);
    }
    // ground_ is built before the constructor's body runs, so code called from there can already
    // ask for the terrain.
    TzxGroundQuery const& terrain() const override { return ground_; }
    void run(std::string const& line) { parseRemoteControl(line + "\n"); }
    // Notes the text before the base class handles it, so chat_ shows exactly what the parser
    // passed on.
    bool sendChatMessage(char const* text) override {
        chat_.push_back(text);
        return VskFlightModule::sendChatMessage(text);
    }
    std::vector<std::string> chat_;
    VskAircraftControls& c() { return *aircraft_->controls_; }
    // The cast is unchecked and holds because the constructor put a VskAutoPilot there; a test
    // that swaps in another type must not use ap().
    VskAutoPilot& ap() { return *static_cast<VskAutoPilot*>(aircraft_->autopilot_); }

    vttest::FakeTerrain ground_{200.0};
    VskAircraft* aircraft_;
};

struct ControlCase {
    char const* line;
    // Fits fields of type double only; magnetos and fuel valve are compared as whole numbers in
    // tables of their own.
    double VskAircraftControls::*member;
    double expected;
};

TEST(VskFlightRemote, ControlsTakeAbsoluteValuesWithinTheirRanges) {
    GroundedFlight flight;
    using C = VskAircraftControls;
    // Arguments are read as float and then widened, so 0.3 arrives as about 0.300000012 and needs
    // 0.3f as its expected value; 0.5, 0.25 and 0.75 are exact in both types. The rows share one
    // flight and run in order, so "AIL -2" leaves the ailerons at -1 for the check after the loop.
    // The trim is not cut to 1: "TRM 5" gives 5.
    ControlCase const cases[] = {
        {"AIL 0.3", &C::ailerons_, 0.3f},      {"AIL -2", &C::ailerons_, -1.0},   {"ELE 1.5", &C::elevator_, 1.0},
        {"RUD -0.25", &C::pedals_, -0.25},     {"THR 1.7", &C::throttle_, 1.0},   {"THR -3", &C::throttle_, 0.0},
        {"MIX 0.5", &C::mixture_, 0.5},        {"PRBK 9", &C::prop_brake_, 1.0},  {"TRM 5", &C::elevator_trim_, 5.0},
        {"PIT -1", &C::prop_pitch_lever_, 0.0}, {"TBO 0.75", &C::turbo_lever_, 0.75},
        {"ABK 0.6", &C::airbrakes_, 0.6f},     {"ABK 4", &C::airbrakes_, 1.0},
    };
    for (auto const& k : cases) {
        flight.run(k.line);
        EXPECT_DOUBLE_EQ(flight.c().*k.member, k.expected) << k.line;
    }
    // Keywords count their case; a line without a known keyword changes
    // nothing.
    flight.run("ail 0.9");
    // Starts with the known word AIL, so this also shows that a keyword must match whole and not
    // just by its first letters.
    flight.run("AILERON 0.9");
    EXPECT_DOUBLE_EQ(flight.c().ailerons_, -1.0);

    // Out-of-range positions are clamped to 0 and 3 rather than refused.
    struct { char const* line; int expected; } const magnetos[] = {{"MAG 7", 3}, {"MAG -1", 0}, {"MAG 2", 2}};
    for (auto const& k : magnetos) {
        flight.run(k.line);
        EXPECT_EQ(flight.c().magnetos_, k.expected) << k.line;
    }
    // Two tanks: the selector stops past the last one, also for FUT.
    struct { char const* line; int expected; } const valves[] = {{"FUV 9", 3}, {"FUV -4", 0}, {"FUT 7", 3}, {"FUT 1", 1}};
    for (auto const& k : valves) {
        flight.run(k.line);
        EXPECT_EQ(flight.c().fuel_valve_, k.expected) << k.line;
    }
    flight.run("IGN 1");
    // Carburettor heat is a switch here: 0.5 counts as on, though cut to a whole number it would
    // be 0.
    flight.run("CHT 0.5");
    EXPECT_TRUE(flight.c().ignition_);
    EXPECT_TRUE(flight.c().carb_heat_);
}

TEST(VskFlightRemote, BrakesAndGear) {
    GroundedFlight flight;
    // Wheel brake coupled to the airbrakes: only the airbrakes move it.
    flight.c().wheelbrakes_on_airbrakes_ = true;
    // The coupling is not one to one: 0.9 of airbrake gives 0.5 of wheel brake.
    flight.run("ABK 0.9");
    EXPECT_NEAR(flight.c().wheel_brake_, 0.5, 1e-6);
    flight.c().parking_brake_ = true;
    // While coupled, WBK leaves the wheel brake at 0.5 but still releases the parking brake, so
    // the word is not ignored altogether.
    flight.run("WBK 0.7");
    EXPECT_NEAR(flight.c().wheel_brake_, 0.5, 1e-6);
    EXPECT_FALSE(flight.c().parking_brake_);
    flight.c().wheelbrakes_on_airbrakes_ = false;
    flight.run("WBK 0.7");
    EXPECT_DOUBLE_EQ(flight.c().wheel_brake_, 0.7f);

    // In the air the gear goes up and comes down; not a toggle.
    flight.c().gear_down_ = true;
    flight.run("GEAR 0");
    EXPECT_FALSE(flight.c().gear_down_);
    flight.run("GEAR 1");
    // The repeat is the point: a toggle would have raised the gear again.
    flight.run("GEAR 1");
    EXPECT_TRUE(flight.c().gear_down_);
    // On the ground (within the gear's reach) nothing moves.
    flight.aircraft_->alt_ = 201.0;
    // At 201 m the aircraft is 1 m above the ground, less than the gear height of 1.5 m, so the
    // word to raise the gear is ignored.
    flight.run("GEAR 0");
    EXPECT_TRUE(flight.c().gear_down_);
}

TEST(VskFlightRemote, AutopilotHolds) {
    GroundedFlight flight;
    VskAutoPilot& ap = flight.ap();
    flight.run("APHDG 1 270");
    EXPECT_DOUBLE_EQ(ap.heading_target_, 270.0);
    // One word switches three parts on together: bank for heading, roll and rudder. Switching it
    // off must release all of them unless auto rudder claims the last.
    EXPECT_TRUE(ap.heading_bank_on_ && ap.roll_on_ && ap.rudder_on_);
    // Under bank hold the rudder is the autopilot's.
    flight.run("APRUD 1");
    EXPECT_FALSE(flight.auto_rudder_);
    flight.run("APHDG 0");
    EXPECT_FALSE(ap.heading_bank_on_ || ap.roll_on_ || ap.rudder_on_);
    flight.run("APRUD 1");
    EXPECT_TRUE(flight.auto_rudder_);
    EXPECT_TRUE(ap.rudder_on_);
    // The rudder stays held by auto rudder when the heading hold goes.
    flight.run("APHDG 1 90");
    flight.run("APHDG 0");
    EXPECT_TRUE(ap.rudder_on_);

    // The argument is in km/h and the target in m/s: 90 / 3.6 = 25. Speed is held with pitch, so
    // both flags go on and off together.
    flight.run("APSPD 1 90");
    EXPECT_DOUBLE_EQ(ap.speed_target_, static_cast<double>(90.0f / 3.6f));
    EXPECT_NEAR(ap.speed_target_, 25.0, 1e-5);
    EXPECT_TRUE(ap.speed_pitch_on_ && ap.pitch_on_);
    flight.run("APSPD 0");
    EXPECT_FALSE(ap.speed_pitch_on_ || ap.pitch_on_);

    flight.run("APROL 1 20");
    // Degrees come in and radians are stored: 20 degrees are about 0.349. Holding a bank must not
    // bring the heading hold with it.
    EXPECT_NEAR(ap.roll_target_, 20.0 * 3.14159265 / 180.0, 1e-6);
    EXPECT_TRUE(ap.roll_on_);
    EXPECT_FALSE(ap.heading_bank_on_);
}

TEST(VskFlightRemote, ViewsWindowsAndTheFlight) {
    LogCapture log(Kbx::LOG_WARNING);
    GroundedFlight flight;
    flight.run("VIEW 1");
    EXPECT_EQ(flight.curr_cam_, &flight.spot_cam_);
    // A view number outside the known ones keeps the camera and logs a warning. These two lines
    // account for the count of 2 at the end of the test.
    flight.run("VIEW 7");
    flight.run("VIEW -1");
    EXPECT_EQ(flight.curr_cam_, &flight.spot_cam_);
    flight.run("VIEW 0");
    EXPECT_EQ(flight.curr_cam_, &flight.cockpit_cam_);
    flight.run("VIEW 5");
    EXPECT_EQ(flight.curr_cam_, &flight.chase_cam_);
    flight.run("VIEW 3");
    EXPECT_EQ(flight.curr_cam_, &flight.flyby_cam_);

    // Unlike VIEW, HUD clamps its number: 9 becomes 2 and -3 becomes 0.
    flight.run("HUD 9");
    EXPECT_EQ(flight.hud_.hud_mode_, 2);
    flight.run("HUD -3");
    EXPECT_EQ(flight.hud_.hud_mode_, 0);
    flight.run("CPT 0");
    EXPECT_FALSE(flight.show_cockpit_);
    flight.run("PIC");
    EXPECT_TRUE(flight.screenshot_pending_);

    // Lines run while paused: PAUSE 0 resumes a single-player flight.
    flight.pause(true);
    flight.run("PAUSE 0");
    EXPECT_FALSE(flight.paused());
    flight.run("PAUSE 1");
    EXPECT_TRUE(flight.paused());

    // With others there is no pause: the autopilot holds speed and bank.
    flight.multiplayer_ = true;
    flight.run("PAUSE 1");
    EXPECT_TRUE(flight.paused());
    // These flags and the notice tell the multiplayer path from the single-player one.
    EXPECT_TRUE(flight.ap().speed_pitch_on_);
    EXPECT_TRUE(flight.ap().roll_on_);
    EXPECT_EQ(flight.notices().back().text, "Auto Pilot ON");
    flight.run("PAUSE 0");
    EXPECT_FALSE(flight.ap().speed_pitch_on_);
    EXPECT_EQ(flight.notices().back().text, "Auto Pilot OFF");
    flight.multiplayer_ = false;

    // AC counts from 1: the first aircraft is the player's.
    auto* other = new VskAircraft;
    flight.addAircraft(other);
    // Numbers follow the order of adding, so the aircraft just added is 2.
    flight.run("AC 2");
    EXPECT_EQ(flight.viewedAircraft(), other);
    flight.run("AC 1");
    EXPECT_EQ(flight.viewedAircraft(), flight.aircraft_);

    auto const texts = log.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Unknown camera mode for VIEW command"), 2);
}

TEST(VskFlightRemote, BadArgumentsChangeNothing) {
    LogCapture log(Kbx::LOG_DEBUG);
    GroundedFlight flight;
    // Values other than 0, so that a failed conversion written through as 0 would show.
    flight.c().throttle_ = 0.4;
    flight.c().magnetos_ = 2;
    for (char const* line : {"THR", "THR abc", "MAG x", "APHDG 1", "APHDG", "VIEW", "HUD one"}) flight.run(line);
    EXPECT_DOUBLE_EQ(flight.c().throttle_, 0.4);
    EXPECT_EQ(flight.c().magnetos_, 2);
    // "APHDG 1" has its switch but no heading; the line is refused whole instead of turning the
    // hold on without a target.
    EXPECT_FALSE(flight.ap().heading_bank_on_);
    auto const texts = log.texts();
    // The message names the keyword and not the argument, so "THR" and "THR abc" log the same
    // text; the other words do not add to this count.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Remote control: bad or missing argument in \"THR\""), 2);
}

TEST(VskFlightRemote, ChatKeepsItsLeadingBlankAndRunsNoLocalCommand) {
    GroundedFlight flight;
    // The options are static and shared by the whole test program, so the test compares with the
    // value found instead of assuming one.
    bool const debug = VskApplication::opts_.debug_mode;
    flight.run("CHAT hello there");
    flight.run("CHAT /debug");
    flight.run("CHAT\t/debug");
    EXPECT_EQ(VskApplication::opts_.debug_mode, debug);
    // The blank or tab after CHAT stays in front, so the slash is never the first character of the
    // text.
    EXPECT_EQ(flight.chat_, (std::vector<std::string>{" hello there", " /debug", "\t/debug"}));
    flight.run("CHAT " + std::string(5000, 'x'));
    // The blank and 5000 letters make 5001 characters, of which 4095 reach the chat.
    EXPECT_EQ(flight.chat_.back().size(), 4095u);
}

TEST(VskFlightRemote, AFrameRunsAtMostItsShareOfAFlood) {
    GroundedFlight flight;
    flight.remote_control_ = std::make_unique<VskRemoteControl>();
    std::string flood;
    // Each line sets the trim to its own number, so the trim tells which line ran last.
    for (int i = 0; i < 1000; ++i) flood += "TRM " + std::to_string(i) + "\n";
    flight.remote_control_->receiveBytes(flood.data(), flood.size());
    flight.runRemoteControl();
    EXPECT_DOUBLE_EQ(flight.c().elevator_trim_, 63.0);
    flight.runRemoteControl();
    EXPECT_DOUBLE_EQ(flight.c().elevator_trim_, 127.0);
    // The queue kept the first lines it could hold; the rest were dropped.
    for (int frame = 0; frame < 10; ++frame) flight.runRemoteControl();
    // Twelve frames run at most 12 * 64 = 768 lines. A max_queued above that needs more frames
    // here, and one above 1000 a longer flood.
    EXPECT_DOUBLE_EQ(flight.c().elevator_trim_, static_cast<double>(VskRemoteControl::max_queued - 1));
}

}  // namespace
