// The aircraft model's moving parts, found by name on a small generated
// model and driven from the aircraft's controls, engine and gear.

#include <cmath>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Amx.h"
#include "NyxGroup.h"
#include "NyxLinearControl.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftVisual.h"
#include "engines/VskSimpleEngine.h"
#include "gear/VskGearPart.h"
#include "objects/TzxGeoGfxNode.h"
#include "objects/TzxShadowObject.h"

namespace {

using ::testing::HasSubstr;

// Checks which nodes a VskAircraftVisual picks out of a model and what values it gives them,
// without a model file and without drawing. SetUp builds a flat group of rotation controls whose
// names hold the texts searched for, and attach() lets the visual collect them into its lists. A
// test then writes fields of the controls, engine or gear, calls updateControls or
// updateAnimations, and reads the nodes back by name. Nodes a test adds itself must be in the
// model before the visual is attached. The shadow test skips the attachment and hands over its
// shadow directly.
class AircraftVisual : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = new NyxGroup(&scene_);
        model_->name_ = "glider";
        // Some names overlap on purpose: "gear control canopy control" holds two of the searched
        // texts and so lands in two lists, and "roll_nose2" is found for a gear part "nose" as
        // well as for "nose2".
        for (char const* name : {"left aileron control", "right aileron control", "elevator control",
                                 "rudder control", "flaps control", "airbrake control", "gear control",
                                 "canopy control", "propeller control", "stick_aileron", "stick_elevator",
                                 "roll_nose", "susp_nose", "steer_nose", "roll_nose2", "gear control canopy control"})
            control(name);
        plain("aileron control fairing");  // a plain group: counted, not driven
        plain("prop_moving");
        plain("prop_stopped");
        aircraft_.controls_ = new VskAircraftControls;
    }

    // With a range of 0 to 1, the expected numbers in the tests are the fractions the visual
    // computes, with no angle conversion in between. The group holds the node; the returned
    // pointer is for further setup.
    NyxLinearControl* control(std::string const& name) {
        auto* c = new NyxLinearControl(&scene_, NyxLinearControl::ROTATION);
        c->name_ = name;
        c->axis_[1] = 1;
        c->min_ = 0;  // so that the value is the normalised one
        c->max_ = 1;
        model_->addChild(c);
        return c;
    }
    void plain(std::string const& name) {
        auto* g = new NyxGroup(&scene_);
        g->name_ = name;
        model_->addChild(g);
    }
    // A missing node, or one that is no linear control, gives NAN. NAN equals nothing, so the
    // comparison in the test fails instead of the test crashing.
    double value(std::string const& name) {
        auto* c = dynamic_cast<NyxLinearControl*>(model_->findNode(name));
        return c ? c->getCurrentValue() : NAN;
    }
    // The node must exist, because the search result is used directly; ask for names that SetUp or
    // the test has added.
    bool hidden(std::string const& name) { return model_->findNode(name)->hidden_; }

    // Returns what initialize wrote to stderr, so that a test can check the search log. EXPECT
    // rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a value.
    std::string attach() {
        vttest::StderrCapture err;
        EXPECT_TRUE(visual_.initialize(model_.get(), aircraft_));
        return err.text();
    }

    // The order matters: members are destroyed from the last to the first, so the visual goes
    // before the aircraft and the model, and the scene that the nodes were created with goes last.
    NyxScene scene_;
    KbxRef<NyxGroup> model_;
    VskAircraft aircraft_;
    VskAircraftVisual visual_;
};

// Without a geo node at the top, the visual makes its own root and names it after the model. The
// CG transform sits between the two, so the model can be shifted without touching the root.
TEST_F(AircraftVisual, PlainAttachmentChainsRootCgAndModel) {
    std::string const log = attach();
    ASSERT_TRUE(visual_.root_);
    EXPECT_EQ(visual_.root_->name_, "glider root");
    ASSERT_EQ(visual_.root_->getChildren().size(), 1u);
    EXPECT_EQ(visual_.root_->getChildren()[0].get(), visual_.cg_transform_.get());
    EXPECT_EQ(visual_.cg_transform_->name_, "glider CG");
    EXPECT_EQ(visual_.cg_transform_->getChildren()[0].get(), model_.get());
    EXPECT_EQ(visual_.panel_root_.get(), visual_.root_.get());  // no "instrument panel root"
    // Four nodes carry the text, one is no animation node.
    EXPECT_THAT(log, HasSubstr("aileron control: Found 3 nodes -> 2\n"));
    // The three found are the left and right aileron controls and the fairing. The fairing is a
    // plain group with no value to set, which leaves two; "stick_aileron" lacks the text "aileron
    // control" and is not among them.
    EXPECT_EQ(visual_.aileron_controls_.size(), 2u);
    // Before any engine data arrives the propeller is shown standing still.
    EXPECT_TRUE(hidden("prop_moving"));
    EXPECT_FALSE(hidden("prop_stopped"));
}

// A geo node handed over becomes the root itself, with no extra root above it. Its former children
// move below the CG transform and keep their order.
TEST_F(AircraftVisual, GeoAttachmentMovesTheChildrenUnderTheCgTransform) {
    KbxRef<TzxGeoGfxNode> geo = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
    geo->name_ = "placed";
    geo->addChild(model_.get());
    KbxRef<NyxGroup> label = new NyxGroup(&scene_);
    geo->addChild(label.get());
    vttest::StderrCapture err;
    // Called directly because attach() would pass the bare model instead of the geo node.
    ASSERT_TRUE(visual_.initialize(geo.get(), aircraft_));
    EXPECT_EQ(visual_.root_.get(), geo.get());
    EXPECT_EQ(visual_.geo_node_.get(), geo.get());
    ASSERT_EQ(geo->getChildren().size(), 1u);
    EXPECT_EQ(geo->getChildren()[0].get(), visual_.cg_transform_.get());
    EXPECT_EQ(visual_.cg_transform_->name_, "placed CG");
    ASSERT_EQ(visual_.cg_transform_->getChildren().size(), 2u);
    EXPECT_EQ(visual_.cg_transform_->getChildren()[0].get(), model_.get());
    EXPECT_EQ(visual_.cg_transform_->getChildren()[1].get(), label.get());
    // The old link to the geo node must be gone; with two parents the model would hang in the
    // scene twice.
    EXPECT_EQ(model_->getParents().size(), 1u);
}

// Ailerons, elevator and rudder run from -1 to 1 and are mapped by (x + 1) / 2 onto the node's 0
// to 1. Flaps are passed on unlimited, even beyond the node's own maximum.
TEST_F(AircraftVisual, ControlsAreClampedWhereTheirRangeIsFixed) {
    attach();
    VskAircraftControls& c = *aircraft_.controls_;
    c.ailerons_ = 1.7;
    c.elevator_ = 0.8;
    c.elevator_trim_ = 0.5;
    c.rudder_ = -0.5;
    c.flaps_ = 1.3;
    c.airbrakes_ = 1.5;
    c.gear_down_ = false;
    c.canopy_open_ = false;
    visual_.updateControls(aircraft_);
    EXPECT_DOUBLE_EQ(value("left aileron control"), 1.0);
    EXPECT_DOUBLE_EQ(value("right aileron control"), 1.0);
    EXPECT_DOUBLE_EQ(value("stick_aileron"), 1.0);
    // Elevator and trim are added before the limit: 0.8 + 0.5 = 1.3, held at 1, gives 1.0.
    EXPECT_DOUBLE_EQ(value("elevator control"), 1.0);
    EXPECT_DOUBLE_EQ(value("stick_elevator"), 1.0);
    // (-0.5 + 1) / 2 = 0.25.
    EXPECT_DOUBLE_EQ(value("rudder control"), 0.25);
    EXPECT_DOUBLE_EQ(value("flaps control"), 1.3);  // as the lever gives it
    EXPECT_DOUBLE_EQ(value("airbrake control"), 1.0);
    EXPECT_DOUBLE_EQ(value("gear control"), 1.0);  // up
    // In both lists: the canopy, set later, wins.
    EXPECT_DOUBLE_EQ(value("gear control canopy control"), 0.0);

    c.ailerons_ = -3;
    c.elevator_ = -0.2;
    c.elevator_trim_ = -0.1;
    c.gear_down_ = true;
    visual_.updateControls(aircraft_);
    EXPECT_DOUBLE_EQ(value("left aileron control"), 0.0);
    // -0.2 - 0.1 = -0.3, inside the range, so (-0.3 + 1) / 2 = 0.35.
    EXPECT_DOUBLE_EQ(value("elevator control"), 0.35);
    EXPECT_DOUBLE_EQ(value("gear control"), 0.0);
}

// Full travel takes 2 s, so a step of 0.5 s moves the value by 0.25. Starting a motion first puts
// the node at the end it leaves from.
TEST_F(AircraftVisual, GearAndCanopyRunToTheirOtherEndInTwoSeconds) {
    attach();
    visual_.startGearMotion(false);  // retracting: 0 up to 1
    EXPECT_DOUBLE_EQ(value("gear control"), 0.0);
    for (double expected : {0.25, 0.5, 0.75, 1.0}) {
        // Checked before the step: the state stays 2 while the gear is under way and drops to 0
        // with the step that reaches the end.
        EXPECT_EQ(visual_.gear_anim_state_, 2);
        visual_.updateAnimations(0.5);
        EXPECT_DOUBLE_EQ(value("gear control"), expected);
    }
    EXPECT_EQ(visual_.gear_anim_state_, 0);

    visual_.startGearMotion(true);  // extending: 1 down to 0
    visual_.updateAnimations(0.5);
    EXPECT_DOUBLE_EQ(value("gear control"), 0.75);
    // 0.75 - 1.8 / 2 would be -0.15; the value stops at 0 and the motion ends.
    visual_.updateAnimations(1.8);  // past the end
    EXPECT_DOUBLE_EQ(value("gear control"), 0.0);
    EXPECT_EQ(visual_.gear_anim_state_, 0);

    visual_.startGearMotion(false);
    visual_.updateAnimations(2.3);
    // Compared exactly: 2.3 s would give 1.15, and the overshoot must be cut to the end value
    // itself.
    EXPECT_EQ(value("gear control"), 1.0);

    visual_.closeCanopy();
    EXPECT_DOUBLE_EQ(value("canopy control"), 1.0);
    visual_.updateAnimations(1.0);
    EXPECT_DOUBLE_EQ(value("canopy control"), 0.5);
    visual_.updateAnimations(1.0);
    EXPECT_DOUBLE_EQ(value("canopy control"), 0.0);
    EXPECT_EQ(visual_.canopy_anim_state_, 0);
}

// Through the aircraft's hook, as the flight's keys reach the models.
TEST_F(AircraftVisual, CanopyAndEngineMotionsStartFromTheirOtherEnd) {
    // Added before attach(), which is when the visual looks for its nodes.
    control("engine retract control");
    attach();
    VskVisualHook& hook = visual_;
    hook.startCanopyMotion(true);
    EXPECT_EQ(visual_.canopy_anim_state_, 1);
    EXPECT_DOUBLE_EQ(value("canopy control"), 0.0);
    visual_.updateAnimations(1.0);
    EXPECT_DOUBLE_EQ(value("canopy control"), 0.5);
    // Reversing halfway does not continue from 0.5: the node jumps to the open end, 1.0, and
    // closes from there.
    hook.startCanopyMotion(false);
    EXPECT_EQ(visual_.canopy_anim_state_, 2);
    EXPECT_DOUBLE_EQ(value("canopy control"), 1.0);

    hook.startEngineMotion(true);
    EXPECT_EQ(visual_.engine_anim_state_, 1);
    // The engine's value runs the opposite way to the canopy's: extending starts at 1 and
    // retracting at 0, as with the gear.
    EXPECT_DOUBLE_EQ(value("engine retract control"), 1.0);
    hook.startEngineMotion(false);
    EXPECT_EQ(visual_.engine_anim_state_, 2);
    EXPECT_DOUBLE_EQ(value("engine retract control"), 0.0);
}

// The limit itself still counts as standing: 200.0 rpm shows the stopped model, 200.1 the moving
// one. The cases go up, down and up again, so switching back is covered too.
TEST_F(AircraftVisual, PropellerShowsItsMovingModelAbove200Rpm) {
    attach();
    auto* engine = new VskSimpleEngine;
    aircraft_.engine_ = engine;
    struct Case {
        double rpm;
        bool moving;
    };
    for (Case const c : {Case{200.0, false}, Case{200.1, true}, Case{0.0, false}, Case{2500.0, true}}) {
        SCOPED_TRACE(c.rpm);
        // The engine holds its speed in radians per second: 200 rpm is about 20.94.
        engine->prop_omega_ = c.rpm * 2 * Amx::pi / 60;
        visual_.updateControls(aircraft_);
        visual_.updateAnimations(0.02);
        EXPECT_EQ(hidden("prop_moving"), !c.moving);
        EXPECT_EQ(hidden("prop_stopped"), c.moving);
    }
    // The fraction of a turn keeps the angle's sign.
    engine->prop_angle_ = -7.0;
    visual_.updateControls(aircraft_);
    visual_.updateAnimations(0.02);
    // -7 rad is -1.114 turns; dropping the whole turn leaves -0.114, which is why 1 is added here.
    // Rounding down instead would give 0.886.
    EXPECT_NEAR(value("propeller control"), -7.0 / (2 * Amx::pi) + 1, 1e-12);
    EXPECT_NEAR(value("propeller control"), -0.114, 0.001);
}

// A part finds its nodes by the text of its name, so "nose" also gets "roll_nose2", while "nose2"
// gets just that one and "tail" none. Records follow the order of the gear's parts.
TEST_F(AircraftVisual, GearPartsDriveTheirNamedNodesTheLaterPartLast) {
    attach();
    for (char const* name : {"nose", "nose2", "tail"}) {
        auto* part = new VskGearPart;
        part->name_ = name;
        aircraft_.gear_.parts_.push_back(part);
    }
    vttest::StderrCapture err;
    // The parts were added after attach(), so their nodes have to be looked up now.
    visual_.initializeGearNodes(aircraft_);
    err.text();
    ASSERT_EQ(visual_.gear_visuals_.size(), 3u);
    auto it = visual_.gear_visuals_.begin();
    EXPECT_EQ(it->roll_nodes_.size(), 2u);  // roll_nose and roll_nose2
    EXPECT_EQ(it->susp_nodes_.size(), 1u);
    EXPECT_EQ(it->steer_nodes_.size(), 1u);
    ++it;
    EXPECT_EQ(it->roll_nodes_.size(), 1u);
    ++it;
    EXPECT_TRUE(it->roll_nodes_.empty());  // a record all the same

    aircraft_.gear_.parts_[0]->roll_phase_ = 0.3;
    aircraft_.gear_.parts_[0]->susp_frac_ = 0.6;
    aircraft_.gear_.parts_[0]->steer_frac_ = 0.4;
    // A value different from the first part's, to show who wins: "roll_nose2" is given 0.3 by
    // "nose" and then 0.9 by "nose2".
    aircraft_.gear_.parts_[1]->roll_phase_ = 0.9;
    visual_.updateControls(aircraft_);
    EXPECT_DOUBLE_EQ(value("roll_nose"), 0.3);
    EXPECT_DOUBLE_EQ(value("roll_nose2"), 0.9);
    EXPECT_DOUBLE_EQ(value("susp_nose"), 0.6);
    EXPECT_DOUBLE_EQ(value("steer_nose"), 0.4);
}

TEST_F(AircraftVisual, CentreOfGravityMovesTheModelTheOtherWay) {
    attach();
    // Brings the sphere up to date first, so that the dirty mark checked at the end comes from
    // updateCG.
    visual_.root_->recalcBSphere();
    visual_.updateCG(AmxPoint3d(0.3, 0.0, -0.1));
    float const* m = visual_.cg_transform_->getTransMatrix().m_;
    // Elements 12 to 14 are the translation, the negated centre of gravity: (0.3, 0, -0.1) becomes
    // (-0.3, 0, 0.1), which puts that point of the model at the root's origin.
    EXPECT_FLOAT_EQ(m[12], -0.3f);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
    EXPECT_FLOAT_EQ(m[14], 0.1f);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_TRUE(visual_.root_->bsphere_dirty_);
}

TEST_F(AircraftVisual, PanelAndForceArrowsHangWhereTheyMoveWithTheModel) {
    auto* panel_root = new NyxGroup(&scene_);
    panel_root->name_ = "instrument panel root";
    model_->addChild(panel_root);
    attach();
    EXPECT_EQ(visual_.panel_root_.get(), panel_root);
    KbxRef<NyxGroup> panel = new NyxGroup(&scene_), arrows = new NyxGroup(&scene_);
    visual_.setInstrumentPanel(panel.get());
    visual_.addForceVisual(arrows.get());
    // The panel hangs inside the model and the arrows beside it under the CG transform, so a shift
    // of the centre of gravity carries both along.
    EXPECT_EQ(panel->getParents().front(), panel_root);
    EXPECT_EQ(arrows->getParents().front(), visual_.cg_transform_.get());
    visual_.removeInstrumentPanel(panel.get());
    EXPECT_TRUE(panel->getParents().empty());
}

// The shadow is cast only while the aircraft is active, below 80 m and
// once it has had a sun; it follows the sun, rendering its map again only
// when the light moves.
TEST_F(AircraftVisual, ShadowFollowsActivityHeightAndSun) {
    KbxRef<TzxGeoGfxNode> placed = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
    KbxRef<TzxShadowObject> shadow = new TzxShadowObject(placed.get(), 64);
    // Starts switched off, so that a shadow found enabled later was enabled by updateShadow.
    shadow->enabled_ = false;
    visual_.shadow_ = shadow.get();

    // No sun yet: off even near the ground.
    visual_.updateShadow(true, AmxVector3d(0, 0, 0));
    EXPECT_FALSE(shadow->enabled_);

    // The sun vector need not have unit length: (0, 3, -4) is divided by its length 5 to give (0,
    // 0.6, -0.8).
    visual_.updateShadow(true, AmxVector3d(0, 3, -4));
    EXPECT_TRUE(shadow->enabled_);
    EXPECT_FLOAT_EQ(shadow->light_dir_[0], 0.0f);
    EXPECT_FLOAT_EQ(shadow->light_dir_[1], 0.6f);
    EXPECT_FLOAT_EQ(shadow->light_dir_[2], -0.8f);
    EXPECT_FALSE(shadow->map_valid_);

    // The same sun keeps a rendered map; another one renders it again.
    shadow->map_valid_ = true;
    // Twice as long but in the same direction, so it normalises to the same light and the map
    // stays valid.
    visual_.updateShadow(true, AmxVector3d(0, 6, -8));
    EXPECT_TRUE(shadow->map_valid_);
    visual_.updateShadow(true, AmxVector3d(1, 0, 0));
    EXPECT_FALSE(shadow->map_valid_);
    EXPECT_FLOAT_EQ(shadow->light_dir_[0], 1.0f);

    // A broken sun leaves the last light alone.
    visual_.updateShadow(true, AmxVector3d(std::nan(""), 0, 0));
    EXPECT_TRUE(shadow->enabled_);
    EXPECT_FLOAT_EQ(shadow->light_dir_[0], 1.0f);

    struct Case {
        bool active, near, enabled;
    };
    // Both conditions must hold. The last case switches the shadow back on after it was off.
    for (Case const c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, false},
                         Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.active) + std::to_string(c.near));
        visual_.setShadowEnabled(c.active);
        visual_.updateShadow(c.near, AmxVector3d(1, 0, 0));
        EXPECT_EQ(shadow->enabled_, c.enabled);
    }
    // High up the light is not followed (nothing is drawn).
    shadow->map_valid_ = true;
    // The sun has changed, but beyond the height limit neither the light nor the map is touched.
    visual_.updateShadow(false, AmxVector3d(0, 0, -1));
    EXPECT_TRUE(shadow->map_valid_);
    EXPECT_FLOAT_EQ(shadow->light_dir_[0], 1.0f);
    // The visual belongs to the fixture and outlives this test's local shadow, so it lets go of it
    // here.
    visual_.shadow_ = nullptr;
}

}  // namespace
