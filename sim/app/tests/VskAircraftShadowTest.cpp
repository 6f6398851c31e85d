// An aircraft's shadow: made by the builder for an exterior model that asks
// for one, cast by the placed node, falling on every terrain of the scenery
// while the aircraft is in the flight; the winch's shadow likewise.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LaunchFixture.h"
#include "NyxGroup.h"
#include "NyxNativeIO.h"
#include "TestSupport.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "VskAircraftVisual.h"
#include "objects/TzxShadowObject.h"

namespace {

using vttest::LaunchTest;

bool holds(std::vector<KbxRef<TzxShadowObject>> const& list, TzxShadowObject* shadow) {
    return std::any_of(list.begin(), list.end(), [&](auto const& s) { return s.get() == shadow; });
}

class AircraftShadow : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        KbxRef<NyxGroup> model = new NyxGroup(flight_->scene_.get());
        model->name_ = "glider";
        NyxNativeIO io;
        ASSERT_TRUE(io.save(model.get(), dir_.file("glider.nyx").c_str(), nullptr));
    }
    VskAircraftBuilder::ModelBlock block(bool shadow, int res, bool cockpit) const {
        VskAircraftBuilder::ModelBlock b;
        b.cockpit = cockpit;
        b.file = "glider.nyx";
        b.model_path = dir_.file("glider.nyx");
        b.texture_dir = dir_.path() + "/textures";
        b.shadow = shadow;
        b.shadow_res = res;
        return b;
    }
    // Every terrain of the group, and the group's list for later ones.
    bool onEveryTerrain(TzxShadowObject* shadow) const {
        TzxTerrainGroup const& g = *flight_->terrain_group_;
        if (!holds(g.shadow_objects_, shadow)) return false;
        return std::all_of(g.terrains_.begin(), g.terrains_.end(),
                           [&](auto const& t) { return holds(t->shadow_objects_, shadow); });
    }
    bool onAnyTerrain(TzxShadowObject* shadow) const {
        TzxTerrainGroup const& g = *flight_->terrain_group_;
        return holds(g.shadow_objects_, shadow) ||
               std::any_of(g.terrains_.begin(), g.terrains_.end(),
                           [&](auto const& t) { return holds(t->shadow_objects_, shadow); });
    }
    void addTerrain(int block) {
        flight_->terrain_group_->addTerrain(new TzxTerrain(flight_->scene_.get()), block, 0, 0);
    }
    vttest::TempDir dir_;
};

TEST_F(AircraftShadow, MadeForAnExteriorModelThatAsksForOne) {
    VskSimBuilder builder(flight_->scene_.get());
    struct Case {
        bool shadow;
        int res;
        bool cockpit;
        int size;  // 0: no shadow
    } const cases[] = {
        {true, 512, false, 512}, {true, 256, false, 256}, {false, 512, false, 0},
        {true, 512, true, 0},    // a cockpit casts none
        {true, 0, false, 0},     {true, -8, false, 0},  // refused
        {true, 100000, false, 2048},                    // kept to a sane size
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.res) + (c.shadow ? " on" : " off") + (c.cockpit ? " cockpit" : ""));
        VskAircraft aircraft;
        VskVisualHook* model = builder.loadModel(block(c.shadow, c.res, c.cockpit), aircraft, *flight_);
        ASSERT_NE(model, nullptr);
        (c.cockpit ? aircraft.int_visual_ : aircraft.ext_visual_) = model;
        auto* placement = static_cast<VskGeoPlacement*>(builder.createGeoNode(aircraft, nullptr));
        aircraft.geo_node_ = placement;
        auto* visual = static_cast<VskAircraftVisual*>(model);
        if (c.size == 0) {
            EXPECT_EQ(visual->shadow_, nullptr);
            EXPECT_FALSE(placement->shadow_);
            continue;
        }
        ASSERT_NE(visual->shadow_, nullptr);
        EXPECT_EQ(visual->shadow_, placement->shadow_.get());
        EXPECT_EQ(visual->shadow_->map_size_, c.size);
        // Cast by the placed node the exterior model hangs under.
        EXPECT_EQ(visual->shadow_->node_.get(), placement->node_.get());
        EXPECT_FLOAT_EQ(visual->shadow_->up_[2], -1.0f);
        // Dark until the aircraft's first update brings the sun.
        EXPECT_FALSE(visual->shadow_->enabled_);
    }
}

TEST_F(AircraftShadow, FallsOnEveryTerrainWhileTheAircraftIsInTheFlight) {
    addTerrain(0);
    addTerrain(1);
    VskSimBuilder builder(flight_->scene_.get());
    auto* aircraft = new VskAircraft;
    aircraft->ext_visual_ = builder.loadModel(block(true, 128, false), *aircraft, *flight_);
    aircraft->geo_node_ = builder.createGeoNode(*aircraft, nullptr);
    auto* visual = static_cast<VskAircraftVisual*>(aircraft->ext_visual_);
    KbxRef<TzxShadowObject> const shadow = visual->shadow_;
    ASSERT_TRUE(shadow);

    flight_->addAircraft(aircraft);
    EXPECT_TRUE(onEveryTerrain(shadow.get()));
    addTerrain(2);  // a terrain loaded later gets it too
    EXPECT_TRUE(onEveryTerrain(shadow.get()));

    flight_->removeAircraft(aircraft);
    EXPECT_FALSE(onAnyTerrain(shadow.get()));
    EXPECT_EQ(visual->shadow_, nullptr);
    delete aircraft;
}

}  // namespace
