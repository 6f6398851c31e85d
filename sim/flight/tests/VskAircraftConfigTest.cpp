#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "DigestBytes.h"
#include "FakeSimulation.h"
#include "KbxCfgFile.h"
#include "MD5.h"
#include "TestSupport.h"
#include "TextSearch.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "mass/VskAircraftMass.h"

namespace {

using flighttest::contains;
using flighttest::count;

// An aircraft of the given total and structure mass with controls, and its
// (default) configuration.
class VskAircraftConfigTest : public ::testing::Test {
protected:
    VskAircraftConfigTest() {
        ac_.mass_model_ = new VskAircraftMass;
        ac_.controls_ = new VskAircraftControls;
        setMass(300.0, 300.0);
    }
    void setMass(double total, double structure) {
        ac_.mass_model_->total_mass_ = total;
        ac_.mass_model_->structure_mass_ = structure;
        cfg().updateSTFparameters(ac_);
    }
    void setMacCready(double m) { ac_.controls_->maccready_ = static_cast<float>(m); }
    VskAircraftConfig& cfg() { return *ac_.config_; }
    bool read(std::string const& content, MD5& md5) {
        std::string const path = dir_.write("config.cfg", content);
        return cfg().initialize(path.c_str(), md5);
    }

    vttest::FakeSimulation sim_;
    vttest::TempDir dir_;
    VskAircraft ac_;
};

TEST_F(VskAircraftConfigTest, DefaultPolarFitAndSpeedsToFly) {
    cfg().updateSTFpolynom();
    setMass(300.0, 300.0);
    EXPECT_NEAR(cfg().polar_a_, -3.5497e-4, 1e-8);
    EXPECT_NEAR(cfg().polar_b_, 0.066988, 1e-6);
    EXPECT_NEAR(cfg().polar_c_, -3.62931, 1e-5);
    EXPECT_DOUBLE_EQ(cfg().mass_factor_, 1.0);
    EXPECT_NEAR(cfg().min_sink_, -0.4689, 1e-4);
    EXPECT_NEAR(cfg().mass_polar_b_ / (-2.0 * cfg().mass_polar_a_), 94.36, 0.01);

    struct Case {
        double mc, v_stf, v_avg, sink;
    };
    Case const cases[] = {{0.0, 101.12, 101.12, -0.4851}, {2.0, 125.93, 125.93, -0.8228}};
    for (Case const& c : cases) {
        setMacCready(c.mc);
        ac_.updraft_ = 0.0;
        EXPECT_NEAR(ac_.calcVSTF(), c.v_stf, 0.01) << c.mc;
        EXPECT_NEAR(ac_.calcVAvgMc(), c.v_avg, 0.01) << c.mc;
        EXPECT_NEAR(ac_.calcVSinkMc(), c.sink, 1e-4) << c.mc;
    }
}

TEST_F(VskAircraftConfigTest, HeavierAircraftFliesFasterWithTheSameGlide) {
    setMass(450.0, 300.0);
    EXPECT_NEAR(cfg().mass_factor_, 1.2247, 1e-4);
    EXPECT_NEAR(cfg().wing_loading_, 450.0 / 11.0, 1e-9);
    setMacCready(0.0);
    EXPECT_NEAR(ac_.calcVSTF(), 123.84, 0.01);
    // Best glide ratio is a property of the shape, not of the mass.
    double const v_light = 101.12 / 3.6 / 0.4851;
    double const v_heavy = ac_.calcVAvgMc() / 3.6 / -ac_.calcVSinkMc();
    EXPECT_NEAR(v_heavy, v_light, 0.01);
}

TEST_F(VskAircraftConfigTest, HeadwindShiftsThePolarAlongTheCourse) {
    cfg().updateWindComponent(20.0 / 3.6, 0.0, ac_);
    EXPECT_NEAR(cfg().wind_speed_, 20.0, 1e-9);
    std::string const log = sim_.logText();
    EXPECT_TRUE(contains(log, "v1 = 65.000000 (ref = 85.000000) v2 = 150.000000 (ref = 170.000000), v3 = "
                              "210.000000 (ref = 230.000000)"))
        << log;
    setMacCready(0.0);
    EXPECT_NEAR(ac_.calcVSTF(), 82.76, 0.01);

    // A pure crosswind only crabs: the speeds along the course shrink a little.
    cfg().updateWindComponent(20.0 / 3.6, Amx::halfpi, ac_);
    double const u1 = std::sqrt(85.0 * 85.0 - 20.0 * 20.0);
    EXPECT_NEAR(cfg().polar_a_ * u1 * u1 + cfg().polar_b_ * u1 + cfg().polar_c_, -0.5, 1e-9);
}

// Ballast scales the airspeeds of the polar, the wind stays what it is: the
// polar along the course is the scaled still-air polar w(V) shifted by the
// wind, and the final glide (speed over sink) follows it.
TEST_F(VskAircraftConfigTest, BallastScalesTheAirspeedsNotTheWind) {
    double const A = cfg().polar_a_, B = cfg().polar_b_, C = cfg().polar_c_;  // still air
    double const k = std::sqrt(450.0 / 300.0);
    struct Case {
        double wind_kmh;
        double angle;  // 0 from ahead, pi from behind
        double mc;
    } const cases[] = {{20.0, 0.0, 0.0}, {20.0, 0.0, 2.0}, {30.0, Amx::pi, 1.0}, {40.0, 0.0, 3.0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.wind_kmh);
        ac_.mass_model_->total_mass_ = 450.0;
        cfg().updateWindComponent(c.wind_kmh / 3.6, c.angle, ac_);
        setMacCready(c.mc);
        ac_.updraft_ = 0.0;
        // w(u) = a' u^2 + b' u + c' with u = V - W over the scaled polar.
        double const a = A / k, b = B, cc = C * k, W = c.wind_kmh * std::cos(c.angle);
        double const a1 = a, b1 = 2.0 * a * W + b, c1 = a * W * W + b * W + cc;
        double const v0 = std::sqrt((c1 - c.mc) / a1);
        double const sink = a1 * v0 * v0 + b1 * v0 + c1;
        EXPECT_NEAR(ac_.calcVAvgMc(), v0, 1e-6);
        EXPECT_NEAR(ac_.calcVSinkMc(), sink, 1e-6);
        EXPECT_NEAR(ac_.calcVSTF(), v0, 1e-6);
        EXPECT_NEAR(cfg().min_sink_, c1 - b1 * b1 / (4.0 * a1), 1e-9);
        // The steps that follow keep it.
        cfg().updateSTFparameters(ac_);
        EXPECT_NEAR(ac_.calcVAvgMc(), v0, 1e-6);
    }
    // A crosswind only crabs the scaled airspeeds.
    cfg().updateWindComponent(20.0 / 3.6, Amx::halfpi, ac_);
    double const V = 85.0 * k, u = std::sqrt(V * V - 20.0 * 20.0);
    EXPECT_NEAR(cfg().mass_polar_a_ * u * u + cfg().mass_polar_b_ * u + cfg().mass_polar_c_, -0.5 * k, 1e-9);
}

TEST_F(VskAircraftConfigTest, RisingAirAboveTheMacCreadyRateGivesLeastSinkSpeed) {
    double const least_sink_speed = cfg().mass_polar_b_ / (-2.0 * cfg().mass_polar_a_);
    for (double mc : {0.0, 1.0, 3.0}) {
        setMacCready(mc);
        ac_.updraft_ = mc - cfg().min_sink_;  // the branches meet here
        EXPECT_NEAR(ac_.calcVSTF(), least_sink_speed, 1e-6) << mc;
        ac_.updraft_ = mc - cfg().min_sink_ + 2.0;
        EXPECT_DOUBLE_EQ(ac_.calcVSTF(), least_sink_speed) << mc;
        ac_.updraft_ = mc - cfg().min_sink_ - 0.5;  // weaker lift: faster
        EXPECT_GT(ac_.calcVSTF(), least_sink_speed) << mc;
    }
}

TEST_F(VskAircraftConfigTest, ReadsKeysWithHookAxesDependingOnOrder) {
    MD5 md5;
    ASSERT_TRUE(read("aero_coordinate_system = true\n"
                     "tow_hook_pos = [ 1 0 -0.5 ]\n"
                     "aero_coordinate_system = false\n"
                     "winch_hook_pos = [ 1 0 -0.5 ]\n"
                     "eye_pos = [ 1.5 0 -0.8 ]\n"
                     "winch_speed = 90\n"
                     "vflutter = 250\n"
                     "v1 = 80\nw1 = -0.6\nv2 = 160\nw2 = -2.0\nv3 = 220\nw3 = -5.0\n"
                     "wingarea = 14\nwingloading = 40\n"
                     "gmax = 5.3\ngmin = -2.65\n"
                     "wingflex_k = 9000\n"
                     "track_ribbon_offset = 0.5\n"
                     "cp_front = 0.6\n"
                     "ground_vehicle = true\n",
                     md5));
    VskAircraftConfig const& c = cfg();
    EXPECT_TRUE(c.tow_hook_defined_);
    EXPECT_EQ(c.tow_hook_pos_, AmxPoint3d(-1.0, 0.0, 0.5));
    EXPECT_TRUE(c.winch_hook_defined_);
    EXPECT_EQ(c.winch_hook_pos_, AmxPoint3d(1.0, 0.0, -0.5));
    EXPECT_EQ(c.eye_pos_, AmxPoint3d(1.5, 0.0, -0.8));
    EXPECT_NEAR(c.winch_speed_, 25.0, 1e-5);
    EXPECT_NEAR(c.v_flutter_, 69.44, 0.01);
    EXPECT_DOUBLE_EQ(c.polar_v2_, 160.0);
    EXPECT_DOUBLE_EQ(c.polar_w3_, -5.0);
    // The file's polar is fitted at the end of the read.
    EXPECT_NEAR(c.polar_a_ * 160.0 * 160.0 + c.polar_b_ * 160.0 + c.polar_c_, -2.0, 1e-9);
    EXPECT_DOUBLE_EQ(c.wing_area_, 14.0);
    EXPECT_DOUBLE_EQ(c.ref_wing_loading_, 40.0);
    EXPECT_DOUBLE_EQ(c.g_max_, 5.3);
    EXPECT_DOUBLE_EQ(c.g_min_, -2.65);
    EXPECT_DOUBLE_EQ(c.wingflex_k_, 9000.0);
    EXPECT_DOUBLE_EQ(c.wingflex_c_, 300.0);
    EXPECT_DOUBLE_EQ(c.track_ribbon_offset_, 0.5);
    EXPECT_DOUBLE_EQ(c.cp_front_, 0.6);
    EXPECT_DOUBLE_EQ(c.cp_rear_, 0.05);
    EXPECT_TRUE(c.ground_vehicle_);
}

TEST_F(VskAircraftConfigTest, DigestTakesHooksLimitsAndFlutterSpeedOnly) {
    MD5 md5;
    ASSERT_TRUE(read("tow_hook_pos = [ 1 0 -0.5 ]\n"
                     "eye_pos = [ 1 2 3 ]\n"
                     "v1 = 80\n"
                     "wingarea = 12\n"
                     "gmax = 10\n"
                     "gmin = -6\n"
                     "vflutter = 250\n"
                     "winch_speed = 100\n"
                     "winch_hook_pos = [ 2 0 0.5 ]\n",
                     md5));
    md5.finalize();
    // The values as read, little-endian, in file order.
    digesttest::Bytes expected;
    expected += digesttest::one_bytes + digesttest::zero_bytes + digesttest::minus_half;  // tow hook
    expected += digesttest::ten_bytes + digesttest::minus_six;                      // gmax, gmin
    expected += digesttest::k250;                                               // vflutter, km/h
    expected += digesttest::two_bytes + digesttest::zero_bytes + digesttest::half_bytes;       // winch hook
    EXPECT_EQ(digesttest::hex(md5), digesttest::md5Of(expected));
}

TEST_F(VskAircraftConfigTest, BadPointsAndMissingFilesFailTheRead) {
    struct Case {
        char const* name;
        char const* content;  // null: no file
        char const* logged;
    };
    Case const cases[] = {
        {"missing file", nullptr, "VskAircraftConfig: couldn't open config file!"},
        {"eye point of two", "eye_pos = [ 1 2 ]\n", "VskAircraftConfig: syntax error in eye position value\n"},
        {"tow hook of four", "tow_hook_pos = [ 1 2 3 4 ]\n", "VskAircraftConfig: syntax error in hook position value\n"},
        {"winch hook of two", "winch_hook_pos = [ 1 2 ]\n",
         "VskAircraftConfig: syntax error in winch hook position value\n"},
    };
    for (Case const& c : cases) {
        sim_.clearLog();
        VskAircraftConfig config;
        MD5 md5;
        std::string const path = c.content ? dir_.write("bad.cfg", c.content) : dir_.file("absent.cfg");
        EXPECT_FALSE(config.initialize(path.c_str(), md5)) << c.name;
        EXPECT_FALSE(config.tow_hook_defined_ || config.winch_hook_defined_) << c.name;
        std::string const log = sim_.logText();
        EXPECT_TRUE(contains(log, std::string("[error]: ") + c.logged)) << c.name << "\n" << log;
    }
}

TEST_F(VskAircraftConfigTest, ReadStartsAtTheTopOfAConsumedFile) {
    std::string const path = dir_.write("shared.cfg", "gmax = 7\nother = 1\n");
    KbxCfgFile file(path.c_str());
    char buf[KbxCfgFile::bufsize];
    while (file.getLine(buf, KbxCfgFile::bufsize)) {
    }
    MD5 md5;
    ASSERT_TRUE(cfg().readConfig(file, md5));
    EXPECT_DOUBLE_EQ(cfg().g_max_, 7.0);
}

TEST_F(VskAircraftConfigTest, WeightlessOrWinglessAircraftKeepsFiniteValues) {
    setMass(450.0, 300.0);
    double const v_stf = ac_.calcVSTF();
    double const loading = cfg().wing_loading_;
    sim_.clearLog();
    for (int i = 0; i < 3; ++i)
        setMass(0.0, 300.0);
    EXPECT_DOUBLE_EQ(ac_.calcVSTF(), v_stf);
    EXPECT_TRUE(std::isfinite(cfg().min_sink_) && std::isfinite(cfg().mass_factor_));
    EXPECT_EQ(count(sim_.logText(), "[warning]: VskAircraftConfig: mass 0 kg"), 1) << sim_.logText();

    setMass(450.0, 0.0);  // no structure: the same
    EXPECT_DOUBLE_EQ(ac_.calcVSTF(), v_stf);

    cfg().wing_area_ = 0.0;
    sim_.clearLog();
    for (int i = 0; i < 3; ++i)
        setMass(450.0, 300.0);
    EXPECT_DOUBLE_EQ(cfg().wing_loading_, loading);
    EXPECT_EQ(count(sim_.logText(), "[warning]: VskAircraftConfig: wing area 0"), 1) << sim_.logText();
    cfg().wing_area_ = 15.0;
    setMass(450.0, 300.0);
    EXPECT_DOUBLE_EQ(cfg().wing_loading_, 30.0);
}

TEST_F(VskAircraftConfigTest, UnusablePolarPointsKeepThePreviousFit) {
    struct Case {
        char const* name;
        double v1, v2, v3, w1, w2, w3, wind_kmh, angle;
    };
    Case const cases[] = {
        {"coincident speeds", 85.0, 170.0, 170.0, -0.5, -2.5, -7.0, 0.0, 0.0},
        {"all speeds equal", 100.0, 100.0, 100.0, -0.5, -2.5, -7.0, 0.0, 0.0},
        {"straight line", 100.0, 200.0, 300.0, -1.0, -2.0, -3.0, 0.0, 0.0},
        {"curving up", 100.0, 200.0, 300.0, -1.0, -3.0, -4.0, 0.0, 0.0},
        {"crosswind faster than v1", 85.0, 170.0, 230.0, -0.5, -2.5, -7.0, 100.0, Amx::halfpi},
    };
    for (Case const& c : cases) {
        VskAircraft ac;
        ac.mass_model_ = new VskAircraftMass;
        VskAircraftConfig& config = *ac.config_;
        config.updateSTFparameters(ac);
        double const a = config.polar_a_, b = config.polar_b_, cc = config.polar_c_;
        double const v_stf = ac.calcVSTF();
        config.polar_v1_ = c.v1;
        config.polar_v2_ = c.v2;
        config.polar_v3_ = c.v3;
        config.polar_w1_ = c.w1;
        config.polar_w2_ = c.w2;
        config.polar_w3_ = c.w3;
        sim_.clearLog();
        config.updateWindComponent(c.wind_kmh / 3.6, c.angle, ac);
        EXPECT_EQ(config.polar_a_, a) << c.name;
        EXPECT_EQ(config.polar_b_, b) << c.name;
        EXPECT_EQ(config.polar_c_, cc) << c.name;
        EXPECT_DOUBLE_EQ(ac.calcVSTF(), v_stf) << c.name;
        EXPECT_TRUE(std::isfinite(ac.calcVSinkMc()) && std::isfinite(ac.calcVAvgMc())) << c.name;
        EXPECT_TRUE(contains(sim_.logText(), "keeping the previous fit")) << c.name;
    }
}

}  // namespace
