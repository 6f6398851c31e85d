/*
 * Checks the cloud group without a GL context: how it picks a template for a size, places a cloud
 * on the round earth, hangs it in the scene and sorts it by distance. The fixture fills the
 * template list by hand instead of calling initialize(), so states and origin are set by the tests
 * that need them. A second fixture hands the same group to an atmosphere, where adding a thermal
 * may create a cloud, update() fades it and expiry removes it. Positions are latitude, longitude
 * and altitude outside, and float coordinates relative to the group's origin inside the scene.
 */
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CloudTemplateFiles.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "LocalGrid.h"
#include "NyxCamera.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskAtmosphere.h"
#include "VskCloud.h"
#include "VskCloudGroup.h"
#include "VskCloudLink.h"
#include "VskDataDir.h"
#include "VskSituation.h"
#include "VskThermal.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;
constexpr vttest::LocalGrid grid{lat0, lon0};

// The demo data of the source tree.
std::string const demo_data = VT_SOURCE_DIR "/data";

// A group of the scene with the five templates all made from the small
// one, each with the radius the group knows for its index.
class VskCloudGroupTest : public ::testing::Test {
protected:
    // The fixed seed makes the scatter repeatable. One template is pushed per entry of
    // template_files, in the same order, because the group finds a template by its index there.
    VskCloudGroupTest() : group_(new VskCloudGroup(&scene_)) {
        srandom(2024);
        for (auto const& t : VskCloudGroup::template_files) {
            KbxRef<VskCloudGen> gen = cloudtest::smallTemplate();
            gen->radius_ = t.radius;
            group_->templates_.push_back(gen);
        }
        scene_.root_->addChild(group_.get());
    }

    // Gives null unless the transform has exactly one child and that child is a cloud. The
    // static_cast is unchecked, so the argument must really be a NyxTransform.
    VskCloud* cloudOf(NyxNode* transform) {
        auto const& children = static_cast<NyxTransform*>(transform)->getChildren();
        return children.size() == 1 ? dynamic_cast<VskCloud*>(children[0].get()) : nullptr;
    }

    vttest::FakeSimulation sim_;
    // Declared before group_, which is built from its address and is released before it.
    NyxScene scene_;
    KbxRef<VskCloudGroup> group_;
};

TEST_F(VskCloudGroupTest, TheFiveDemoTemplatesRead) {
    std::string const saved = Vsk::data_dir;
    Vsk::data_dir = demo_data;
    // A separate group, since the fixture's already holds five small templates.
    VskCloudGroup group(&scene_);
    group.loadTemplates();
    // Restored right after loading, ahead of the assertions, because a failing ASSERT returns from
    // the test at once.
    Vsk::data_dir = saved;
    ASSERT_EQ(group.templates_.size(), 5u);
    std::size_t previous = 0;
    float previous_height = 0;
    // The comparisons with the previous template rely on template_files being ordered from small
    // to large.
    for (std::size_t i = 0; i < 5; ++i) {
        VskCloudGen const& gen = *group.templates_[i];
        SCOPED_TRACE(VskCloudGroup::template_files[i].file);
        EXPECT_EQ(gen.radius_, VskCloudGroup::template_files[i].radius);
        EXPECT_FALSE(gen.boxes_.empty());
        // The drawing reads the table; our templates grade at least four.
        EXPECT_GE(gen.color_tab_.heights_.size(), 4u);
        EXPECT_GT(gen.min_size_, 0);
        KbxRef<VskCloud> cloud = gen.createCloud(group);
        // Larger templates scatter more and taller clouds, flat-based.
        EXPECT_GT(cloud->particles_.size(), previous);
        EXPECT_GT(cloud->highest_, previous_height);
        EXPECT_LT(cloud->lowest_, 0.0f);
        // Heights count from the cloud's base at 0. A particle centred on the base reaches below
        // it by its own size, at most min_size_ + size_range_; the extra 1 is slack.
        EXPECT_GT(cloud->lowest_, -static_cast<float>(gen.min_size_ + gen.size_range_) - 1.0f);
        previous = cloud->particles_.size();
        previous_height = cloud->highest_;
    }
}

TEST_F(VskCloudGroupTest, TheFirstTemplateWiderThanTheSizeIsPicked) {
    struct Case {
        double size;
        int index;
    };
    // The comparison is strict: 149.9 is below the first radius of 150 and gets index 0, while
    // 150.0 moves on to index 1. A size that no radius exceeds falls to the last template, as
    // 10000 does.
    Case const cases[] = {{0.0, 0}, {149.9, 0}, {150.0, 1}, {249.0, 1}, {250.0, 2},
                          {350.0, 3}, {499.0, 3}, {500.0, 4}, {800.0, 4}, {10000.0, 4}};
    for (Case const& c : cases) EXPECT_EQ(group_->templateIndex(c.size), c.index) << c.size;
    // With no templates there is nothing to pick, and index 5 is one past the end. Both calls
    // return null and must leave the transform without children.
    VskCloudGroup empty(&scene_);
    KbxRef<NyxTransform> t = new NyxTransform(&scene_);
    EXPECT_EQ(empty.createCloud(300.0, lat0, lon0, 1000.0, t.get()), nullptr);
    EXPECT_EQ(group_->createCloudIndex(5, lat0, lon0, 1000.0, t.get()), nullptr);
    EXPECT_TRUE(t->getChildren().empty());
}

TEST_F(VskCloudGroupTest, CloudFramesPointNorthEastAndDown) {
    struct Case {
        double lat, lon, alt;
        AmxPoint3d origin;
    };
    Case const cases[] = {{0, 0, 0, {0, 0, 0}},
                          {45.0, 6.0, 1500.0, {4490000.0, 470000.0, 4510000.0}},
                          {-33.0, 151.0, 900.0, {-4640000.0, 2570000.0, -3470000.0}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.lat);
        AmxTransform3f const m = VskCloudGroup::placement(c.lat, c.lon, c.alt, c.origin);
        // The earth is a sphere of radius 6378000 m here, so altitude simply adds to the radius.
        double const la = c.lat * Amx::deg_to_rad, lo = c.lon * Amx::deg_to_rad, R = 6378000.0 + c.alt;
        AmxPoint3f const at = m.transform(AmxPoint3f(0, 0, 0));
        // The metre of tolerance allows for the result being float: around 4.5 million,
        // neighbouring floats are half a metre apart.
        EXPECT_NEAR(at.x, R * std::cos(la) * std::cos(lo) - c.origin.x, 1.0);
        EXPECT_NEAR(at.y, R * std::cos(la) * std::sin(lo) - c.origin.y, 1.0);
        EXPECT_NEAR(at.z, R * std::sin(la) - c.origin.z, 1.0);
        // Down: towards the earth centre; north: towards the pole; east.
        AmxVector3f const down = m.transform(AmxVector3f(0, 0, 1));
        AmxVector3f const north = m.transform(AmxVector3f(1, 0, 0));
        AmxVector3f const east = m.transform(AmxVector3f(0, 1, 0));
        AmxVector3d const up(std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la));
        EXPECT_NEAR(down.x, -up.x, 1e-6);
        EXPECT_NEAR(down.y, -up.y, 1e-6);
        EXPECT_NEAR(down.z, -up.z, 1e-6);
        // North leans towards the pole by the cosine of the latitude, about 0.707 at 45 degrees.
        // East lies along the parallel and so has no z part.
        EXPECT_NEAR(north.z, std::cos(la), 1e-6);
        EXPECT_NEAR(east.x, -std::sin(lo), 1e-6);
        EXPECT_NEAR(east.y, std::cos(lo), 1e-6);
        EXPECT_NEAR(east.z, 0.0, 1e-6);
    }
    // At the equator and the prime meridian, from the earth centre.
    AmxTransform3f const m = VskCloudGroup::placement(0, 0, 0, AmxPoint3d(0, 0, 0));
    // Exact comparison is fine, because whole numbers below 2^24 fit a float without rounding.
    // Down from this point is the negative x axis.
    EXPECT_EQ(m.m_[12], 6378000.0f);
    EXPECT_NEAR(m.transform(AmxVector3f(0, 0, 1)).x, -1.0f, 1e-7);
}

TEST_F(VskCloudGroupTest, ANewCloudHangsUnderItsPlacedTransform) {
    // initialize() isn't called here, so the state that new clouds share has to be supplied by
    // hand.
    group_->cloud_state_ = new NyxState;
    // Near the cloud's place, so the translation stays small enough for floats.
    group_->origin_ = AmxPoint3d(4490000.0, 470000.0, 4510000.0);
    KbxRef<NyxTransform> t = new NyxTransform(&scene_);
    VskCloud* cloud = group_->createCloud(260.0, lat0, lon0, 1500.0, t.get());
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->name_, "VT_CLOUD_CUMULUS");
    EXPECT_EQ(cloud->state_.get(), group_->cloud_state_.get());
    EXPECT_EQ(cloud->group_, group_.get());
    EXPECT_EQ(cloud->visibility_, 1.0f);
    // The small template has two boxes, one giving 12 particles and the other 20, at a detail of
    // 1.
    EXPECT_EQ(cloud->particles_.size(), 32u);
    EXPECT_TRUE(t->skip_child_culling_);
    ASSERT_EQ(t->getChildren().size(), 1u);
    EXPECT_EQ(t->getChildren()[0].get(), cloud);
    ASSERT_EQ(group_->getChildren().size(), 1u);
    // createCloud() adds the transform to the group itself, so callers must not add it again.
    EXPECT_EQ(group_->getChildren()[0].get(), t.get());
    AmxTransform3f const expected = VskCloudGroup::placement(lat0, lon0, 1500.0, group_->origin_);
    // Bit for bit equal, since both matrices come from the same function with the same arguments.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t->getTransMatrix().m_[i], expected.m_[i]) << i;
    // The transform's sphere is where the cloud is.
    t->recalcBSphere();
    EXPECT_NEAR(t->bs_center_.x, expected.m_[12], 1.0);
}

TEST_F(VskCloudGroupTest, CloudsAreSortedFarthestFirst) {
    std::vector<VskCloud*> clouds;
    // Distances north of the origin in creation order, deliberately unsorted. Farthest first gives
    // indices 1, 3, 0, 2.
    double const norths[] = {2000.0, 8000.0, 500.0, 4000.0};
    // The ground point at lat0 and lon0, so that an identity view puts the eye right below the
    // line of clouds.
    AmxPoint3d const origin(6378000.0 * std::cos(lat0 * Amx::deg_to_rad) * std::cos(lon0 * Amx::deg_to_rad),
                            6378000.0 * std::cos(lat0 * Amx::deg_to_rad) * std::sin(lon0 * Amx::deg_to_rad),
                            6378000.0 * std::sin(lat0 * Amx::deg_to_rad));
    group_->origin_ = origin;
    for (double n : norths) {
        KbxRef<NyxTransform> t = new NyxTransform(&scene_);
        clouds.push_back(group_->createCloud(100.0, grid.north(n), lon0, 1000.0, t.get()));
    }
    NyxCamera camera;
    AmxTransform3f view;
    view.setIdentity();  // the eye at the scene origin, under the clouds
    group_->sortChildren(camera, view);
    std::vector<VskCloud*> order;
    for (auto const& child : group_->getChildren()) order.push_back(cloudOf(child.get()));
    EXPECT_EQ(order, (std::vector<VskCloud*>{clouds[1], clouds[3], clouds[0], clouds[2]}));
    // Seen from far north the order turns round.
    view.setTranslate(0, 0, 0);
    AmxTransform3f const north = VskCloudGroup::placement(grid.north(20000.0), lon0, 1000.0, origin);
    view = north;
    // A view matrix takes scene coordinates to the eye, the reverse of the eye's placement. From
    // 20000 m north the clouds are 18000, 12000, 19500 and 16000 m away along the ground, which
    // gives 2, 0, 3, 1.
    view.inverse();
    group_->sortChildren(camera, view);
    order.clear();
    for (auto const& child : group_->getChildren()) order.push_back(cloudOf(child.get()));
    EXPECT_EQ(order, (std::vector<VskCloud*>{clouds[2], clouds[0], clouds[3], clouds[1]}));
}

TEST_F(VskCloudGroupTest, TheSunDirectionIsKeptAtUnitLength) {
    // The vector has length 5, so it is scaled to 0.6, 0 and -0.8.
    group_->setLightDirection(AmxVector3f(3, 0, -4));
    EXPECT_FLOAT_EQ(group_->light_dir_.x, 0.6f);
    EXPECT_FLOAT_EQ(group_->light_dir_.z, -0.8f);
    EXPECT_FLOAT_EQ(group_->light_dir_.length(), 1.0f);
    VskOptions options;
    options.cloud_detail = 0.5;
    options.cloud_impostor_dist = 800.0;
    // Set before the cloud is created, as detail acts at the moment the particles are scattered.
    group_->setOptions(options);
    EXPECT_EQ(group_->cloud_detail_, 0.5);
    KbxRef<NyxTransform> t = new NyxTransform(&scene_);
    VskCloud* cloud = group_->createCloudIndex(0, lat0, lon0, 1000.0, t.get());
    EXPECT_EQ(cloud->options_.impostor_dist, 800.0);
    // Half the detail halves each box: 6 + 10 particles instead of 12 + 20.
    EXPECT_EQ(cloud->particles_.size(), 16u);
}

// The group as the atmosphere's cloud maker: strong thermals get clouds of
// the template for their radius, which fade in and out with the thermal
// and leave the scene when it expires.
class VskCloudsOverThermalsTest : public VskCloudGroupTest {
protected:
    VskCloudsOverThermalsTest() : ground_(lat0, lon0, 300.0) {
        // The atmosphere gets a plain pointer to the group. As a member of the derived class it is
        // destroyed before the base fixture's group_.
        atm_ = std::make_unique<VskAtmosphere>(&ground_, grid.square(60000.0), group_.get());
        VskSituation stn;
        stn.thermal_area = 10.0;
        // No thermals or sinks of its own making, so the scene holds just the clouds a test asks
        // for.
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        atm_->initialize(stn);
        atm_->setWeatherTime(10 * 3600 * 1000);
        // Written straight into the members after initialize(), so that the tests know the weather
        // the cloud rule works with.
        atm_->thermal_strength_ = 5.0;
        atm_->thermal_ceiling_ = 2100.0;
        atm_->cumulus_base_ = 1800.0;
        atm_->cumulus_prob_ = 0.5;
    }
    ~VskCloudsOverThermalsTest() override { err_.text(); }

    vttest::StderrCapture err_;
    vttest::FakeShapedTerrain ground_;
    std::unique_ptr<VskAtmosphere> atm_;
};

TEST_F(VskCloudsOverThermalsTest, OnlyThermalsPassingTheRuleGetCloudsOfTheirSize) {
    struct Case {
        double strength, height, radius;
        int index;  // template, -1 for no cloud
    };
    // Base 1800 m over a 500 m foot: room 1300 m for 1600 m of height.
    Case const cases[] = {{5.1, 1600.0, 600.0, 4}, {5.1, 1600.0, 200.0, 1}, {5.1, 1600.0, 100.0, 0},
                          {5.0, 1600.0, 600.0, -1}, {9.0, 500.0, 600.0, -1}, {6.0, 501.0, 300.0, 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.strength);
        // Clouds of earlier cases stay in the group, so each case counts from where the last one
        // ended.
        std::size_t const before = group_->getChildren().size();
        VskThermal* t = atm_->addThermal(lat0, lon0, 500.0, c.height, c.radius, c.strength, 1.0, 900.0, -1.0);
        ASSERT_NE(t, nullptr);
        if (c.index < 0) {
            EXPECT_FALSE(t->cloud_.valid());
            EXPECT_EQ(group_->getChildren().size(), before);
            continue;
        }
        auto* link = dynamic_cast<VskCloudLink*>(t->cloud_.get());
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(group_->getChildren().size(), before + 1);
        // New transforms are appended, and nothing sorts the children during this test.
        EXPECT_EQ(group_->getChildren().back().get(), link->transform_.get());
        EXPECT_EQ(cloudOf(link->transform_.get()), link->cloud_.get());
        // A newborn thermal's cloud starts invisible, unlike one made by calling createCloud()
        // directly, and update() brings it up.
        EXPECT_EQ(link->cloud_->visibility_, 0.0f);
        // Template by the radius; every box gives 12 or 20 particles there.
        EXPECT_EQ(group_->templateIndex(c.radius), c.index);
        // Placed over the thermal's centre at the cloud base.
        AmxPoint3d const centre = t->calcCenter(500.0 + c.height - 300.0);
        // The centre is taken 300 m below the thermal's top: 500 + 1600 - 300 = 1800 m, which is
        // the cumulus base. It holds latitude, longitude and altitude, in the order placement()
        // takes them.
        AmxTransform3f const expected = VskCloudGroup::placement(centre.x, centre.y, centre.z, group_->origin_);
        for (int i = 12; i < 15; ++i) EXPECT_EQ(link->transform_->getTransMatrix().m_[i], expected.m_[i]);
    }
}

TEST_F(VskCloudsOverThermalsTest, CloudsFadeWithTheirThermalAndLeaveWithIt) {
    // The thermal lives 200 s. Its cloud takes 60 s to fade in and the last 60 s to fade out.
    VskThermal* t = atm_->addThermal(lat0, lon0, 500.0, 1600.0, 600.0, 6.0, 1.0, 200.0, -1.0);
    auto* link = dynamic_cast<VskCloudLink*>(t->cloud_.get());
    ASSERT_NE(link, nullptr);
    // An own reference, so the cloud can be watched independently of its link.
    KbxRef<VskCloud> cloud = link->cloud_;
    NyxCamera camera;
    // Cleared by hand so that the check after the update shows the flag being set anew.
    cloud->item(camera).dirty = false;

    atm_->update(30.0, lat0, lon0);
    // 30 s of the 60 s fade-in give one half.
    EXPECT_FLOAT_EQ(cloud->visibility_, 0.5f);
    EXPECT_TRUE(cloud->item(camera).dirty);  // its impostor is drawn again
    atm_->update(30.0, lat0, lon0);
    EXPECT_FLOAT_EQ(cloud->visibility_, 1.0f);
    atm_->update(120.0, lat0, lon0);  // 20 s left
    // At an age of 180 s, 20 of the last 60 s remain, hence one third.
    EXPECT_NEAR(cloud->visibility_, 1.0f / 3.0f, 1e-5);
    ASSERT_EQ(group_->getChildren().size(), 1u);
    // This takes the age to 201 s, past the life of 200 s. The thermal is dropped, and its
    // transform leaves the group with it.
    atm_->update(21.0, lat0, lon0);
    EXPECT_TRUE(atm_->thermals().empty());
    EXPECT_TRUE(group_->getChildren().empty());
}

TEST_F(VskCloudsOverThermalsTest, APopulationGetsOneCloudPerCloudedThermal) {
    VskSituation stn;
    stn.thermal_area = 10.0;
    stn.max_num_thermals = 40;
    stn.max_num_sink = 0;
    stn.thermal_strength = 3.0;
    stn.thermal_ceiling = 2500.0;
    stn.cumulus_base = 1800.0;
    stn.cumulus_prob = 0.5;  // the thermals stronger than the mean
    atm_->initialize(stn);
    atm_->initThermals(lat0, lon0);
    int clouded = 0;
    for (auto const& t : atm_->thermals()) {
        // A thermal that fails the rule holds no link, which is normal and not an error.
        if (!t->cloud_) continue;
        ++clouded;
        auto* link = dynamic_cast<VskCloudLink*>(t->cloud_.get());
        ASSERT_NE(link, nullptr);
        // The aged thermals show their clouds as far as their age allows.
        EXPECT_EQ(link->cloud_->visibility_, link->visibility_);
    }
    EXPECT_GT(clouded, 0);
    // Together with the check above it makes sure the rule really divides the population, since
    // all or none would pass the count below trivially.
    EXPECT_LT(clouded, static_cast<int>(atm_->thermals().size()));
    EXPECT_EQ(static_cast<int>(group_->getChildren().size()), clouded);
    // A new set-up starts from an empty sky.
    atm_->initialize(stn);
    // Dropping the old thermals must also take their transforms out of the group, or clouds would
    // pile up with every new situation.
    EXPECT_TRUE(group_->getChildren().empty());
}

}  // namespace
