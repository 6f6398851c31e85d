// The aircraft's sound set: its configuration file and what each frame asks
// of its sounds, on a loopback device (samples need a context).

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAircraftSound.h"
#include "VskSoundEnv.h"
#include "engines/VskElectricEngine.h"
#include "engines/VskSimpleEngine.h"
#include "gear/VskGearPart.h"
#include "mass/VskAircraftMass.h"

using namespace soundtest;

namespace {

constexpr double pi = std::numbers::pi;

// Every block kind, each with its own sample.
char const* const full_config = R"(# a glider with a retractable engine
wind {
  sample = wind.wav
  speed_min = 50
  speed_max = 150
  gain = 0.8
}
wind {
  sample = wind.wav
}
gear_wind {
  sample = wind.wav
  speed_min = 0
  speed_max = 100
}
airbrake_wind {
  sample = wind.wav
  speed_max = 100
  quad_gain = true
}
slip_wind {
  sample = wind.wav
}
stall_wind {
  sample = wind.wav
}
vario {
  lift_sample = tone.wav
  sink_sample = tone.wav
}
gear_ext {
  sample = click.wav
}
gear_ret {
  sample = click.wav
  gain = 0.5
}
flaps_ext {
  sample = click.wav
}
airbrakes_ext {
  sample = click.wav
}
release {
  sample = click.wav
}
crash {
  sample = click.wav
}
creak {
  sample = click.wav
}
impact {
  sample = click.wav
}
gear_part {
  name = main
  sample = roll.wav
  contact = click.wav
}
gear_part {
  name = nosewheel
  sample = roll.wav
  contact = click.wav
}
engine_part {
  pylon_sample = wind.wav
  idle_sample = tone.wav
  full_sample = tone.wav
  start_sample = click.wav
  stop_sample = click.wav
  extend_sample = click.wav
  retract_sample = click.wav
  seek_sample = tone.wav
  idle_gain = 0.6
}
)";

// Gives each test a loopback context, an empty sound registry, the four samples that full_config
// names and an aircraft with controls and a single gear part, "main". Time on the loopback device
// moves only when render() asks for samples, so a one-shot started by frame() is certain to be
// still playing until then.
class AircraftSound : public ::testing::Test {
protected:
    void SetUp() override {
        useNullBackend();
        VskSoundEnv::clearSounds();
        ASSERT_TRUE(env_.initializeLoopback(44100));
        // A tenth of a second each (4410 samples at 44100 Hz); the click below lasts a hundredth,
        // short enough for render() to play it out.
        for (char const* name : {"wind.wav", "tone.wav", "roll.wav"}) dir_.write(std::string("sound/") + name, wavFile(square16(4410)));
        dir_.write("sound/click.wav", wavFile(square16(441)));
        aircraft_.controls_ = new VskAircraftControls;
        // Full volume, so that a tone's gain is the set's own gain, 0.7 by default.
        aircraft_.controls_->vario_volume_ = 1.0f;
        auto* part = new VskGearPart;
        part->name_ = "main";
        aircraft_.gear_.parts_.push_back(part);
        module_.user_ = &aircraft_;
    }
    // Runs while env_ still has its context, so sounds held only by the registry delete their
    // sources in the context that made them.
    void TearDown() override { VskSoundEnv::clearSounds(); }

    std::string config(std::string const& text) { return dir_.write("sound.cfg", text); }
    // One frame: the set's update, then the push.
    void frame(VskAircraftSound& s, VskAircraft const& a) {
        // The set only stores what it wants of its sounds; the push after it makes the sources, so
        // source_ can be checked once frame() returns.
        s.update(a, module_);
        VskSoundEnv::update();
    }
    // Renders longer than every one-shot sample.
    void render() {
        // 2048 frames outlast the 441 of a click. The push that follows is needed too: it is
        // VskSound::update that finds the source stopped, clears playing_ and deletes the source.
        std::vector<float> out(2048);
        env_.render(out.data(), int(out.size()));
        VskSoundEnv::update();
    }

    VskSoundEnv env_;
    vttest::TempDir dir_;
    vttest::FakeSimulation sim_;
    // Takes a reference to sim_, which must therefore be declared before it.
    vttest::FakeFlightModule module_{sim_};
    VskAircraft aircraft_;
};

}  // namespace

// Reads full_config once and checks that each kind of block ends up in its own member. The
// nosewheel block names a part the fixture's aircraft lacks, which must be logged without failing
// the whole file.
TEST_F(AircraftSound, EveryBlockKindMakesItsSounds) {
    VskAircraftSound s;
    vttest::StderrCapture err;
    ASSERT_TRUE(s.initialize(config(full_config).c_str(), aircraft_));
    EXPECT_NE(err.text().find("Couldn't find gear part 'nosewheel'"), std::string::npos);
    EXPECT_EQ(s.wind_.size(), 2u);
    EXPECT_EQ(s.gear_wind_.size(), 1u);
    EXPECT_EQ(s.airbrake_wind_.size(), 1u);
    EXPECT_EQ(s.slip_wind_.size(), 1u);
    EXPECT_EQ(s.stall_wind_.size(), 1u);
    // The list needs one pointer type; pylon_ refers to the derived interpolator, hence the cast.
    for (VskSound* p : {s.lift_.get(), s.sink_.get(), s.gear_ext_.get(), s.gear_ret_.get(), s.flaps_ext_.get(),
                        s.airbrakes_ext_.get(), s.release_.get(), s.crash_.get(), s.creak_.get(), s.impact_.get(),
                        static_cast<VskSound*>(s.pylon_.get()), s.idle_.get(), s.full_.get(), s.start_.get(),
                        s.stop_.get(), s.extend_.get(), s.retract_.get(), s.seek_.get()})
        EXPECT_NE(p, nullptr);
    // The unknown part is kept but has no part to sound for.
    ASSERT_EQ(s.gear_sounds_.size(), 2u);
    EXPECT_EQ(s.gear_sounds_[0].part, aircraft_.gear_.parts_[0]);
    EXPECT_EQ(s.gear_sounds_[1].part, nullptr);

    EXPECT_FLOAT_EQ(s.wind_[0]->in_max_, 150.0f);
    EXPECT_FLOAT_EQ(s.wind_[0]->max_gain_, 0.8f);
    EXPECT_TRUE(s.airbrake_wind_[0]->quad_);
    // The slip and stall blocks give only a sample, so the 5 here and the 20 below must come from
    // the reading of the block: the interpolator's own second range is 0 to 1.
    EXPECT_FLOAT_EQ(s.slip_wind_[0]->in2_min_, 5.0f);
    EXPECT_FLOAT_EQ(s.stall_wind_[0]->in2_max_, 20.0f);
    EXPECT_FLOAT_EQ(s.gear_ret_->gain_, 0.5f);
    EXPECT_TRUE(s.lift_->looping_);
    EXPECT_FALSE(s.gear_ext_->looping_);
    EXPECT_DOUBLE_EQ(s.idle_gain_, 0.6);
    EXPECT_DOUBLE_EQ(s.full_gain_, 1.0);  // no full_gain key
}

// Puts one setting at a time into a vario block and compares the member it ends in. The cases
// expect vario_speed between 0.05 and 1, vario_base between 0.1 and 2 and sink_limit no higher
// than 0, while values inside those limits pass unchanged.
TEST_F(AircraftSound, KeptSettingsAreLimited) {
    struct Case {
        char const* line;
        double VskAircraftSound::*field;
        double want;
    } const cases[] = {
        {"vario_speed = 3", &VskAircraftSound::vario_speed_, 1.0},
        {"vario_speed = -1", &VskAircraftSound::vario_speed_, 0.05},
        {"vario_speed = 0.3", &VskAircraftSound::vario_speed_, 0.3},
        {"vario_base = 5", &VskAircraftSound::vario_base_, 2.0},
        {"vario_base = 0", &VskAircraftSound::vario_base_, 0.1},
        {"sink_limit = 0.5", &VskAircraftSound::sink_limit_, 0.0},
        {"sink_limit = -2", &VskAircraftSound::sink_limit_, -2.0},
    };
    for (Case c : cases) {
        // A new set for each case, so that no value of the case before can pass for this one's.
        VskAircraftSound s;
        ASSERT_TRUE(s.initialize(config(std::string("vario {\n  ") + c.line + "\n}\n").c_str(), aircraft_));
        EXPECT_DOUBLE_EQ(s.*c.field, c.want) << c.line;
    }
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config("engine_part {\n idle_rpm = 600\n full_rpm = 3000\n}\n").c_str(), aircraft_));
    // The file gives revolutions per minute and the set keeps rad/s: 600 × 2π / 60 = 20π, about
    // 62.8, and 3000 gives 100π.
    EXPECT_NEAR(s.idle_rpm_, 20.0 * pi, 1e-9);
    EXPECT_NEAR(s.full_rpm_, 100.0 * pi, 1e-9);
}

// Samples that are refused, broken, absent or not named must each leave their slot null while
// initialize() still succeeds. The good flaps_ext block comes last, to show that reading goes on
// after the failures.
TEST_F(AircraftSound, BadFilesAndNamesAreLeftOut) {
    VskAircraftSound missing;
    EXPECT_FALSE(missing.initialize(dir_.file("nothing.cfg").c_str(), aircraft_));

    // A playable file outside the sound directory. Reached by the relative or the absolute name
    // below, it would load and fill its slot, so the two null slots show that the name was refused
    // and not the data.
    dir_.write("secret.wav", wavFile(square16(441)));
    // 16 bytes that pass the RIFF and WAVE check; the 4 left after the header are too few for a
    // chunk's 8-byte head, so parseWav finds no data.
    dir_.write("sound/bad.wav", "RIFF????WAVEjunk");
    VskAircraftSound s;
    vttest::StderrCapture err;
    ASSERT_TRUE(s.initialize(config("gear_ext {\n sample = ../secret.wav\n}\n"
                                    "gear_ret {\n sample = " + dir_.file("secret.wav") + "\n}\n"
                                    "crash {\n sample = bad.wav\n}\n"
                                    "impact {\n sample = absent.wav\n}\n"
                                    "release {\n gain = 0.3\n}\n"
                                    "flaps_ext {\n sample = click.wav\n}\n").c_str(),
                             aircraft_));
    std::string const text = err.text();
    EXPECT_EQ(s.gear_ext_, nullptr);
    EXPECT_EQ(s.gear_ret_, nullptr);
    EXPECT_EQ(s.crash_, nullptr);
    EXPECT_EQ(s.impact_, nullptr);
    EXPECT_EQ(s.release_, nullptr);
    EXPECT_NE(s.flaps_ext_, nullptr);
    // Both messages come from VskSample::loadWav, which words a broken file and an absent one
    // alike.
    EXPECT_NE(text.find("Could not load " + dir_.file("sound/bad.wav")), std::string::npos);
    EXPECT_NE(text.find("Could not load " + dir_.file("sound/absent.wav")), std::string::npos);
    EXPECT_EQ(text.find("secret.wav"), std::string::npos);  // never opened
}

// Runs one set through a row of climb rates. With the default base 1 and speed 0.2, a climb of 2
// m/s gives the pitch 1 + 0.2 × 2 = 1.4 and a sink of 2 m/s its inverse, about 0.714. A sink of
// 0.5 stays silent because it has not reached the default limit of -1, which itself already
// sounds. At 30 m/s the formula would give 7, but 3 is expected as the highest pitch.
TEST_F(AircraftSound, VarioTones) {
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config("vario {\n lift_sample = tone.wav\n sink_sample = tone.wav\n}\n").c_str(),
                             aircraft_));
    struct Case {
        double climb;
        bool lift, sink;
        float pitch;
    } const cases[] = {{2.0, true, false, 1.4f}, {-2.0, false, true, float(1.0 / 1.4)}, {-0.5, false, false, 0},
                       {0.1, true, false, 1.02f},  {-1.0, false, true, float(1.0 / 1.2)}, {30.0, true, false, 3.0f}};
    // The set is kept from case to case, and no tone plays in two cases running, so each case
    // after the first also checks that the tone before it was stopped.
    for (Case c : cases) {
        aircraft_.te_vario_ = c.climb;
        frame(s, aircraft_);
        EXPECT_EQ(s.lift_->playing_, c.lift) << c.climb;
        EXPECT_EQ(s.sink_->playing_, c.sink) << c.climb;
        // With neither tone wanted this refers to the sink sound, but the checks below are then
        // skipped, so that case's pitch of 0 is never compared.
        VskSound const& on = c.lift ? *s.lift_ : *s.sink_;
        if (c.lift || c.sink) {
            EXPECT_NEAR(on.pitch_, c.pitch, 1e-5) << c.climb;
            EXPECT_NE(on.source_, 0u);
            EXPECT_FLOAT_EQ(on.gain_, 0.7f);
        }
    }
    // The vario volume scales both tones.
    aircraft_.controls_->vario_volume_ = 0.5f;
    aircraft_.te_vario_ = 1.0;
    frame(s, aircraft_);
    EXPECT_FLOAT_EQ(s.lift_->gain_, 0.35f);
}

// In speed-command mode the tones tell the speed over ground from the speed
// to fly as a true speed: the default polar's 101.12 km/h in still air is
// 114.4 km/h true at 2500 m (sqrt(rho / rho0) = 0.8839).
TEST_F(AircraftSound, SpeedCommandTakesTheTrueSpeedToFly) {
    // The first case is the telling one: taking 101.12 km/h as it stands at 2500 m would leave the
    // aircraft 13.28 km/h, or 3.7 m/s, too fast, and the lift tone would sound where silence is
    // expected. Faster than the speed to fly asks for the lift tone, slower for the sink tone.
    auto* mass = new VskAircraftMass;
    mass->total_mass_ = mass->structure_mass_ = 300.0;
    aircraft_.mass_model_ = mass;
    aircraft_.config_->updateSTFparameters(aircraft_);
    ASSERT_NEAR(aircraft_.calcVSTF(), 101.12, 0.01);
    aircraft_.controls_->stf_mode_ = true;
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config("vario {\n lift_sample = tone.wav\n sink_sample = tone.wav\n}\n").c_str(),
                             aircraft_));
    struct Case {
        double alt, kmh;
        bool lift, sink;
    } const cases[] = {{2500.0, 114.4, false, false}, {0.0, 101.12, false, false},
                       {2500.0, 160.0, true, false},  {2500.0, 60.0, false, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alt << " m, " << c.kmh << " km/h");
        aircraft_.alt_ = c.alt;
        // The cases are in km/h and v_abs_ in m/s.
        aircraft_.v_abs_ = c.kmh / 3.6;
        frame(s, aircraft_);
        EXPECT_EQ(s.lift_->playing_, c.lift);
        EXPECT_EQ(s.sink_->playing_, c.sink);
    }
    // 3 m/s over it at 2500 m: the lift tone's pitch for 0.5 m/s.
    aircraft_.alt_ = 2500.0;
    aircraft_.v_abs_ = 114.4 / 3.6 + 3.0;
    frame(s, aircraft_);
    // Six m/s of speed error count as one m/s of climb, so 3 gives 0.5 and the pitch 1.1. The
    // tolerance of 0.002 stands for 0.06 m/s, which covers the rounding of 114.4 km/h.
    EXPECT_NEAR(s.lift_->pitch_, 1.0 + 0.2 * 3.0 / 6.0, 2e-3);
}

// Steps the engine through three speeds by setting its fields directly, with no time step. The
// block names no reference speeds, so the pitches rest on the defaults: 2 at 600 rpm puts the idle
// sample at 300 rpm, and 0.4 puts the full-power sample at 1500 rpm.
TEST_F(AircraftSound, EngineSpeedSetsPitchAndGain) {
    aircraft_.engine_ = new VskSimpleEngine;
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config("engine_part {\n idle_sample = tone.wav\n full_sample = tone.wav\n"
                                    " start_sample = click.wav\n stop_sample = click.wav\n idle_gain = 0.6\n}\n")
                                 .c_str(),
                             aircraft_));
    VskEngineModel& e = *aircraft_.engine_;
    e.omega_ = 20.0 * pi;  // 600 rpm
    e.power_ = 5000.0;
    e.rated_power_ = 20000.0;
    frame(s, aircraft_);
    EXPECT_TRUE(s.idle_->playing_);
    EXPECT_FLOAT_EQ(s.idle_->pitch_, 2.0f);
    EXPECT_FLOAT_EQ(s.idle_->gain_, 0.6f);
    EXPECT_FLOAT_EQ(s.full_->pitch_, 0.4f);
    // The full-power gain follows the power and not the speed: 5000 / 20000 = 0.25, times the
    // default full_gain of 1.
    EXPECT_FLOAT_EQ(s.full_->gain_, 0.25f);
    EXPECT_TRUE(s.start_->playing_);
    EXPECT_FALSE(s.stop_->playing_);
    // 150 rpm: the idle gain still rises with the speed.
    e.omega_ = 5.0 * pi;
    frame(s, aircraft_);
    // Half of the 300 rpm idle speed gives half of the idle_gain of 0.6; at 600 rpm above, the
    // gain had stopped at 0.6 itself.
    EXPECT_FLOAT_EQ(s.idle_->gain_, 0.3f);
    // Stopped: the loops end, the stop sound fires once.
    e.omega_ = 0.0;
    frame(s, aircraft_);
    EXPECT_FALSE(s.idle_->playing_);
    EXPECT_FALSE(s.full_->playing_);
    EXPECT_TRUE(s.stop_->playing_);
}

// Two sets read the same text and their aircraft have the same climb and airspeed, so that which
// one sounds depends on the viewed aircraft alone. Until viewed_ is set, the user's aircraft is
// expected to be the one heard.
TEST_F(AircraftSound, OnlyTheViewedAircraftSounds) {
    VskAircraft other;
    other.controls_ = new VskAircraftControls;
    char const* text = "wind {\n sample = wind.wav\n}\nvario {\n lift_sample = tone.wav\n}\n";
    VskAircraftSound mine, theirs;
    ASSERT_TRUE(mine.initialize(config(text).c_str(), aircraft_));
    ASSERT_TRUE(theirs.initialize(config(text).c_str(), other));
    aircraft_.te_vario_ = other.te_vario_ = 2.0;
    aircraft_.tas_ = other.tas_ = 25.0;
    frame(mine, aircraft_);
    frame(theirs, other);
    EXPECT_TRUE(mine.wind_[0]->playing_);
    EXPECT_TRUE(mine.lift_->playing_);
    EXPECT_FALSE(theirs.wind_[0]->playing_);
    // A source is made only when a play() is pushed, so 0 shows that this set never asked for one.
    EXPECT_EQ(theirs.wind_[0]->source_, 0u);

    // The view switches: the old one's loops stop, the new one's start.
    module_.viewed_ = &other;
    frame(mine, aircraft_);
    frame(theirs, other);
    EXPECT_FALSE(mine.wind_[0]->playing_);
    EXPECT_FALSE(mine.lift_->playing_);
    // The pushed stop() deletes the source instead of keeping it idle, which leaves it free for
    // the newly viewed aircraft.
    EXPECT_EQ(mine.wind_[0]->source_, 0u);
    EXPECT_TRUE(theirs.wind_[0]->playing_);
    EXPECT_TRUE(theirs.lift_->playing_);
}

// Checks the gains of the airflow loops at one airspeed and again at rest. The configured speeds
// are in km/h and tas_ is in m/s, hence the division by 3.6.
TEST_F(AircraftSound, AirflowGains) {
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config(full_config).c_str(), aircraft_));
    aircraft_.tas_ = 100.0 / 3.6;
    aircraft_.controls_->airbrakes_ = 0.5;
    aircraft_.controls_->gear_down_ = false;
    frame(s, aircraft_);
    // The speed factor of 0.5 is scaled by the block's gain of 0.8.
    EXPECT_FLOAT_EQ(s.wind_[0]->gain_, 0.4f);   // halfway from 50 to 150 km/h
    EXPECT_FLOAT_EQ(s.wind_[1]->gain_, 1.0f);   // equal bounds, above them
    EXPECT_FLOAT_EQ(s.airbrake_wind_[0]->gain_, 0.25f);  // both factors squared: 1 * 0.25
    EXPECT_FALSE(s.gear_wind_[0]->playing_);     // gear up
    aircraft_.controls_->gear_down_ = true;
    frame(s, aircraft_);
    EXPECT_TRUE(s.gear_wind_[0]->playing_);
    // 100 km/h is the top of this block's range of 0 to 100, so its factor is 1.
    EXPECT_FLOAT_EQ(s.gear_wind_[0]->gain_, 1.0f);
    // At rest the equal-bounds wind is at its bound: full gain.
    aircraft_.tas_ = 0.0;
    frame(s, aircraft_);
    EXPECT_FLOAT_EQ(s.wind_[1]->gain_, 1.0f);
    // (0 - 50) / 100 is negative and is limited to 0: the loop falls silent through its gain.
    EXPECT_FLOAT_EQ(s.wind_[0]->gain_, 0.0f);
}

// The set compares the lever with its own gear_down_, which starts false, and sounds on a
// difference. Lowering must update that state even without a sound for it, or the retraction after
// it would not be noticed as a change.
TEST_F(AircraftSound, GearSoundsFollowTheLeverNotThePlacing) {
    // Only a retraction sound: lowering is silent but remembered.
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config("gear_ret {\n sample = click.wav\n}\n").c_str(), aircraft_));
    aircraft_.controls_->gear_down_ = true;
    frame(s, aircraft_);
    EXPECT_TRUE(s.gear_down_);
    EXPECT_FALSE(s.gear_ret_->playing_);
    aircraft_.controls_->gear_down_ = false;
    frame(s, aircraft_);
    EXPECT_TRUE(s.gear_ret_->playing_);

    // Placing the aircraft with its gear out tells the set first.
    VskAircraftSound placed;
    ASSERT_TRUE(placed.initialize(config(full_config).c_str(), aircraft_));
    aircraft_.controls_->gear_down_ = true;
    // Must come before the first frame: with gear_down_ still false, the lowered lever would look
    // like an extension and play gear_ext_. The full configuration has both gear sounds, so
    // silence here cannot come from an absent sample.
    placed.setGearDown(true);
    frame(placed, aircraft_);
    EXPECT_FALSE(placed.gear_ext_->playing_);
    EXPECT_FALSE(placed.gear_ret_->playing_);
}

// Triggers the same one-shots twice, with their end rendered in between. The second round would
// fail if a finished sound kept playing_ set or if a trigger stayed used up.
TEST_F(AircraftSound, OneShotsSoundEveryTime) {
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config(full_config).c_str(), aircraft_));
    for (int round = 0; round < 2; ++round) {
        // flaps_ starts at 0 in the set, so 0.5 and then 1.0 are a change in each round.
        aircraft_.controls_->flaps_ = round == 0 ? 0.5 : 1.0;
        s.setRelease();
        // setCrash() raises the flag impact_pending_ and setDamage() on the next line
        // crash_pending_, so these two calls ask for impact_ and crash_ in that order.
        s.setCrash();
        s.setDamage();
        frame(s, aircraft_);
        EXPECT_TRUE(s.flaps_ext_->playing_) << round;
        EXPECT_TRUE(s.release_->playing_) << round;
        EXPECT_TRUE(s.impact_->playing_) << round;
        EXPECT_TRUE(s.crash_->playing_) << round;
        EXPECT_FALSE(s.release_pending_);
        render();  // the clicks play to their end
        EXPECT_FALSE(s.flaps_ext_->playing_) << round;
        EXPECT_EQ(s.flaps_ext_->source_, 0u);
    }
    // A trigger that meets a playing sound waits for it.
    s.setRelease();
    frame(s, aircraft_);
    s.setRelease();
    // No samples were rendered since the last frame, so the first release is still playing and the
    // second request has to stay pending. After render() has ended the sound, the next frame takes
    // the request up.
    frame(s, aircraft_);
    EXPECT_TRUE(s.release_pending_);
    render();
    frame(s, aircraft_);
    EXPECT_FALSE(s.release_pending_);
}

// Takes one gear part through touch-down, lift-off and a second touch-down by changing its
// compression. The block sets neither gain nor speed range, so the rolling pitch of 0.5 and gain
// of 0.7 at 5 m/s come from defaults.
TEST_F(AircraftSound, RollingAndTouchDown) {
    VskAircraftSound s;
    ASSERT_TRUE(s.initialize(config(full_config).c_str(), aircraft_));
    VskGearPart& part = *aircraft_.gear_.parts_[0];
    VskAircraftSound::GearSound& g = s.gear_sounds_[0];
    part.compression_ = 0.1;
    aircraft_.v_abs_ = 5.0;
    frame(s, aircraft_);
    EXPECT_TRUE(g.contact_played);
    EXPECT_TRUE(g.contact->playing_);
    EXPECT_TRUE(g.rolling->playing_);
    EXPECT_FLOAT_EQ(g.rolling->pitch_, 0.5f);
    EXPECT_FLOAT_EQ(g.rolling->gain_, 0.7f);
    // Lets the click end and its playing_ turn false, so that the check after the bounce can only
    // be met by a new start.
    render();  // the touch-down click ends
    EXPECT_FALSE(g.contact->playing_);
    part.compression_ = 0.0;
    frame(s, aircraft_);
    EXPECT_FALSE(g.rolling->playing_);
    // Losing contact re-arms the click; with contact_played still set, the next touch-down would
    // be silent.
    EXPECT_FALSE(g.contact_played);
    // A bounce: the next touch-down is heard too.
    part.compression_ = 0.08;
    frame(s, aircraft_);
    EXPECT_TRUE(g.contact->playing_);
}

// The Antares 20E's drive with its own engine and sound files, at full
// power in a climb: its two motor loops sound at the drive's shaft speed,
// heard in what the loopback device renders. The fleet's samples come from
// the demo's build; here the motor is a pure tone, the other samples silent.
TEST_F(AircraftSound, ElectricMotorSoundsAtTheShaftSpeed) {
    std::string const fleet = std::string(VT_SOURCE_DIR) + "/data/aircraft/antares20e/";
    std::ifstream in(fleet + "sound.cfg");
    ASSERT_TRUE(in) << fleet;
    std::stringstream text;
    text << in.rdbuf();
    constexpr double motor_hz = 467.0;  // at pitch 1, the configuration's 2000 rpm
    constexpr int rate = 44100;
    for (char const* name : {"wind.wav", "lift.wav", "sink.wav", "gear.wav", "click.wav", "airbrakes.wav",
                             "release.wav", "crash.wav", "creak.wav", "impact.wav", "roll.wav", "touchdown.wav",
                             "pylon_motor.wav", "seek.wav"})
        dir_.write(std::string("sound/") + name, wavFile(pcm16(rate / 2, [](int) { return 0.0; })));
    dir_.write("sound/motor.wav",
               wavFile(pcm16(rate, [&](int i) { return 12000.0 * std::sin(2.0 * pi * motor_hz * i / rate); })));

    auto* engine = new VskElectricEngine;
    aircraft_.engine_ = engine;  // the aircraft deletes it
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(engine->initialize((fleet + "engine.dat").c_str(), aircraft_));
    }
    aircraft_.setPosition(47.0, 8.0, 800.0);
    aircraft_.setRotations(0.0, 0.0, 0.0);
    aircraft_.setVelocity(25.0);
    aircraft_.controls_->throttle_ = 1.0;
    VskAircraftSound s;
    {
        vttest::StderrCapture quiet;
        ASSERT_TRUE(s.initialize(config(text.str()).c_str(), aircraft_));
    }
    ASSERT_NE(s.idle_, nullptr);
    ASSERT_NE(s.full_, nullptr);
    // The pylon rises in 12 s, then the torque ramps up: 25 s of steps, a
    // frame every second step.
    for (int i = 1; i <= 1250; ++i) {
        engine->timeStep(0.02, aircraft_, module_.atmosphere_);
        // The engine steps first, so the last frame sees the same omega_ that is read after the
        // loop.
        if (i % 2 == 0) frame(s, aircraft_);
    }
    double const w = engine->omega_;
    ASSERT_GT(w, 150.0) << "the shaft at full power";
    EXPECT_DOUBLE_EQ(w, engine->prop_omega_);
    EXPECT_TRUE(s.idle_->playing_);
    EXPECT_TRUE(s.full_->playing_);
    // 2000 rpm is about 209.4 rad/s, so the 150 rad/s asked for above would be a pitch of about
    // 0.72.
    double const pitch = w / (2000.0 * 2.0 * pi / 60.0);
    EXPECT_NEAR(s.full_->pitch_, pitch, 1e-5);
    EXPECT_GT(s.full_->gain_, 0.5f);

    // Half a second heard: the tone at the pitch the shaft speed gives.
    std::vector<float> out(rate / 2 + 4096);
    env_.render(out.data(), int(out.size()));
    double energy = 0.0;
    int crossings = 0;
    for (size_t i = 4096; i < out.size(); ++i) {
        energy += double(out[i]) * out[i];
        // A sine changes sign twice in each cycle, so half the count divided by 0.5 s is the
        // frequency: 467 changes at pitch 1 mean 467 Hz. One change more or less moves the result
        // by 1 Hz, well inside the 1 % allowed.
        if ((out[i - 1] < 0.0f) != (out[i] < 0.0f)) ++crossings;
    }
    double const rms = std::sqrt(energy / double(out.size() - 4096));
    // Guards the count below, which would mean nothing on near silence. For scale, the tone's
    // amplitude of 12000 / 32768 is an rms of about 0.26 at gain 1.
    EXPECT_GT(rms, 0.1);
    EXPECT_NEAR(crossings / 2.0 / 0.5, motor_hz * pitch, 0.01 * motor_hz * pitch);
}
