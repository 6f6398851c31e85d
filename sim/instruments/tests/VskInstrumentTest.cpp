// The instrument base: the model scaled to the face and placed, the owner
// of a picked node found, docking by double click, a missing model file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstrumentFixtures.h"
#include "NyxLinearControl.h"
#include "NyxScene.h"
#include "NyxVertexArrayGroup.h"
#include "base/VskInstrument.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// The least instrument that can be made: the constructor is the base's and the update does
// nothing, so what the tests see is the work of the base class alone.
class PlainInstrument : public VskInstrument {
public:
    using VskInstrument::VskInstrument;
    void updateGfx(double, VskFlightView const&) override {}
};

// Records the dock calls a double click makes.
class DockSpyPanel : public VskInstrumentPanel {
public:
    using VskInstrumentPanel::VskInstrumentPanel;
    // Neither override calls the base, so dock_list_ stays empty and only the order of the calls
    // and the names are kept.
    void addDock(VskInstrument* i) override { calls_.push_back("add " + i->name_); }
    void delDock(VskInstrument* i) override { calls_.push_back("del " + i->name_); }
    std::vector<std::string> calls_;
};

// The model is written to a file and loaded back, so each test goes through the real loader and
// gets nodes of its own to scale. model_ is built from dir_ and has to be declared after it.
class VskInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(insttest::saveModel(insttest::knownModel(&scene_).get(), model_)); }

    // A failed load is reported with EXPECT, since the fatal ASSERT macros cannot be used in a
    // function that returns a value. The test then goes on with an instrument that has no model.
    KbxRef<PlainInstrument> loaded(double width = 1, double height = 1, AmxPoint3f pos = {0, 0, 0}) {
        KbxRef<PlainInstrument> i = new PlainInstrument(&scene_);
        EXPECT_TRUE(i->loadVisualModel(model_.c_str(), pos, width, height));
        return i;
    }

    NyxScene scene_;
    vttest::TempDir dir_;
    std::string model_ = dir_.file("known.nyx");
};

TEST_F(VskInstrumentTest, ScalesDepthByTheMeanFaceScaleAndPivotsUniformly) {
    KbxRef<PlainInstrument> i = loaded(2, 1);
    auto* face = dynamic_cast<NyxVertexArrayGroup*>(i->findNode("face"));
    ASSERT_NE(face, nullptr);
    AmxPoint3d const a = face->vertex_array_->getPoint3d(0), b = face->vertex_array_->getPoint3d(1);
    // x is the depth, y the width and z the height. With scales of 2 and 1 the mean is 1.5, so a
    // point (1, 2, 3) becomes (1.5, 4, 3).
    EXPECT_DOUBLE_EQ(a.x, 1.5);
    EXPECT_DOUBLE_EQ(a.y, 4.0);
    EXPECT_DOUBLE_EQ(a.z, 3.0);
    EXPECT_DOUBLE_EQ(b.x, -1.5);
    EXPECT_DOUBLE_EQ(b.y, 1.0);
    EXPECT_DOUBLE_EQ(b.z, -2.0);
    // Meshes deeper down are scaled too.
    auto* blade = dynamic_cast<NyxVertexArrayGroup*>(i->findNode("needle blade"));
    ASSERT_NE(blade, nullptr);
    EXPECT_DOUBLE_EQ(blade->vertex_array_->getPoint3d(0).z, -1.0);
    auto* pivot = dynamic_cast<NyxLinearControl*>(i->findNode("needle pivot"));
    ASSERT_NE(pivot, nullptr);
    // All three coordinates of the pivot take the mean scale, not one each as the points do: (0.2,
    // 0.4, -0.6) times 1.5 gives these values.
    EXPECT_FLOAT_EQ(pivot->pivot_[0], 0.3f);
    EXPECT_FLOAT_EQ(pivot->pivot_[1], 0.6f);
    EXPECT_FLOAT_EQ(pivot->pivot_[2], -0.9f);
    // The axis is a direction and must keep its length, so it is not scaled.
    EXPECT_FLOAT_EQ(pivot->axis_[0], 1.0f);
    // Its matrix (at the value it was loaded with) turns about the moved
    // pivot, as a control made with that pivot does.
    NyxLinearControl reference(&scene_, NyxLinearControl::ROTATION);
    float const p[3] = {0.3f, 0.6f, -0.9f};
    // The pivot and axis are in place before setAbsValue, so that the matrix it makes is the one
    // for them. All sixteen entries are compared, as the pivot shows only in the translation.
    for (int k = 0; k < 3; ++k) reference.pivot_[k] = p[k], reference.axis_[k] = pivot->axis_[k];
    reference.setAbsValue(pivot->getCurrentValue());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(pivot->getTransMatrix()(r, c), reference.getTransMatrix()(r, c), 1e-6f);
}

TEST_F(VskInstrumentTest, PlacedAtItsPositionWithoutRotationAndShownInTheDock) {
    KbxRef<PlainInstrument> i = loaded(1, 1, {0.1f, -0.2f, 0.3f});
    EXPECT_EQ(i->name_, "Instrument Transform");
    AmxTransform3f const& m = i->getTransMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m(r, c), r == c ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(m(0, 3), 0.1f);
    EXPECT_FLOAT_EQ(m(1, 3), -0.2f);
    EXPECT_FLOAT_EQ(m(2, 3), 0.3f);
    // The flags have to agree with the matrix: a move was set and no turn.
    EXPECT_TRUE(m.flags_ & AmxTransform3f::TRANSLATION);
    EXPECT_FALSE(m.flags_ & AmxTransform3f::ROTATION);
    // One model, two parents: the instrument and its dock transform.
    ASSERT_EQ(i->getChildren().size(), 1u);
    ASSERT_EQ(i->dock_transform_->getChildren().size(), 1u);
    // The same node, not a copy, so a needle moved by the instrument moves in the dock as well.
    EXPECT_EQ(i->getChildren()[0].get(), i->dock_transform_->getChildren()[0].get());
    EXPECT_EQ(i->dock_transform_->name_, "Dock model transform");
}

TEST_F(VskInstrumentTest, UndockableInstrumentKeepsItsModelOutOfTheDock) {
    KbxRef<PlainInstrument> i = new PlainInstrument(&scene_);
    // Set before the load, because it is the load that hangs the model under the dock transform.
    i->dockable_ = false;
    ASSERT_TRUE(i->loadVisualModel(model_.c_str(), {0, 0, 0}, 1, 1));
    EXPECT_TRUE(i->dock_transform_->getChildren().empty());
}

TEST_F(VskInstrumentTest, FindParentWalksUpToTheOwningInstrument) {
    KbxRef<PlainInstrument> i = loaded();
    NyxNode* blade = i->findNode("needle blade");
    ASSERT_NE(blade, nullptr);
    // The blade lies several levels down, while an instrument given itself is its own answer and
    // null gives null.
    EXPECT_EQ(VskInstrument::findParent(blade), i.get());
    EXPECT_EQ(VskInstrument::findParent(i.get()), i.get());
    EXPECT_EQ(VskInstrument::findParent(nullptr), nullptr);
    // A node of the aircraft model outside any instrument.
    KbxRef<NyxGroup> model = new NyxGroup(&scene_);
    KbxRef<NyxGroup> part = new NyxGroup(&scene_);
    model->addChild(part.get());
    EXPECT_EQ(VskInstrument::findParent(part.get()), nullptr);
    // Shared below a model node too: the instrument is still found.
    model->addChild(i->getChildren()[0].get());
    EXPECT_EQ(VskInstrument::findParent(blade), i.get());
}

TEST_F(VskInstrumentTest, DoubleClicksDockAndUndockThroughThePanel) {
    KbxRef<DockSpyPanel> panel = new DockSpyPanel(&scene_);
    KbxRef<PlainInstrument> gauge = loaded();
    gauge->name_ = "gauge";
    // The gauge has to be a child of the panel, since that is how the double click reaches addDock
    // and delDock. The name is set first because the spy records it.
    panel->addChild(gauge.get());
    gauge->doubleClick(10, 10, 1, gauge.get());
    EXPECT_TRUE(gauge->docked_);
    gauge->doubleClick(10, 10, 1, gauge.get());
    EXPECT_FALSE(gauge->docked_);
    EXPECT_EQ(panel->calls_, (std::vector<std::string>{"add gauge", "del gauge"}));

    // Not dockable (a yaw string): nothing changes.
    KbxRef<PlainInstrument> yaw = new PlainInstrument(&scene_);
    yaw->dockable_ = false;
    panel->addChild(yaw.get());
    yaw->doubleClick(10, 10, 1, yaw.get());
    yaw->doubleClick(10, 10, 1, yaw.get());
    EXPECT_FALSE(yaw->docked_);
    // Still the two calls of the first gauge: neither of the yaw instrument's clicks reached the
    // panel.
    EXPECT_EQ(panel->calls_.size(), 2u);
}

TEST_F(VskInstrumentTest, DoubleClickUnderAModelNodeOnlyFlipsTheFlag) {
    KbxRef<NyxGroup> model_node = new NyxGroup(&scene_);
    KbxRef<PlainInstrument> gauge = loaded();
    // The parent is a plain group and has no dock to call, so the click must cope without a panel
    // and still flip docked_.
    model_node->addChild(gauge.get());
    gauge->doubleClick(0, 0, 1, gauge.get());
    EXPECT_TRUE(gauge->docked_);
}

TEST_F(VskInstrumentTest, DockListKeepsOrderAndDropsEveryEntryOfAnInstrument) {
    // The real panel, not the spy, as the list itself is under test.
    KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(&scene_);
    KbxRef<PlainInstrument> a = new PlainInstrument(&scene_), b = new PlainInstrument(&scene_);
    panel->addDock(a.get());
    panel->addDock(b.get());
    // Adding does not look for an entry already there, so the list is a, b, a. One delDock then
    // has to drop both entries of a and leave b.
    panel->addDock(a.get());
    ASSERT_EQ(panel->dock_list_.size(), 3u);
    panel->delDock(a.get());
    ASSERT_EQ(panel->dock_list_.size(), 1u);
    EXPECT_EQ(panel->dock_list_.front().get(), b.get());
    panel->delDock(a.get());  // not docked: nothing to drop
    EXPECT_EQ(panel->dock_list_.size(), 1u);
}

TEST_F(VskInstrumentTest, MissingModelFileAddsNothing) {
    KbxRef<PlainInstrument> i = new PlainInstrument(&scene_);
    // The loader's complaint is captured only to keep it out of the test output; its text is not
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(i->loadVisualModel(dir_.file("absent.nyx").c_str(), {1, 2, 3}, 1, 1));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(i->getChildren().empty());
    EXPECT_TRUE(i->dock_transform_->getChildren().empty());
    // The position (1, 2, 3) was not applied either: a failed load leaves the instrument as it was
    // made.
    EXPECT_TRUE(i->getTransMatrix().flags_ == AmxTransform3f::IDENTITY);
}

}  // namespace
