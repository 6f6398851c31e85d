/*
 * Checks how the mass model reads its elements from a mass file, sums them into total mass,
 * balance and inertia, takes new loads from an options file and feeds the aircraft's digest. The
 * fixture's load() writes a file and reads it into the model behind mass_, applyOptions() hands
 * that model named blocks, and step() advances it by 0.02. Tests load first, then change
 * something, then step, because a changed element reaches the totals only at the next step.
 * Several tables build a fresh model for each row, since elements and digest accumulate what is
 * read.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DigestBytes.h"
#include "FakeAtmosphere.h"
#include "FakeSimulation.h"
#include "KbxCfgFile.h"
#include "MassDoubles.h"
#include "TestSupport.h"
#include "TextSearch.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskAircraftMassElementFuel.h"
#include "mass/VskAircraftMassElementStructure.h"
#include "mass/VskAircraftMassElementWaterballast.h"

namespace {

using flighttest::contains;
using flighttest::count;

// A two-seater with a water ballast pair and a fuselage fuel tank.
char const* const glider_text = R"(# a two-seater
mtow = 600
mass {
  name = Fuselage
  mass = 250
  position = [ 0.2 0 0 ]
  inertia = [ 1000 1200 2000 ]
  min_mass = 200
  max_mass = 300
}
seat {
  name = Front
  mass = 80
  position = [ 1.5 0 0.3 ]
}
seat {
  name = Rear
  mass = 70
  position = [ 0.6 0 0.2 ]
}
water {
  name = Wings
  capacity = 100
  default_level = 20
  position = [ 0.1 2 0 ]
  valve_position = [ 0 3 0 ]
}
fuel {
  name = Main
  tank_number = 2
  mirror = false
  capacity = 30
  position = [ -0.5 0.1 0 ]
}
)";

class VskAircraftMassTest : public ::testing::Test {
protected:
    VskAircraftMassTest() {
        ac_.mass_model_ = mass_ = new VskAircraftMass;
        ac_.controls_ = new VskAircraftControls;
    }
    bool load(std::string const& content) {
        std::string const path = dir_.write("mass.cfg", content);
        return mass_->initialize(path.c_str(), ac_);
    }
    // Hands the blocks of an options file to the mass model, as the
    // aircraft's set-up does; false when a reader fails.
    bool applyOptions(std::string const& content) {
        std::string const path = dir_.write("options.dat", content);
        KbxCfgFile cfg(path.c_str());
        char buf[KbxCfgFile::bufsize];
        // The readers take the rest of their block from the same cfg, so the loop resumes after
        // the closing brace. Lines outside the three kinds of block are skipped, and the first
        // reader that fails ends the walk, leaving later blocks unread.
        while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
            bool ok = true;
            if (cfg.getStartBlock(buf, "water"))
                ok = mass_->readWaterOptions(cfg);
            else if (cfg.getStartBlock(buf, "seat"))
                ok = mass_->readPilotOptions(cfg);
            else if (cfg.getStartBlock(buf, "fuel"))
                ok = mass_->readFuelOptions(cfg);
            if (!ok) return false;
        }
        return true;
    }
    void step() { mass_->timeStep(0.02, ac_, air_); }
    template <class Element>
    Element& element(int i) {
        // Fails loudly on a wrong guess: at() throws for an index out of range, and the cast to a
        // reference throws std::bad_cast for another kind of element.
        return dynamic_cast<Element&>(*mass_->elements_.at(i));
    }

    vttest::FakeSimulation sim_;
    vttest::TempDir dir_;
    vttest::FakeAtmosphere air_;
    VskAircraft ac_;
    // A second pointer to the model under test, which the aircraft holds as mass_model_. load(),
    // applyOptions() and step() all go through this one, so a test that swaps the model must point
    // mass_ at the new one before calling them.
    VskAircraftMass* mass_ = nullptr;
};

TEST_F(VskAircraftMassTest, MassFileGivesElementsCountersAndLoadTotals) {
    ASSERT_TRUE(load(glider_text));
    // Elements keep the order of the file: Fuselage 0, Front 1, Rear 2, Wings 3 and Main 4. Later
    // tests address them by these numbers. The first three count as mass points and make up the
    // structure mass, 250 + 80 + 70 = 400; 20 of water and 30 of fuel bring the total to 450.
    ASSERT_EQ(mass_->elements_.size(), 5u);
    EXPECT_EQ(mass_->num_mass_points_, 3);
    EXPECT_EQ(mass_->num_water_tanks_, 1);
    EXPECT_EQ(mass_->max_valve_number_, 1);
    EXPECT_EQ(mass_->max_tank_number_, 2);
    EXPECT_DOUBLE_EQ(mass_->structure_mass_, 400.0);
    EXPECT_DOUBLE_EQ(mass_->water_mass_, 20.0);
    EXPECT_DOUBLE_EQ(mass_->water_capacity_, 100.0);
    EXPECT_DOUBLE_EQ(mass_->fuel_mass_, 30.0);  // the default level, limited to the capacity
    EXPECT_DOUBLE_EQ(mass_->fuel_capacity_, 30.0);
    EXPECT_DOUBLE_EQ(mass_->total_mass_, 450.0);
    // Totals of the balance wait for the first step.
    EXPECT_EQ(mass_->cg_, AmxPoint3d(0.0, 0.0, 0.0));

    auto& fuselage = element<VskAircraftMassElementStructure>(0);
    EXPECT_EQ(fuselage.name_, "Fuselage");
    EXPECT_EQ(fuselage.inertia_, AmxVector3d(1000.0, 1200.0, 2000.0));
    EXPECT_EQ(fuselage.position_, AmxPoint3d(0.0, 0.0, 0.0));  // until its first step
    auto& water = element<VskAircraftMassElementWaterballast>(3);
    // The file says y = 2. With mirror left at its default, the block stands for a left and a
    // right tank whose sideways offsets cancel, while each side keeps its own valve: y = 3 from
    // the file and y = -3 for the twin.
    EXPECT_EQ(water.config_position_, AmxPoint3d(0.1, 0.0, 0.0));  // a mirrored pair sits on the axis
    EXPECT_EQ(water.mirror_valve_position_, AmxPoint3d(0.0, -3.0, 0.0));
    EXPECT_DOUBLE_EQ(water.valve_size_, 0.02);
    auto& fuel = element<VskAircraftMassElementFuel>(4);
    EXPECT_EQ(fuel.position_, AmxPoint3d(-0.5, 0.1, 0.0));  // a single tank keeps its side
    std::string const log = sim_.logText();
    EXPECT_TRUE(contains(log, "VskAircraftMassElement - mass = 250.0, inertia = 1000.0 1200.0 2000.0, pos = 0.2 "
                              "0.0 0.0"))
        << log;
    EXPECT_TRUE(contains(log, "valvepos = 0.0 3.0 0.0 valvesize = 0.020000")) << log;
}

TEST_F(VskAircraftMassTest, StepSumsTotalsBalanceAndInertia) {
    ASSERT_TRUE(load(glider_text));
    step();
    double const m = 250 + 80 + 70 + 20 + 30;
    EXPECT_DOUBLE_EQ(mass_->total_mass_, m);
    EXPECT_DOUBLE_EQ(mass_->inv_mass_, 1.0 / m);
    // The centre of gravity is the mean of the positions weighted by mass. Along x that is (50 +
    // 120 + 42 + 2 - 15) / 450, about 0.442. Along y only the unmirrored fuel tank counts, giving
    // 3 / 450, since the water pair lies on the axis.
    EXPECT_NEAR(mass_->cg_.x, (250 * 0.2 + 80 * 1.5 + 70 * 0.6 + 20 * 0.1 - 30 * 0.5) / m, 1e-12);
    EXPECT_NEAR(mass_->cg_.y, 30 * 0.1 / m, 1e-12);
    EXPECT_NEAR(mass_->cg_.z, (80 * 0.3 + 70 * 0.2) / m, 1e-12);
    EXPECT_DOUBLE_EQ(mass_->water_mass_, 20.0);
    EXPECT_DOUBLE_EQ(mass_->fuel_mass_, 30.0);
    EXPECT_EQ(mass_->num_empty_tanks_, 0);
}

TEST_F(VskAircraftMassTest, InertiaTakesTheDistanceFromEachAxis) {
    // Two masses on the x axis: no roll inertia, pitch and yaw m·d² each.
    ASSERT_TRUE(load("mass {\n mass = 100\n position = [ 0 0 0 ]\n}\n"
                     "mass {\n mass = 100\n position = [ 2 0 0 ]\n}\n"));
    step();
    EXPECT_DOUBLE_EQ(mass_->total_mass_, 200.0);
    EXPECT_DOUBLE_EQ(mass_->cg_.x, 1.0);
    EXPECT_DOUBLE_EQ(mass_->inertia_.x, 0.0);
    // Each 100 kg mass lies 1 m from the centre of gravity, so the sum is 2 * 100 * 1 * 1 = 200.
    // Distances taken from the origin would give 400 instead.
    EXPECT_DOUBLE_EQ(mass_->inertia_.y, 200.0);
    EXPECT_DOUBLE_EQ(mass_->inertia_.z, 200.0);
    EXPECT_DOUBLE_EQ(mass_->inv_mass_, 0.005);
}

TEST_F(VskAircraftMassTest, WingMassesWeighInRollAndYaw) {
    // Own inertia adds on top of the parallel-axis terms.
    ASSERT_TRUE(load("mass {\n mass = 50\n position = [ 0 -7 0 ]\n inertia = [ 1 2 3 ]\n}\n"
                     "mass {\n mass = 50\n position = [ 0 7 0 ]\n}\n"
                     "mass {\n mass = 100\n position = [ 0 0 1 ]\n}\n"));
    step();
    // 100 kg at height 1 out of 200 kg puts the centre at 0.5, so all three masses are 0.5 m off
    // it vertically. Roll is 2 * 50 * (49 + 0.25) + 25 + 1 = 4951, pitch is 25 + 25 + 2 = 52, and
    // yaw is 4900 + 3 = 4903, where height plays no part.
    double const cgz = 0.5;
    EXPECT_DOUBLE_EQ(mass_->cg_.z, cgz);
    EXPECT_NEAR(mass_->inertia_.x, 2 * 50 * (49 + cgz * cgz) + 100 * cgz * cgz + 1, 1e-9);
    EXPECT_NEAR(mass_->inertia_.y, 2 * 50 * cgz * cgz + 100 * cgz * cgz + 2, 1e-9);
    EXPECT_NEAR(mass_->inertia_.z, 2 * 50 * 49 + 3, 1e-9);
}

TEST_F(VskAircraftMassTest, OptionsLoadSeatsAndTanksByName) {
    ASSERT_TRUE(load(glider_text));
    // The registration line and the seat called Nobody match nothing and are passed over without
    // failing. A water level of 150 is cut to the capacity of 100. Rear may drop to 0 here,
    // although a mass file refuses a zero mass.
    ASSERT_TRUE(applyOptions("aircraft_reg = D-1234\n"
                             "seat {\nname = Front\nmass = 95\n}\n"
                             "seat {\nname = Nobody\nmass = 60\n}\n"
                             "water {\nname = Wings\nlevel = 150\n}\n"
                             "fuel {\nname = Main\nlevel = 10\n}\n"
                             "seat {\nname = Rear\nmass = 0\n}\n"));
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementStructure>(1).mass_, 95.0);
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementStructure>(2).mass_, 0.0);  // flown solo
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementWaterballast>(3).mass_, 100.0);  // capacity
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementFuel>(4).mass_, 10.0);
    // The options change the elements; the totals follow at the next step.
    EXPECT_DOUBLE_EQ(mass_->total_mass_, 450.0);
    EXPECT_DOUBLE_EQ(mass_->structure_mass_, 400.0);
    step();
    EXPECT_DOUBLE_EQ(mass_->total_mass_, 250.0 + 95.0 + 100.0 + 10.0);
    // Fuselage and seats now make 250 + 95 + 0 = 345, yet structure_mass_ stays at the 400 read
    // from the file. The current weight is in total_mass_, here 455.
    EXPECT_DOUBLE_EQ(mass_->structure_mass_, 400.0);  // as the mass file gives it
    std::string const log = sim_.logText();
    EXPECT_TRUE(contains(log, "Specified mass found, setting mass")) << log;
    EXPECT_TRUE(contains(log, "Water tank found, setting mass.")) << log;
    EXPECT_TRUE(contains(log, "Fuel tank found, setting mass.")) << log;
}

TEST_F(VskAircraftMassTest, EveryElementOfTheNameTakesTheValueOfItsOwnKind) {
    ASSERT_TRUE(load("seat {\n name = Pilot\n mass = 70\n}\n"
                     "seat {\n name = Pilot\n mass = 70\n}\n"
                     "water {\n name = Pilot\n capacity = 80\n}\n"));
    // A seat block reaches both seats called Pilot but not the water tank of the same name,
    // because the kind has to match as well.
    ASSERT_TRUE(applyOptions("seat {\nname = Pilot\nmass = 90\n}\n"));
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementStructure>(0).mass_, 90.0);
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementStructure>(1).mass_, 90.0);
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementWaterballast>(2).mass_, 0.0);
    ASSERT_TRUE(applyOptions("seat {\nname = pilot\nmass = 60\n}\n"));  // names are case-sensitive
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementStructure>(0).mass_, 90.0);
    // Too large a seat mass is capped rather than refused: 20000 becomes 10000.
    ASSERT_TRUE(applyOptions("seat {\nname = Pilot\nmass = 20000\n}\n"));
    EXPECT_DOUBLE_EQ(element<VskAircraftMassElementStructure>(0).mass_, 10000.0);
}

TEST_F(VskAircraftMassTest, UnusualPilotMassIsUsedAsGivenAndSaysSo) {
    struct Case {
        double mass;
        char const* warning;  // empty: none
    };
    Case const cases[] = {
        {40.0, "Pilot weight too low (40.0kg, below 50kg), used as given"},
        {0.0, "Pilot weight too low (0.0kg, below 50kg), used as given"},
        {140.0, "Pilot mass too high (140.0kg, above 130kg), used as given"},
        {50.0, ""},
        {130.0, ""},
    };
    // Each row gets a new aircraft and model, with mass_ pointed at the model so that
    // applyOptions() works on it. 50 and 130 stay silent, so the limits themselves are still
    // allowed values.
    for (Case const& c : cases) {
        VskAircraft ac;
        ac.mass_model_ = mass_ = new VskAircraftMass;
        std::string const path = dir_.write("seat.cfg", "seat {\n name = P\n mass = 80\n}\n");
        ASSERT_TRUE(mass_->initialize(path.c_str(), ac));
        sim_.clearLog();
        ASSERT_TRUE(applyOptions("seat {\nname = P\nmass = " + std::to_string(c.mass) + "\n}\n")) << c.mass;
        EXPECT_DOUBLE_EQ(mass_->elements_[0]->mass_, c.mass);
        std::string const log = sim_.logText();
        if (*c.warning)
            EXPECT_TRUE(contains(log, std::string("[warning]: ") + c.warning)) << log;
        else
            EXPECT_FALSE(contains(log, "[warning]")) << log;
        // The model hangs on the local aircraft, which ends with this pass, so the fixture's
        // pointer must not keep its address.
        mass_ = nullptr;
    }
}

TEST_F(VskAircraftMassTest, BadOptionsBlocksAreRefused) {
    struct Case {
        char const* name;
        char const* options;
        char const* logged;
    };
    Case const cases[] = {
        {"negative water", "water {\nname = Wings\nlevel = -5\n}\n", "Can't have a negative water mass. "},
        {"negative fuel", "fuel {\nname = Main\nlevel = -1\n}\n", "Can't have a negative water mass. "},
        {"open seat block", "seat {\nname = Front\nmass = 80\n", "Mass missing end bracket."},
        {"open water block", "water {\nname = Wings\n", "Mass missing panel bracket. "},
        {"open fuel block", "fuel {\nname = Main\nlevel = 5\n", "Mass missing panel bracket. "},
    };
    for (Case const& c : cases) {
        VskAircraft ac;
        ac.mass_model_ = mass_ = new VskAircraftMass;
        std::string const path = dir_.write("glider.cfg", glider_text);
        ASSERT_TRUE(mass_->initialize(path.c_str(), ac));
        sim_.clearLog();
        EXPECT_FALSE(applyOptions(c.options)) << c.name;
        EXPECT_TRUE(contains(sim_.logText(), std::string("[error]: ") + c.logged + "\n")) << c.name;
        // Nothing was set.
        EXPECT_DOUBLE_EQ(mass_->elements_[3]->mass_, 20.0) << c.name;
        EXPECT_DOUBLE_EQ(mass_->elements_[4]->mass_, 30.0) << c.name;
        mass_ = nullptr;
    }
}

// Every way a mass file is refused: the result, the message and where it goes.
TEST_F(VskAircraftMassTest, BadMassFilesAreRefusedWithTheirMessages) {
    // Where a refusal shows up: in the log, on stderr or nowhere. With None the only sign is the
    // false from initialize(), and the test requires that both places stay free of errors.
    enum Channel { None, Log, Stderr };
    struct Case {
        char const* name;
        char const* content;  // null: no file
        Channel channel;
        char const* message;
    };
    Case const cases[] = {
        {"missing file", nullptr, Log, "VskAircraftMass::initialize: Couldn't open config file: "},
        {"tanks only", "water {\n capacity = 50\n}\nfuel {\n capacity = 20\n}\n", Log,
         "VskAircraftMass::initialize(%) - No mass points defined!, \n"},
        {"open structure block", "mass {\n mass = 80\n", Log, "Mass missing panel bracket.\n"},
        {"gear_mix of two", "mass {\n mass = 80\n gear_mix = [ 1 0 ]\n}\n", Log,
         "Aircraft mass config: syntax error in inertia value\n"},
        {"position of two", "mass {\n mass = 80\n position = [ 1 0 ]\n}\n", None, ""},
        {"inertia of four", "seat {\n mass = 80\n inertia = [ 1 0 0 0 ]\n}\n", None, ""},
        {"no mass", "mass {\n name = Wing\n position = [ 1 0 0 ]\n}\n", Log, "Mass element cannot be zero or less!\n"},
        {"negative mass", "seat {\n mass = -5\n}\n", Log, "Mass element cannot be zero or less!\n"},
        {"fuel tank 0", "seat {\n mass = 80\n}\nfuel {\n tank_number = 0\n}\n", Stderr, "Invalid fuel tank number \n"},
        {"fuel capacity 0", "seat {\n mass = 80\n}\nfuel {\n capacity = 0\n}\n", Stderr,
         "Can't have negative water capacity. \n"},
        {"fuel position of two", "seat {\n mass = 80\n}\nfuel {\n position = [ 1 2 ]\n}\n", None, ""},
        {"open fuel block", "seat {\n mass = 80\n}\nfuel {\n capacity = 20\n", Stderr, "Mass missing panel bracket. \n"},
        {"water valve 0", "seat {\n mass = 80\n}\nwater {\n valve_number = 0\n}\n", Log,
         "Invalid water valve number \n"},
        {"water capacity -1", "seat {\n mass = 80\n}\nwater {\n capacity = -1\n}\n", Log,
         "Can't have negative water capacity. \n"},
        {"water position of two", "seat {\n mass = 80\n}\nwater {\n position = [ 1 2 ]\n}\n", None, ""},
        {"valve position of four", "seat {\n mass = 80\n}\nwater {\n valve_position = [ 1 2 3 4 ]\n}\n", None, ""},
        {"open water block", "seat {\n mass = 80\n}\nwater {\n capacity = 20\n", Log, "Mass missing panel bracket. \n"},
    };
    for (Case const& c : cases) {
        VskAircraft ac;
        VskAircraftMass mass;
        std::string const path = c.content ? dir_.write("bad.cfg", c.content) : dir_.file("absent.cfg");
        sim_.clearLog();
        vttest::StderrCapture capture;
        EXPECT_FALSE(mass.initialize(path.c_str(), ac)) << c.name;
        std::string const err = capture.text();
        std::string const log = sim_.logText();
        std::string message = c.message;
        // % stands for the path of the file, which is known only at run time.
        if (auto p = message.find('%'); p != std::string::npos) message.replace(p, 1, path);
        switch (c.channel) {
        case None:
            EXPECT_FALSE(contains(log, "[error]")) << c.name << "\n" << log;
            EXPECT_EQ(err, "") << c.name;
            break;
        case Log:
            EXPECT_TRUE(contains(log, "[error]: " + message)) << c.name << "\n" << log;
            EXPECT_EQ(err, "") << c.name;
            break;
        case Stderr:
            // stderr has to equal the message exactly, while the log is only searched, since it
            // can also carry the lines written for elements read before the failure.
            EXPECT_EQ(err, message) << c.name;
            EXPECT_FALSE(contains(log, "[error]")) << c.name << "\n" << log;
            break;
        }
    }
}

TEST_F(VskAircraftMassTest, ElementsFeedTheDigestWhatTheyRead) {
    ASSERT_TRUE(load("mtow = 500\n"
                     "seat {\n name = Pilot\n mass = 80\n position = [ 1 0 0.5 ]\n min = 50\n"
                     " rudder_mix = [ 0 1 0 ]\n gear_mix = [ 0 0 2 ]\n}\n"
                     "water {\n name = W\n trim = true\n valve_number = 2\n capacity = 100\n"
                     " valve_position = [ 0 3 0 ]\n}\n"
                     "fuel {\n mirror = false\n tank_number = 1\n default_level = 10\n y_tankouter = 3\n}\n"));
    // The test drives the mass model directly instead of building a whole aircraft, so it has to
    // close the digest itself before reading it.
    ac_.md5_.finalize();
    using namespace digesttest;
    // The values go in as they stand in the text above, block by block and without key names.
    // mtow, name and min add nothing. Numbers are fed as doubles except valve_number and
    // tank_number, which are 32-bit integers, and trim and mirror, which are flags.
    Bytes expected;
    expected += eighty + one_bytes + zero_bytes + half_bytes;              // mass, position
    expected += zero_bytes + one_bytes + zero_bytes + zero_bytes + zero_bytes + two_bytes;  // rudder_mix, gear_mix
    expected += flag(true) + int32(2) + hundred;            // trim, valve_number, capacity
    expected += zero_bytes + three_bytes + zero_bytes;                       // valve_position
    expected += flag(false) + int32(1) + ten_bytes + three_bytes;       // mirror, tank_number, level, outer
    EXPECT_EQ(hex(ac_.md5_), md5Of(expected));
}

TEST_F(VskAircraftMassTest, MixesThatMoveNothingStillChangeTheDigest) {
    // Full rudder and gear down: neither mix may move the seat.
    auto digestOf = [&](std::string const& mixes) {
        // Each call needs a new aircraft, because its digest collects what is read and is then
        // finalized. With one seat alone, the centre of gravity is the seat's own position, so a
        // shift by either mix would show in cg_.
        VskAircraft ac;
        ac.controls_ = new VskAircraftControls;
        ac.controls_->rudder_ = 1.0;
        VskAircraftMass mass;
        std::string const path =
            dir_.write("mix.cfg", "seat {\n mass = 80\n delta_position = [ 1 1 1 ]\n" + mixes + "}\n");
        // EXPECT rather than ASSERT: the lambda returns a value, and GoogleTest's ASSERT macros
        // work only in functions returning void.
        EXPECT_TRUE(mass.initialize(path.c_str(), ac));
        mass.timeStep(0.02, ac, air_);
        ac.md5_.finalize();
        return std::make_pair(digesttest::hex(ac.md5_), mass.cg_);
    };
    auto const base = digestOf("");
    for (char const* mixes : {" rudder_mix = [ 1 1 1 ]\n", " gear_mix = [ 1 1 1 ]\n"}) {
        auto const other = digestOf(mixes);
        EXPECT_NE(other.first, base.first) << mixes;
        EXPECT_EQ(other.second, base.second) << mixes;
    }
}

TEST_F(VskAircraftMassTest, FuelInTankByNumber) {
    ASSERT_TRUE(load("seat {\n mass = 80\n}\n"
                     "fuel {\n tank_number = 1\n default_level = 10\n}\n"
                     "fuel {\n tank_number = 3\n default_level = 7\n}\n"
                     "fuel {\n tank_number = 1\n default_level = 5\n}\n"));
    step();
    // Blocks sharing a tank number are added up: 10 + 5 = 15 for tank 1. No block has number 2, so
    // it holds 0, and 4 lies above the highest number, 3, which gives 15 + 7 = 22.
    EXPECT_DOUBLE_EQ(mass_->fuelInTank(1), 15.0);
    EXPECT_DOUBLE_EQ(mass_->fuelInTank(2), 0.0);
    EXPECT_DOUBLE_EQ(mass_->fuelInTank(3), 7.0);
    EXPECT_DOUBLE_EQ(mass_->fuelInTank(4), 22.0);  // beyond the highest tank: all of it
}

TEST_F(VskAircraftMassTest, SetWaterAndSetFuelChangeNothing) {
    ASSERT_TRUE(load(glider_text));
    step();
    double const total = mass_->total_mass_, water = mass_->water_mass_, fuel = mass_->fuel_mass_;
    mass_->setWater(0.0);
    mass_->setFuel(100.0);
    // The step gives a changed element the chance to reach the totals, so equal values afterwards
    // show that neither call altered a load.
    step();
    EXPECT_DOUBLE_EQ(mass_->total_mass_, total);
    EXPECT_DOUBLE_EQ(mass_->water_mass_, water);
    EXPECT_DOUBLE_EQ(mass_->fuel_mass_, fuel);
}

TEST_F(VskAircraftMassTest, WeightlessAircraftKeepsItsLastMassAndSaysSoOnce) {
    // Balloon has to start at 1 kg because a mass file with a zero mass is refused; the options
    // then bring it to 0. A seat block works on it too, since mass and seat blocks make the same
    // kind of element.
    ASSERT_TRUE(load("seat {\n name = P\n mass = 80\n position = [ 1 0 0 ]\n}\n"
                     "mass {\n name = Balloon\n mass = 1\n position = [ 2 0 0 ]\n}\n"));
    step();
    AmxPoint3d const cg = mass_->cg_;
    AmxVector3d const inertia = mass_->inertia_;
    ASSERT_TRUE(applyOptions("seat {\nname = P\nmass = 0\n}\nseat {\nname = Balloon\nmass = 0\n}\n"));
    sim_.clearLog();
    for (int i = 0; i < 5; ++i)
        step();
    // 80 + 1 from the step before the options. Five steps at zero weight keep it, together with
    // the inverse mass, balance and inertia, as 1 / 0 would not be finite.
    EXPECT_DOUBLE_EQ(mass_->total_mass_, 81.0);
    EXPECT_DOUBLE_EQ(mass_->inv_mass_, 1.0 / 81.0);
    EXPECT_EQ(mass_->cg_, cg);
    EXPECT_EQ(mass_->inertia_, inertia);
    EXPECT_EQ(count(sim_.logText(), "[warning]: VskAircraftMass: the aircraft weighs 0 kg"), 1) << sim_.logText();

    ac_.force_sum_.set(0.0, 0.0, -800.0);
    AmxVector3d const g = ac_.calcGForce();
    EXPECT_TRUE(g.isFinite());
}

// Positions or inertias so large that the sums overflow (1e999 reads as
// infinity) leave the last finite balance and inertia in place rather than
// feeding NaN to the integrator.
TEST_F(VskAircraftMassTest, OverflowingPositionsOrInertiaKeepTheBalanceFinite) {
    struct Case {
        char const* what;
        char const* element;
    } const cases[] = {{"far position", " position = [ 1e308 0 0 ]\n"},
                       {"infinite position", " position = [ 0 -1e999 0 ]\n"},
                       {"infinite inertia", " position = [ 0 0 0 ]\n inertia = [ 1e999 0 0 ]\n"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // load() fills the model behind mass_, so for each row the old model is deleted and both
        // pointers move to a new, empty one.
        delete ac_.mass_model_;
        ac_.mass_model_ = mass_ = new VskAircraftMass;
        // Reading accepts these values; it is the step that has to cope. In the first row 200 *
        // 1e308 already exceeds the largest double, about 1.8e308, so the weighted sum becomes
        // infinite.
        ASSERT_TRUE(load(std::string("seat {\n name = P\n mass = 80\n position = [ 1 0 0 ]\n}\n"
                                     "mass {\n name = Odd\n mass = 200\n") +
                         c.element + "}\n"));
        for (int i = 0; i < 3; ++i) step();
        AmxPoint3d const& cg = mass_->cg_;
        AmxVector3d const& in = mass_->inertia_;
        EXPECT_TRUE(cg.isFinite());
        EXPECT_TRUE(in.isFinite());
        EXPECT_TRUE(std::isfinite(mass_->inv_mass_));
    }
}

TEST_F(VskAircraftMassTest, ModelWithoutElementsKeepsWhatItsOwnerSet) {
    mass_->total_mass_ = 400.0;
    mass_->inertia_.set(1.0, 2.0, 3.0);
    // No file was loaded. With an empty element list the step leaves the 400 kg and the inertia
    // alone and still works out the inverse mass, 1 / 400.
    step();
    EXPECT_DOUBLE_EQ(mass_->total_mass_, 400.0);
    EXPECT_DOUBLE_EQ(mass_->inv_mass_, 1.0 / 400.0);
    EXPECT_EQ(mass_->inertia_, AmxVector3d(1.0, 2.0, 3.0));
}

// A step that changes no element keeps the totals; every kind of change
// must still reach them at the next step, however many quiet steps came
// before. The reference sums the elements as they stand after the step.
TEST_F(VskAircraftMassTest, TotalsFollowEveryKindOfChangeAfterQuietSteps) {
    ASSERT_TRUE(load(std::string(glider_text) +
                     "mass {\n name = Trim\n mass = 20\n position = [ -4 0 0 ]\n"
                     " delta_position = [ 0.5 0 0 ]\n elevator_mix = [ 1 0 0 ]\n}\n"));
    // Shared by three rows of the table: one creates the engine, one stops its flow and one
    // deletes it, so those rows have to stay in this order.
    masstest::BurningEngine* engine = nullptr;
    ac_.force_sum_.set(0.0, 0.0, -4000.0);  // the water drains under load
    // Sums the elements afresh as an independent reference. Called after the changing step and
    // again after three quiet ones, it catches totals that miss a change as well as totals that
    // drift later.
    auto expectTotalsOfTheElements = [&](char const* after) {
        double m = 0.0, sx = 0.0, water = 0.0, fuel = 0.0;
        for (auto const& e : mass_->elements_) {
            m += e->mass_;
            sx += e->mass_ * e->position_.x;
            if (e->asWaterballast()) water += e->mass_;
            if (e->asFuel()) fuel += e->mass_;
        }
        EXPECT_NEAR(mass_->total_mass_, m, 1e-9) << after;
        EXPECT_NEAR(mass_->inv_mass_, 1.0 / m, 1e-15) << after;
        EXPECT_NEAR(mass_->cg_.x, sx / m, 1e-12) << after;
        EXPECT_NEAR(mass_->water_mass_, water, 1e-12) << after;
        EXPECT_NEAR(mass_->fuel_mass_, fuel, 1e-12) << after;
    };
    auto quietSteps = [&] {
        for (int i = 0; i < 3; ++i) step();
    };
    quietSteps();
    expectTotalsOfTheElements("the first steps");
    double const before = mass_->total_mass_;

    struct Change {
        char const* what;
        std::function<void()> apply;
        char moves;  // m: the mass, c: the centre of gravity, -: nothing
    };
    // Rows build on each other: the valve opened in one is closed in the next, and each is
    // compared with the values left by the row before. A new row must leave no lasting drain
    // behind if the next one expects the mass to stay.
    Change const changes[] = {
        {"a seat's new mass", [&] { element<VskAircraftMassElementStructure>(1).setMass(95.0); }, 'm'},
        {"an options block", [&] { ASSERT_TRUE(applyOptions("fuel {\nname = Main\nlevel = 12\n}\n")); }, 'm'},
        {"the water valve opened", [&] { ac_.controls_->open_water_valves_ = 1; }, 'm'},
        {"the water valve closed", [&] { ac_.controls_->open_water_valves_ = 0; }, '-'},
        {"the tanks refilled to a fraction", [&] { mass_->setWaterFraction(0.5); }, 'm'},
        {"the engine burning",
         [&] {
             ac_.engine_ = engine = new masstest::BurningEngine;
             engine->flow = 0.5;
             // 2 is the tank_number of Main, the one fuel tank in the glider file.
             ac_.controls_->fuel_valve_ = 2;
         },
         'm'},
        {"the engine stopped", [&] { engine->flow = 0.0; }, '-'},
        {"the engine gone",
         [&] {
             delete ac_.engine_;
             ac_.engine_ = nullptr;
         },
         '-'},
        {"the elevator moving a mass", [&] { ac_.controls_->elevator_ = 0.6; }, 'c'},
        {"the trim moving it on", [&] { ac_.controls_->elevator_trim_ = 0.2; }, 'c'},
        {"an element written directly",
         [&] {
             element<VskAircraftMassElementStructure>(0).mass_ = 260.0;
             // A direct write to mass_ goes past the model, so markChanged() has to announce it;
             // otherwise the next step could keep the old totals. The rows that use setMass(), an
             // options block or the controls need no such call.
             mass_->markChanged();
         },
         'm'},
        {"an element added", [&] { mass_->elements_.emplace_back(new VskAircraftMassElementStructure); }, '-'},
    };
    double last = before;
    double last_cg = mass_->cg_.x;
    for (Change const& c : changes) {
        c.apply();
        step();
        expectTotalsOfTheElements(c.what);
        quietSteps();
        expectTotalsOfTheElements(c.what);
        if (c.moves == 'm') {
            EXPECT_NE(mass_->total_mass_, last) << c.what;
        } else if (c.moves == 'c') {
            EXPECT_NE(mass_->cg_.x, last_cg) << c.what;
        } else {
            // Compared exactly: a row marked - may not shift the mass even by rounding. The row
            // that adds an element is one of them, as a newly made structure element weighs
            // nothing.
            EXPECT_EQ(mass_->total_mass_, last) << c.what;
        }
        // Taken after the quiet steps, so water or fuel lost during them is charged to this row
        // and not to the next.
        last = mass_->total_mass_;
        last_cg = mass_->cg_.x;
    }
}

}  // namespace
