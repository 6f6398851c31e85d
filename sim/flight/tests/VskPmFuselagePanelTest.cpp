// Fuselage panel: the drag laws over the mass-scaled equivalent-airspeed
// table, side force, moments and damping, and the fuselage block with its
// table files.

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "DigestBytes.h"
#include "KbxCfgFile.h"
#include "MD5.h"
#include "VskDigest.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmFuselagePanel.h"

namespace {


class FuselageTest : public aerotest::AeroAircraftTest {
protected:
    FuselageTest() { fus_.setCdTable(table({{0.0, 0.05}, {100.0, 0.05}})); }
    static AmxTab1 table(std::initializer_list<AmxTab1::sortpoint> rows) {
        AmxTab1 t;
        for (auto const& r : rows) t.append(r.x, r.y);
        return t;
    }
    void step() {
        fus_.calcLocalState(*ac_, air_, nullptr);
        fus_.calcForces(0.02, *ac_);
    }
    aerotest::ConstantWindAir air_;
    VskPmFuselagePanel fus_;
    // The air's density where the test aircraft flies, 1000 m.
    double const rho_ = air_.getDensity(1000.0);
};

// Each panel searches the shared table from where its own last lookup
// ended: another's lookups never move its result.
TEST_F(FuselageTest, SharedTableGivesEachPanelWhatItsOwnCopyWould) {
    AmxTab1 const rows = table({{10.0, 0.04}, {20.0, 0.05}, {30.0, 0.07}, {50.0, 0.06}});
    VskPmFuselagePanel other;
    fus_.setCdTable(rows);
    other.setCdTable(rows);
    ASSERT_EQ(&fus_.cdTable(), &other.cdTable());
    AmxTab1 own = rows;  // searched by itself
    double const speeds[][2] = {{45.0, 12.0}, {25.0, 49.0}, {11.0, 35.0}, {30.0, 10.0}};
    for (auto const& v : speeds) {
        fly({v[0], 0, 0});
        fus_.calcLocalState(*ac_, air_, nullptr);
        fus_.calcForces(0.02, *ac_);
        double const arg = fus_.speed_ * std::sqrt(fus_.density_ / 1.225) / ac_->massFactor();
        EXPECT_EQ(fus_.cd_front_, own.eval(arg)) << v[0];
        fly({v[1], 0, 0});
        other.calcLocalState(*ac_, air_, nullptr);
        other.calcForces(0.02, *ac_);
    }
}

TEST_F(FuselageTest, FrontDragWithAndWithoutGear) {
    // No factor 1/2: 0.05 on 1 m2 at 30 m/s is 45 times the density.
    step();
    EXPECT_NEAR(fus_.force_.x, -45.0 * rho_, 1e-9);
    EXPECT_NEAR(fus_.force_.y, 0.0, 1e-12);
    EXPECT_NEAR(fus_.force_.z, 0.0, 1e-12);
    EXPECT_NEAR(fus_.cd_, 45.0 * rho_, 1e-9);
    fus_.cd_landinggear_ = 0.01;
    controls_->gear_down_ = true;
    step();
    EXPECT_NEAR(fus_.drag_front_, (45.0 + 9.0) * rho_, 1e-9);
    // Flow from behind: the drag turns with it.
    controls_->gear_down_ = false;
    fly({-30, 0, 0});
    step();
    EXPECT_NEAR(fus_.force_.x, 45.0 * rho_, 1e-9);
}

// A published polar holds at every height in equivalent airspeed: the same
// equivalent airspeed meets the same drag, however the table varies.
TEST_F(FuselageTest, SameEquivalentAirspeedMeetsTheSameDragAtEveryHeight) {
    fus_.setCdTable(table({{20.0, 0.02}, {40.0, 0.04}}));
    fly({30, 0, 0}, {}, 0.0);
    step();
    double const sea_level = fus_.drag_front_;
    EXPECT_NEAR(fus_.cd_front_, 0.001 * 30.0 * std::sqrt(air_.getDensity(0.0) / 1.225), 1e-12);
    double const tas = 30.0 * std::sqrt(air_.getDensity(0.0) / air_.getDensity(3000.0));
    fly({tas, 0, 0}, {}, 3000.0);
    step();
    EXPECT_NEAR(fus_.drag_front_, sea_level, 1e-9 * sea_level);
}

TEST_F(FuselageTest, TableIsReadAtTheSpeedScaledToTheStructureMass) {
    fus_.setCdTable(table({{20.0, 0.02}, {40.0, 0.04}}));
    ac_->config_->mass_factor_ = 1.2;
    step();
    double const eas = 30.0 * std::sqrt(rho_ / 1.225);
    EXPECT_NEAR(fus_.cd_front_, 0.001 * eas / 1.2, 1e-12);
    ac_->config_->mass_factor_ = 0.0;  // no mass: read at the airspeed
    step();
    EXPECT_NEAR(fus_.cd_front_, 0.001 * eas, 1e-12);
}

TEST_F(FuselageTest, SideAndVerticalDragMomentsAndDamping) {
    fus_.cd_side_ = 0.1;
    fus_.cd_top_ = 0.2;
    double const b = 10 * Amx::deg_to_rad;
    fly({30 * std::cos(b), 30 * std::sin(b), 0});
    step();
    double const factor = std::sin(b + 0.8 * std::sin(2 * b));
    EXPECT_NEAR(factor, 0.4333, 1e-4);
    EXPECT_NEAR(fus_.drag_side_, 900 * factor * rho_ * 0.1, 1e-9);
    EXPECT_LT(fus_.force_.y, 0.0);  // against the sideslip

    fly({30, 0, 3});
    step();
    EXPECT_NEAR(fus_.drag_top_, 3 * 3 * rho_ * 0.2, 1e-9);
    EXPECT_LT(fus_.force_.z, 0.0);

    // Flow-angle moments.
    fus_.k_y_ = 0.01;
    fus_.k_z_ = 0.02;
    fus_.ref_volume_ = 2.0;
    fus_.cd_side_ = fus_.cd_top_ = 0.0;
    fus_.setCdTable(AmxTab1());
    step();
    double const a = std::atan2(3.0, 30.0);
    EXPECT_NEAR(fus_.moment_.y, 2 * 909 * 2.0 * std::sin(2 * a) * 0.01, 1e-9);
    fly({30 * std::cos(b), 30 * std::sin(b), 0});
    step();
    EXPECT_NEAR(fus_.moment_.z, -2 * 900 * 2.0 * std::sin(2 * b) * 0.02, 1e-9);

    // Damping of the rotations without any flow.
    fus_.k_y_ = fus_.k_z_ = 0.0;
    fly({0, 0, 0}, {0.5, -0.2, 0.1});
    step();
    EXPECT_NEAR(fus_.moment_.x, -0.025, 1e-12);
    EXPECT_NEAR(fus_.moment_.y, 0.004, 1e-12);
    EXPECT_NEAR(fus_.moment_.z, -0.001, 1e-12);

    // Forces act at the panel's point: their arm about the centre of gravity.
    fus_.setCdTable(table({{0.0, 0.05}}));
    fus_.point_ = AmxPoint3d(0.0, 0.0, 1.0);
    mass_->cg_ = AmxPoint3d(0.0, 0.0, 0.2);
    fly({30, 0, 0});
    step();
    EXPECT_NEAR(fus_.moment_.y, 0.8 * -45.0 * rho_, 1e-9);
}

class FuselageBlockTest : public aerotest::AeroBlockTest<VskPmFuselagePanel> {
protected:
    FuselageBlockTest() : AeroBlockTest("fuselage"), data_(dir_.path()) {}
    aerotest::ScopedDataDir data_;
};

TEST_F(FuselageBlockTest, KeysTablesAndDigest) {
    dir_.write("airfoils/body.cd", "2\n10 0.04\n50 0.06\n");
    model_.ref_pos_ = AmxVector3d(0.5, 0, 0);
    VskPmFuselagePanel p;
    MD5 got;
    ASSERT_TRUE(read(p, "position = [ 1 2 3 ]\nref_area = 0.5\ncd_front = body\nk_z = 0.3\nalpha_fuselage = 2\n}\n", got));
    EXPECT_EQ(p.point_.x, 1.5);
    EXPECT_EQ(p.point_.z, 3.0);
    EXPECT_EQ(p.ref_area_, 0.5);
    EXPECT_EQ(p.k_z_, 0.3);
    EXPECT_NEAR(p.alpha_fuselage_, 0.0349, 1e-4);
    EXPECT_NEAR(p.cdTable().eval(30.0), 0.05, 1e-12);
    MD5 want;
    for (double v : {1.0, 2.0, 3.0, 0.5}) Vsk::digestReal(want, v);
    Vsk::digestText(want, "body");
    Vsk::digestReal(want, 0.3);
    Vsk::digestReal(want, 2.0);
    Vsk::digestText(want, "2\n10 0.04\n50 0.06\n");
    EXPECT_EQ(digesttest::finalHex(got), digesttest::finalHex(want));

    // A binary table next to the text one wins.
    AmxTab1 bin;
    bin.append(0.0, 0.5);
    std::FILE* f = std::fopen(dir_.file("airfoils/body.cdb").c_str(), "wb");
    ASSERT_TRUE(f);
    bin.write(f);
    std::fclose(f);
    VskPmFuselagePanel q;
    MD5 md5;
    ASSERT_TRUE(read(q, "cd_front = body\n}\n", md5));
    EXPECT_EQ(q.cdTable().eval(30.0), 0.5);
    EXPECT_EQ(q.point_.x, 0.0);  // no position: not shifted either
}

TEST_F(FuselageBlockTest, BrokenBlocksAreRefused) {
    dir_.write("airfoils/body.cd", "2\n10 0.04\n50 0.06\n");
    dir_.write("airfoils/short.cdb", std::string("\x05\x00\x00\x00", 4) + std::string(16, '\0'));
    struct Case {
        char const* what;
        std::string block;
        char const* message;
    };
    Case const cases[] = {
        {"position", "position = [ 1 2 ]\ncd_front = body\n}\n",
         "PM aircraft config: syntax error in fuselage panel position value"},
        {"no end", "cd_front = body\n", "PM: Missing end bracket for a panel. "},
        {"no table", "cd_front = none\n}\n", "PM: Error reading fuselage CD table "},
        {"no table named", "ref_area = 1\n}\n", "PM: Error reading fuselage CD table "},
        {"short binary", "cd_front = short\n}\n", "PM: Error reading fuselage CD table (binary)"},
        // A table outside the airfoils folder is not reached, even when it is there.
        {"table up a folder", "cd_front = ../outside\n}\n", "is not a plain file name"},
        {"table in a sub-folder", "cd_front = sub/body\n}\n", "is not a plain file name"},
    };
    dir_.write("outside.cd", "2\n10 0.04\n50 0.06\n");
    dir_.write("airfoils/sub/body.cd", "2\n10 0.04\n50 0.06\n");
    for (Case const& c : cases) {
        VskPmFuselagePanel p;
        MD5 md5;
        sim_.clearLog();
        EXPECT_FALSE(read(p, c.block, md5)) << c.what;
        EXPECT_NE(sim_.logText().find(c.message), std::string::npos) << c.what << ": " << sim_.logText();
    }
}

// Aircraft of one type read one drag table.
TEST_F(FuselageBlockTest, PanelsOfEqualTablesShareOne) {
    dir_.write("airfoils/body.cd", "2\n10 0.04\n50 0.06\n");
    dir_.write("airfoils/other.cd", "2\n10 0.03\n50 0.05\n");
    VskPmFuselagePanel a, b, c;
    MD5 md5;
    ASSERT_TRUE(read(a, "cd_front = body\n}\n", md5));
    ASSERT_TRUE(read(b, "cd_front = body\n}\n", md5));
    ASSERT_TRUE(read(c, "cd_front = other\n}\n", md5));
    EXPECT_EQ(&a.cdTable(), &b.cdTable());
    EXPECT_NE(&a.cdTable(), &c.cdTable());
}

}  // namespace
