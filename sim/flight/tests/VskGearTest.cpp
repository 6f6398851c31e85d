#include <cmath>
#include <string>

#include "AircraftDoubles.h"
#include "Amx.h"
#include "DigestBytes.h"
#include "KbxLogger.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "gear/VskGear.h"
#include "gear/VskGearPart.h"

namespace flighttest {
namespace {

// Ground rising northward with a constant gradient (m per m) from the
// elevation at latitude lat0.
class SlopeTerrain : public TzxGroundQuery {
public:
    SlopeTerrain(double lat0, double base, double gradient) : lat0_(lat0), base_(base), gradient_(gradient) {}

    double heightAt(double lat) const {
        return base_ + gradient_ * (lat - lat0_) * Amx::deg_to_rad * Tzx::earth_radius;
    }
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        double const d = 1e-4;
        tri.p0_ = point(lat - d, lon - d);
        tri.p1_ = point(lat - d, lon + 2.0 * d);
        tri.p2_ = point(lat + 2.0 * d, lon - d);
        tri.w0_ = tri.w1_ = tri.w2_ = 1.0 / 3.0;
        tri.height_ = heightAt(lat);
        tri.normal_dirty_ = true;
        return true;
    }
    double calcElevation(double lat, double, double) const override { return heightAt(lat); }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }

private:
    AmxPoint3d point(double lat, double lon) const {
        double const r = Tzx::earth_radius + heightAt(lat);
        double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
        return AmxPoint3d(r * std::cos(la) * std::cos(lo), r * std::cos(la) * std::sin(lo), r * std::sin(la));
    }
    double lat0_, base_, gradient_;
};

struct Strut {
    double c_comp, c_damp, max_comp, r_kinetic, r_brake, r_static;
};

// Three wheels of 0.15 m radius: a steerable nose wheel 1.5 m ahead of the
// centre of gravity and two main wheels 0.5 m behind it, axles 1 m below.
std::string tricycle(Strut const& s, std::string const& extra_main = "") {
    auto strut = [&](std::string const& name, std::string const& pos, std::string const& more) {
        return "gear_part {\n  name = " + name + "\n  pos = [ " + pos + " ]\n  c_comp = " +
               std::to_string(s.c_comp) + "\n  c_damp = " + std::to_string(s.c_damp) +
               "\n  max_comp = " + std::to_string(s.max_comp) + "\n  r_static = " + std::to_string(s.r_static) +
               "\n  r_kinetic = " + std::to_string(s.r_kinetic) + "\n  r_brake = " + std::to_string(s.r_brake) +
               "\n  radius = 0.15\n" + more + "}\n";
    };
    return strut("nose", "1.5 0 1.0", "  steerable = true\n  steer_angle = 30\n") +
           strut("left", "-0.5 -1 1.0", extra_main) + strut("right", "-0.5 1 1.0", extra_main);
}

class VskGearTest : public AircraftTest {
protected:
    // Loads the gear text into the aircraft; the aerodynamics push nothing.
    bool load(std::string const& text) { return ac_->gear_.initialize(dir_.write("gear.cfg", text).c_str(), *ac_); }

    // Aircraft standing with its wheels just touching flat ground at 0 m.
    void standOnGround(double v = 0.0, double heading = 0.0) { place(ac_->gear_.gear_height_, v, heading); }

    // Total energy above the ground (J), springs not counted.
    double energy() const {
        return mass_->total_mass_ * (Vsk::gravity_accel * ac_->alt_ + 0.5 * ac_->v_body_.length2());
    }

    vttest::TempDir dir_;
};

TEST_F(VskGearTest, ReadsPartsWithCarriedOverValuesAndConvertedPositions) {
    ASSERT_TRUE(load("aero_coordinate_system = true\n"
                     "reference_position = [ 2 0 0.5 ]\n"
                     "impact_limit = 90000\n"
                     "gear_part {\n name = main\n pos = [ 0.5 0 -0.3 ]\n c_comp = 60000\n c_damp = 2000\n"
                     " max_comp = 0.2\n r_static = 0.8\n r_kinetic = 0.05\n r_brake = 0.4\n radius = 0.2\n"
                     " load_limit = 20000\n critical = true\n gfx_node = wheel\n retractable = true\n}\n"
                     "gear_part {\n name = tail\n pos = [ 5 0 0 ]\n c_damp = 500\n}\n"
                     "gear_part {\n name = main\n pos = [ 1 1 1 ]\n}\n"
                     "gear_part {\n name = unclosed\n pos = [ 0 0 9 ]\n"));
    VskGear const& g = ac_->gear_;
    ASSERT_EQ(g.parts_.size(), 3u);
    VskGearPart const& main = *g.parts_[0];
    VskGearPart const& tail = *g.parts_[1];
    // x aft and z up in the file, then the reference position.
    EXPECT_NEAR(main.point_.x, 2.0 - 0.5, 1e-12);
    EXPECT_NEAR(main.point_.z, 0.5 + 0.3 + 0.2, 1e-12);  // contact point below the axle
    EXPECT_NEAR(tail.point_.x, 2.0 - 5.0, 1e-12);
    EXPECT_EQ(main.gfx_node_, "wheel");
    EXPECT_TRUE(main.critical_);
    EXPECT_TRUE(main.retractable_);
    EXPECT_DOUBLE_EQ(main.load_limit_, 20000.0);
    // The second block keeps the physical values it does not give and drops
    // the per-part ones.
    EXPECT_DOUBLE_EQ(tail.c_comp_, 60000.0);
    EXPECT_DOUBLE_EQ(tail.c_damp_, 500.0);
    EXPECT_DOUBLE_EQ(tail.radius_, 0.0);
    EXPECT_DOUBLE_EQ(tail.load_limit_, 0.0);
    EXPECT_FALSE(tail.critical_);
    EXPECT_FALSE(tail.retractable_);
    EXPECT_TRUE(tail.gfx_node_.empty());
    EXPECT_DOUBLE_EQ(g.impact_limit_, 90000.0);
    EXPECT_TRUE(g.retractable_);
    EXPECT_NEAR(g.gear_height_, 0.5 + 0.3 + 0.2, 1e-12);
    // Two parts of one name: the first is found.
    EXPECT_EQ(g.findPart("main"), g.parts_[0]);
    EXPECT_EQ(g.findPart("Main"), nullptr);
    EXPECT_EQ(g.findPart("unclosed"), nullptr);
}

TEST_F(VskGearTest, DigestTakesPhysicalValuesButNotNames) {
    auto digest = [&](std::string const& text) {
        build();
        EXPECT_TRUE(load(text));
        return digesttest::finalHex(ac_->md5_);
    };
    std::string const a = digest("gear_part {\n name = a\n pos = [ 1 0 1 ]\n c_comp = 100\n}\n");
    EXPECT_EQ(a, digest("gear_part {\n name = b\n pos = [ 1 0 1 ]\n c_comp = 100\n radius = 3\n}\n"));
    EXPECT_NE(a, digest("gear_part {\n name = a\n pos = [ 1 0 1 ]\n c_comp = 101\n}\n"));
    EXPECT_NE(a, digest("gear_part {\n name = a\n pos = [ 1 0 1.5 ]\n c_comp = 100\n}\n"));
}

TEST_F(VskGearTest, RefusesUnreadableAndMalformedFiles) {
    struct Case {
        char const* text;
        char const* message;
        size_t parts;
    };
    Case const cases[] = {
        {"gear_part {\n pos = [ 0 0 1 ]\n}\nreference_position = [ 1 2 ]\n",
         "Gear config: syntax error in reference position value ", 1},
        {"gear_part {\n pos = [ 0 0 ]\n}\n", "Gear config: syntax error in pos value", 0},
        {"gear_part {\n pos = [ 0 0 1 ]\n c_comp = -5\n}\n", "out of range", 0},
        {"gear_part {\n pos = [ 0 0 1 ]\n max_comp = 1e999\n}\n", "out of range", 0},
    };
    for (Case const& c : cases) {
        build();
        sim_.clearLog();
        EXPECT_FALSE(load(c.text)) << c.text;
        EXPECT_EQ(ac_->gear_.parts_.size(), c.parts) << c.text;
        EXPECT_TRUE(contains(sim_.logText(), c.message)) << sim_.logText();
    }
    build();
    sim_.clearLog();
    EXPECT_FALSE(ac_->gear_.initialize(dir_.file("missing.cfg").c_str(), *ac_));
    EXPECT_TRUE(contains(sim_.logText(), "couldn't open config file"));
    EXPECT_TRUE(ac_->gear_.parts_.empty());
}

// One strut under the centre of gravity, its contact point held at a given
// depth: spring, damping, friction and brake laws.
class GearPartForces : public VskGearTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(load("gear_part {\n name = wheel\n pos = [ 0 0 1 ]\n c_comp = 100000\n c_damp = 5000\n"
                         " max_comp = 0.05\n r_static = 0.8\n r_kinetic = 0.1\n r_brake = 0.5\n}\n"));
        part_ = ac_->gear_.parts_[0];
    }
    // Aircraft level at heading 0 with the contact point `depth` below ground.
    void at(double depth, AmxVector3d const& v_body = AmxVector3d()) {
        ac_->setPosition(47.0, 8.0, 1.0 - depth);
        ac_->setRotations(0.0, 0.0, 0.0);
        ac_->setVelocity(v_body);
    }
    AmxVector3d evaluate() {
        ac_->gear_.timeStep(step_dt, *ac_, module_.terrain_);
        return ac_->gear_.force_;
    }
    VskGearPart* part_ = nullptr;
};

TEST_F(GearPartForces, RestingStrutCarriesSpringForceAlongTheNormal) {
    at(0.01);
    AmxVector3d f;
    for (int i = 0; i < 3; ++i)
        f = evaluate();
    EXPECT_NEAR(part_->compression_, 0.01, 1e-6);
    EXPECT_NEAR(f.z, -1000.0, 0.1);
    EXPECT_NEAR(f.x, 0.0, 0.01);
    EXPECT_NEAR(f.y, 0.0, 0.01);
    // The point lies under the centre of gravity: no moment.
    EXPECT_NEAR(ac_->gear_.moment_.length(), 0.0, 0.01);
    EXPECT_NEAR(part_->susp_frac_, 0.4, 1e-4);
}

TEST_F(GearPartForces, DampsOnlyWhileCompressingAndNeverPulls) {
    // Compressing by 1 mm per step: spring plus damping.
    at(0.010);
    evaluate();
    at(0.011);
    evaluate();
    at(0.012);
    AmxVector3d f = evaluate();
    double const rate = 0.002 / (2.0 * step_dt);
    EXPECT_NEAR(-f.z, 100000.0 * 0.012 + 5000.0 * rate, 1.0);
    // Extending fast: the spring alone.
    at(0.008);
    f = evaluate();
    EXPECT_NEAR(-f.z, 100000.0 * 0.008, 1.0);
    // Deeper than max_comp: clamped to it.
    for (int i = 0; i < 3; ++i) {
        at(0.3);
        f = evaluate();
    }
    EXPECT_NEAR(part_->compression_, 0.05, 1e-9);
    EXPECT_NEAR(-f.z, 100000.0 * 0.05, 1.0);
    // Leaving the ground: no force at all.
    at(-0.01);
    EXPECT_FALSE(ac_->gear_.calcLocalState(*ac_, module_.terrain_));
    ac_->gear_.calcForces(step_dt, *ac_);
    EXPECT_EQ(ac_->gear_.force_, AmxVector3d());
}

TEST_F(GearPartForces, FrictionGrowsWithSlipUpToItsLimit) {
    struct Case {
        AmxVector3d v;
        double brake;
        bool lock;
        AmxVector3d expected;  // per newton of normal force
    };
    Case const cases[] = {
        {{0.0, 0.0, 0.0}, 0.0, false, {0.0, 0.0, 0.0}},
        {{0.05, 0.0, 0.0}, 0.0, false, {-0.05, 0.0, 0.0}},   // half the rolling friction
        {{0.2, 0.0, 0.0}, 0.0, false, {-0.1, 0.0, 0.0}},     // all of it
        {{-3.0, 0.0, 0.0}, 0.0, false, {0.1, 0.0, 0.0}},     // backwards
        {{0.0, 0.1, 0.0}, 0.0, false, {0.0, -0.32, 0.0}},    // 40 % of the side friction
        {{0.0, -1.0, 0.0}, 0.0, false, {0.0, 0.8, 0.0}},
        {{5.0, 0.0, 0.0}, 0.5, false, {-0.35, 0.0, 0.0}},    // brake lever
        {{5.0, 0.0, 0.0}, 0.0, true, {-0.6, 0.0, 0.0}},      // brake locked whatever the lever
    };
    for (Case const& c : cases) {
        controls_->wheel_brake_ = c.brake;
        controls_->parking_brake_ = c.lock;
        AmxVector3d f;
        for (int i = 0; i < 3; ++i) {
            at(0.01, c.v);
            f = evaluate();
        }
        EXPECT_NEAR(f.x, 1000.0 * c.expected.x, 0.5) << c.v.x << " " << c.v.y;
        EXPECT_NEAR(f.y, 1000.0 * c.expected.y, 0.5) << c.v.x << " " << c.v.y;
    }
}

TEST_F(GearPartForces, DriveAndSteeringFollowTheControls) {
    ac_->gear_.parts_[0]->drivable_ = true;
    ac_->gear_.parts_[0]->steerable_ = true;
    ac_->gear_.parts_[0]->steer_angle_ = 90.0;
    controls_->throttle_ = 0.01;
    at(0.01, AmxVector3d(10.0, 0.0, 0.0));
    for (int i = 0; i < 2; ++i)
        evaluate();
    controls_->rudder_ = 0.0;
    AmxVector3d f = evaluate();
    // 700000 / v^2 per unit throttle, less the rolling friction.
    EXPECT_NEAR(f.x, 7000.0 * 0.01 - 100.0, 0.5);
    // Wheel turned right by 90 degrees: the forward motion is all side slip.
    controls_->rudder_ = 1.0;
    controls_->throttle_ = 0.0;
    f = evaluate();
    EXPECT_NEAR(f.x, -800.0, 0.5);
    EXPECT_NEAR(part_->steer_frac_, 1.0, 1e-12);
}

TEST_F(VskGearTest, StandsAtItsStaticSag) {
    ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.3, 0.8})));
    standOnGround();
    step(500);
    ASSERT_TRUE(ac_->active_);
    EXPECT_NEAR(ac_->gear_.force_.z, -mass_value * Vsk::gravity_accel, 5.0);
    EXPECT_LT(ac_->v_body_.length(), 0.01);
    // Nose wheel carries a quarter, each main wheel three eighths.
    double const w = mass_value * Vsk::gravity_accel;
    EXPECT_NEAR(ac_->gear_.findPart("nose")->compression_, 0.25 * w / 40000.0, 2e-3);
    EXPECT_NEAR(ac_->gear_.findPart("left")->compression_, 0.375 * w / 40000.0, 2e-3);
    EXPECT_NEAR(ac_->pitch_, 0.0, 0.01);
    EXPECT_NEAR(ac_->roll_, 0.0, 1e-6);
}

// A drop from 1 m must lose energy at every touchdown and come to rest.
// Cases: a glider (400 kg on soft struts) and a tow plane's stiffer gear.
TEST_F(VskGearTest, DropFromOneMetreNeitherGainsEnergyNorBouncesForever) {
    struct Case {
        char const* what;
        double mass;
        Strut strut;
    };
    Case const cases[] = {
        {"glider", 400.0, {30000, 1500, 0.25, 0.02, 0.3, 0.8}},
        {"tow plane", 1000.0, {80000, 6000, 0.2, 0.02, 0.3, 0.8}},
        {"stiff glider", 400.0, {60000, 2000, 0.15, 0.02, 0.3, 0.8}},
    };
    for (Case const& c : cases) {
        build();
        mass_->total_mass_ = mass_->structure_mass_ = c.mass;
        ASSERT_TRUE(load(tricycle(c.strut)));
        place(ac_->gear_.gear_height_ + 1.0, 0.0);
        double const alt0 = ac_->alt_;
        double e_touch = 0.0;
        double apex = 0.0;  // highest point after the first touchdown
        int contacts = 0;
        bool in_contact = false;
        for (int i = 0; i < 1000; ++i) {
            step();
            bool const now = ac_->gear_.force_.length() > 0.0;
            if (now && !in_contact && ++contacts == 1) e_touch = energy();
            in_contact = now;
            if (contacts == 0) continue;
            apex = std::fmax(apex, ac_->alt_);
            // The free fall itself is integrated to within a few joules;
            // the springs must not add to that.
            ASSERT_LE(energy(), e_touch + 20.0) << c.what << " step " << i;
        }
        EXPECT_LT(apex, alt0 - 0.3) << c.what;
        EXPECT_TRUE(ac_->active_) << c.what;
        EXPECT_LT(std::fabs(ac_->v_ned_.z), 0.01) << c.what;
        EXPECT_LT(contacts, 10) << c.what;
        EXPECT_NEAR(ac_->gear_.force_.z, -c.mass * Vsk::gravity_accel, 10.0) << c.what;
    }
}

TEST_F(VskGearTest, RollsBrakesAndStops) {
    ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.4, 0.8})));
    standOnGround(10.0);
    step(50);
    double const v_free = ac_->v_body_.x;
    // Rolling friction alone: about 0.02 g.
    EXPECT_NEAR(v_free, 10.0 - 0.02 * Vsk::gravity_accel, 0.1);
    EXPECT_GT(ac_->gear_.findPart("left")->roll_phase_, 0.0);
    controls_->wheel_brake_ = 1.0;
    step(50);
    EXPECT_NEAR(ac_->v_body_.x, v_free - 0.42 * Vsk::gravity_accel, 0.4);
    step(250);
    // Stopped, and standing still rather than jittering about rest.
    for (int i = 0; i < 5; ++i) {
        step();
        EXPECT_NEAR(ac_->v_body_.x, 0.0, 0.005);
        EXPECT_NEAR(ac_->v_body_.y, 0.0, 0.005);
        EXPECT_LT(std::fabs(ac_->gear_.force_.x), 50.0);
    }
    EXPECT_NEAR(ac_->alt_ - ac_->gear_.gear_height_, -0.03, 0.02);
    EXPECT_TRUE(ac_->active_);
}

TEST_F(VskGearTest, SteersWithTheRudder) {
    for (double rudder : {-0.5, 0.5}) {
        build();
        ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.4, 0.8})));
        standOnGround(5.0, 1.0);
        controls_->rudder_ = rudder;
        step(100);
        double const turn = std::remainder(ac_->heading_ - 1.0, 2.0 * Amx::pi);
        EXPECT_GT(turn * rudder, 0.05) << rudder;
        EXPECT_NEAR(ac_->roll_, 0.0, 0.05);
    }
}

TEST_F(VskGearTest, TakesOffAndLands) {
    ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.4, 0.8})));
    standOnGround(25.0);
    step(50);
    // Lift beyond the weight: the aircraft leaves the ground.
    aero_->force_.set(0.0, 0.0, -1.2 * mass_value * Vsk::gravity_accel);
    step(50);
    EXPECT_GT(ac_->alt_, ac_->gear_.gear_height_ + 0.5);
    EXPECT_EQ(ac_->gear_.force_, AmxVector3d());
    // Coming down at 1 m/s with lift just short of the weight: a firm but
    // harmless landing, then rolling on.
    place(ac_->gear_.gear_height_ + 1.0, 25.0);
    ac_->setVelocity(AmxVector3d(25.0, 0.0, 1.0));
    aero_->force_.set(0.0, 0.0, -0.95 * mass_value * Vsk::gravity_accel);
    step(1000);
    EXPECT_TRUE(ac_->active_);
    EXPECT_NEAR(ac_->alt_, ac_->gear_.gear_height_, 0.1);
    EXPECT_NEAR(ac_->v_ned_.z, 0.0, 0.05);
}

TEST_F(VskGearTest, OnASlopeRollsDownhillUnlessBraked) {
    double const gradient = 0.1;
    for (bool brake : {false, true}) {
        build();
        ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.5, 0.8})));
        SlopeTerrain slope(47.0, 100.0, gradient);
        controls_->parking_brake_ = brake;
        // Nose uphill, standing on the slope.
        ac_->setPosition(47.0, 8.0, 100.0 + ac_->gear_.gear_height_ + 0.05);
        ac_->setRotations(0.0, std::atan(gradient), 0.0);
        ac_->setVelocity(0.0);
        double v_north = 0.0;
        for (int i = 0; i < 250; ++i) {
            ac_->gear_.timeStep(step_dt, *ac_, slope);
            ac_->updateAccel(ac_->gear_.force_, ac_->gear_.moment_, *mass_, *ac_->config_);
            ac_->updatePosVelAtt(step_dt, module_.atmosphere_, slope);
            if (i >= 248) v_north += 0.5 * ac_->v_ned_.x;
        }
        if (brake) {
            // Held, up to the creep of the limited friction law:
            // 2 dt g sin(slope), 4 cm/s here.
            EXPECT_LT(v_north, 0.0);
            EXPECT_GT(v_north, -2.0 * step_dt * Vsk::gravity_accel * std::sin(std::atan(gradient)) - 0.005);
        } else {
            // g sin(slope) less the rolling friction, for about 5 s.
            double const a = Vsk::gravity_accel * (std::sin(std::atan(gradient)) - 0.02);
            EXPECT_NEAR(v_north, -a * 5.0, 0.5);
        }
        // Standing on the slope along its normal: no sideways drift, the
        // attitude follows the ground.
        EXPECT_NEAR(ac_->v_ned_.y, 0.0, 1e-3);
        EXPECT_NEAR(ac_->pitch_, std::atan(gradient), 0.02);
        EXPECT_NEAR(ac_->alt_ - slope.heightAt(ac_->lat_), ac_->gear_.gear_height_, 0.05);
    }
}

// Flared to the slope, coming down at 1 m/s while rolling uphill; no brake
// (braking while rolling back would tip this tall tricycle over its mains).
TEST_F(VskGearTest, LandsOnASlope) {
    double const gradient = 0.15;
    ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.5, 0.8})));
    SlopeTerrain slope(47.0, 300.0, gradient);
    ac_->setPosition(47.0, 8.0, 300.0 + ac_->gear_.gear_height_ + 0.3);
    ac_->setRotations(0.0, std::atan(gradient), 0.0);
    ac_->setVelocity(AmxVector3d(10.0, 0.0, 1.0));
    double max_side = 0.0;
    for (int i = 0; i < 150; ++i) {
        ac_->gear_.timeStep(step_dt, *ac_, slope);
        ac_->updateAccel(ac_->gear_.force_, ac_->gear_.moment_, *mass_, *ac_->config_);
        ac_->updatePosVelAtt(step_dt, module_.atmosphere_, slope);
        max_side = std::fmax(max_side, std::fabs(ac_->gear_.force_.y));
    }
    // On all three wheels with the attitude of the ground, rolling on uphill
    // against gravity and rolling friction; no sideways kick on the way.
    EXPECT_NEAR(ac_->pitch_, std::atan(gradient), 0.02);
    EXPECT_NEAR(ac_->roll_, 0.0, 0.01);
    for (VskGearPart const* p : ac_->gear_.parts_)
        EXPECT_GT(p->compression_, 0.0) << p->name_;
    EXPECT_LT(max_side, 1.0);
    EXPECT_NEAR(ac_->gear_.force_.z, -mass_value * Vsk::gravity_accel * std::cos(std::atan(gradient)), 100.0);
    EXPECT_NEAR(ac_->v_body_.x, 10.0 - 3.0 * Vsk::gravity_accel * (0.149 + 0.02), 0.5);
}

// A hard, level, braked touchdown nose first onto an upslope: the loaded
// wheels must not set off a side force that flips sign from step to step.
TEST_F(VskGearTest, HardTouchdownKeepsSideForcesCalm) {
    ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.5, 0.8})));
    SlopeTerrain slope(47.0, 300.0, 0.15);
    ac_->setPosition(47.0, 8.0, 300.0 + ac_->gear_.gear_height_ + 0.5);
    ac_->setRotations(0.0, 0.0, 0.0);
    ac_->setVelocity(AmxVector3d(10.0, 0.0, 1.0));
    controls_->wheel_brake_ = 1.0;
    for (int i = 0; i < 100; ++i) {
        ac_->gear_.timeStep(step_dt, *ac_, slope);
        ac_->updateAccel(ac_->gear_.force_, ac_->gear_.moment_, *mass_, *ac_->config_);
        ac_->updatePosVelAtt(step_dt, module_.atmosphere_, slope);
        ASSERT_LT(std::fabs(ac_->gear_.force_.y), 50.0) << i;
        ASSERT_LT(std::fabs(ac_->roll_), 0.01) << i;
    }
}

TEST_F(VskGearTest, LoadLimitBreaksOnceOrCrashes) {
    for (bool critical : {false, true}) {
        build();
        sim_.clearLog();
        auto* visual = new RecordingVisual;
        ac_->ext_visual_ = visual;
        std::string const extra =
            std::string("  load_limit = 3000\n  gfx_node = main_node\n") + (critical ? "  critical = true\n" : "");
        ASSERT_TRUE(load(tricycle({40000, 3000, 0.2, 0.02, 0.4, 0.8}, extra)));
        place(ac_->gear_.gear_height_ + 2.0, 0.0);
        ac_->setVelocity(AmxVector3d(0.0, 0.0, 3.0));
        step(200);
        if (critical) {
            EXPECT_FALSE(ac_->active_);
            EXPECT_TRUE(contains(sim_.logText(), "impact"));
        } else {
            VskGearPart const* left = ac_->gear_.findPart("left");
            EXPECT_TRUE(left->broken_);
            EXPECT_EQ(left->force_, AmxVector3d());
            // Each main wheel breaks once and is reported once.
            std::string const log = sim_.logText();
            int damage = 0;
            for (size_t at = log.find("Structural damage: "); at != std::string::npos;
                 at = log.find("Structural damage: ", at + 1))
                ++damage;
            EXPECT_EQ(damage, 2);
            EXPECT_TRUE(contains(log, "Structural damage: left"));
            EXPECT_EQ(visual->hidden_parts.size(), 2u);
        }
    }
}

TEST_F(VskGearTest, ImpactLimitCrashesOnHardLanding) {
    ASSERT_TRUE(load("impact_limit = 15000\n" + tricycle({40000, 3000, 0.2, 0.02, 0.4, 0.8})));
    place(ac_->gear_.gear_height_ + 0.5, 0.0);
    step(100);
    EXPECT_TRUE(ac_->active_);  // a soft touchdown is fine
    place(ac_->gear_.gear_height_ + 0.5, 0.0);
    ac_->setVelocity(AmxVector3d(0.0, 0.0, 6.0));
    step(100);
    EXPECT_FALSE(ac_->active_);
}

TEST_F(VskGearTest, RetractedPartsCarryNothing) {
    ASSERT_TRUE(load("gear_part {\n name = main\n pos = [ 0 0 1 ]\n c_comp = 10000\n max_comp = 0.3\n"
                     " retractable = true\n}\n"
                     "gear_part {\n name = skid\n pos = [ -4 0 1 ]\n}\n"));
    place(0.9, 0.0);
    ac_->gear_.setRetracted(true);
    ac_->gear_.timeStep(step_dt, *ac_, module_.terrain_);
    EXPECT_TRUE(ac_->gear_.findPart("main")->retracted_);
    EXPECT_FALSE(ac_->gear_.findPart("skid")->retracted_);
    EXPECT_EQ(ac_->gear_.findPart("main")->force_, AmxVector3d());
    ac_->gear_.setRetracted(false);
    ac_->gear_.timeStep(step_dt, *ac_, module_.terrain_);
    EXPECT_LT(ac_->gear_.force_.z, -900.0);
}

}  // namespace
}  // namespace flighttest
