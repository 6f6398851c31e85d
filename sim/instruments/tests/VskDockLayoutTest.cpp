// The dock's layout: where each mode puts the docked instruments, what
// docking and undocking do to the others, and the limits of the corners.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstrumentFixtures.h"
#include "NyxScene.h"
#include "base/VskInstrument.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// Docks small gauges in an instrument panel and checks where the panel's layout puts them. The
// fixture loads five gauges from one model and adds them to a panel, none of them docked yet. A
// test picks a dock mode and window size, docks through addDock or a double click, and then reads
// the place back from the gauge's own dock transform. Two counts are kept apart: the entries in
// the dock list and the children of the dock group that are really shown.
class PlainInstrument : public VskInstrument {
public:
    using VskInstrument::VskInstrument;
    void updateGfx(double, VskFlightView const&) override {}
};

// Dock coordinates (u, v) of an instrument's origin: the dock transform
// moves it by (0, u, -v).
struct UV {
    double u, v;
};

UV centre(VskInstrument const* i) {
    AmxPoint3f const p = i->dock_transform_->getTransMatrix() * AmxPoint3f(0, 0, 0);
    return {p.y, -p.z};
}

class VskDockLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(insttest::writeGauges(dir_.path()));
        panel_ = new VskInstrumentPanel(&scene_);
        for (int k = 0; k < 5; ++k) {
            KbxRef<PlainInstrument> i = new PlainInstrument(&scene_);
            ASSERT_TRUE(i->loadVisualModel(model_.c_str(), {0, 0, 0}, 0.08, 0.08));
            i->name_ = "gauge " + std::to_string(k);
            panel_->addChild(i.get());
            gauges_.push_back(i);
        }
    }
    // Counts what is in the dock group, which can be less than dock_list_ holds, as when a listed
    // instrument has no dock transform.
    size_t shown() const { return panel_->dock_group_->getChildren().size(); }

    // Declared first and so destroyed last, after the panel and gauges that were built with its
    // address.
    NyxScene scene_;
    vttest::TempDir dir_;
    // Must stay below dir_, since members are initialised in order and this path is made from it.
    std::string model_ = dir_.file("airspeed.nyx");
    KbxRef<VskInstrumentPanel> panel_;
    std::vector<KbxRef<PlainInstrument>> gauges_;
};

void expectAt(VskInstrument const* i, double u, double v) {
    SCOPED_TRACE(i->name_);
    UV const c = centre(i);
    EXPECT_NEAR(c.u, u, 1e-6);
    EXPECT_NEAR(c.v, v, 1e-6);
}

TEST_F(VskDockLayoutTest, BottomRowCentresAndScalesToOneUnit) {
    panel_->dock_mode_ = 1;
    panel_->setWindowSize(1000, 600);
    gauges_[0]->doubleClick(0, 0, 1, nullptr);
    ASSERT_EQ(shown(), 1u);
    expectAt(gauges_[0].get(), 0.5, 0.5);
    // The bounding sphere's diameter becomes one unit.
    double const r = gauges_[0]->bs_radius_;
    ASSERT_GT(r, 0);
    // Element (0, 0) holds the scale: 1 / (2r) turns the diameter 2r into 1.
    EXPECT_NEAR(gauges_[0]->dock_transform_->getTransMatrix()(0, 0), 1.0 / (2 * r), 1e-6);
}

TEST_F(VskDockLayoutTest, TopRowAndCornersFollowTheWindowShape) {
    panel_->setWindowSize(1000, 600);
    EXPECT_DOUBLE_EQ(panel_->dock_extent_.width, 5);
    EXPECT_DOUBLE_EQ(panel_->dock_extent_.height, 3);

    panel_->dock_mode_ = 2;
    panel_->addDock(gauges_[0].get());
    // The window is 3 units high, so a one-unit gauge in the top row is centred at 3 - 0.5 = 2.5.
    expectAt(gauges_[0].get(), 0.5, 2.5);
    panel_->delDock(gauges_[0].get());

    panel_->dock_mode_ = 3;
    // Corners fill in docking order: bottom left, bottom right, top left, top right.
    for (int k = 0; k < 4; ++k) panel_->addDock(gauges_[k].get());
    expectAt(gauges_[0].get(), 0.5, 0.5);
    expectAt(gauges_[1].get(), 4.5, 0.5);
    expectAt(gauges_[2].get(), 0.5, 2.5);
    expectAt(gauges_[3].get(), 4.5, 2.5);

    // A two-unit instrument keeps one unit from both edges of its corner.
    panel_->delDock(gauges_[0].get());
    // Set before docking, as the layout uses it. With gauge 0 gone the others move up one corner
    // and this one gets the fourth; half its size is 1, so its centre is (5 - 1, 3 - 1) = (4, 2).
    gauges_[4]->dock_size_ = 2;
    panel_->addDock(gauges_[4].get());
    expectAt(gauges_[4].get(), 4.5 - 0.5, 2.5 - 0.5);
}

TEST_F(VskDockLayoutTest, FifthCornerInstrumentIsRefusedWithANotice) {
    std::vector<std::string> notices;
    panel_->notice_ = [&](std::string const& text) { notices.push_back(text); };
    panel_->setWindowSize(1000, 600);
    for (auto const& g : gauges_) g->doubleClick(0, 0, 1, nullptr);
    EXPECT_EQ(panel_->dock_list_.size(), 4u);
    EXPECT_EQ(shown(), 4u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(gauges_[4]->docked_);
    // Nothing sits unscaled at the dock origin.
    for (int k = 0; k < 4; ++k) EXPECT_NE(gauges_[k]->dock_transform_->getTransMatrix()(0, 0), 1.0f);
    // Once a corner is free it docks.
    gauges_[1]->doubleClick(0, 0, 1, nullptr);
    // The order is now 0, 2, 3, 4, so this gauge lands in the fourth corner, not in the one gauge
    // 1 left.
    gauges_[4]->doubleClick(0, 0, 1, nullptr);
    EXPECT_TRUE(gauges_[4]->docked_);
    expectAt(gauges_[4].get(), 4.5, 2.5);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(VskDockLayoutTest, UndockingShiftsTheOthersAndRemovesDoubleEntries) {
    panel_->dock_mode_ = 1;
    panel_->setWindowSize(1000, 600);
    for (int k = 0; k < 3; ++k) panel_->addDock(gauges_[k].get());
    panel_->delDock(gauges_[0].get());
    EXPECT_EQ(shown(), 2u);
    expectAt(gauges_[1].get(), 0.5, 0.5);
    expectAt(gauges_[2].get(), 1.5, 0.5);

    // Docking twice makes two entries, 2 + 2 = 4, and a single delDock takes both out.
    panel_->addDock(gauges_[3].get());
    panel_->addDock(gauges_[3].get());
    EXPECT_EQ(panel_->dock_list_.size(), 4u);
    panel_->delDock(gauges_[3].get());
    EXPECT_EQ(panel_->dock_list_.size(), 2u);
    EXPECT_EQ(shown(), 2u);
}

TEST_F(VskDockLayoutTest, WithoutADockTransformOrLayoutNothingIsShown) {
    panel_->dock_mode_ = 1;
    panel_->setWindowSize(1000, 600);
    // Without a transform the gauge is passed over and takes up no room, so gauge 1 gets the first
    // place.
    gauges_[0]->dock_transform_ = nullptr;
    panel_->addDock(gauges_[0].get());
    panel_->addDock(gauges_[1].get());
    EXPECT_EQ(shown(), 1u);
    expectAt(gauges_[1].get(), 0.5, 0.5);

    panel_->dock_mode_ = 0;
    panel_->rebuildDock();
    EXPECT_EQ(shown(), 0u);
}

TEST_F(VskDockLayoutTest, LaidOutBeforeTheFirstFrameInTheWindowsSize) {
    // Stands in for setWindowSize, which is not called here; a centre at u = 4.5 shows that the
    // width of 5 units was used.
    panel_->window_size_ = [](int& w, int& h) {
        w = 1000;
        h = 600;
    };
    panel_->addDock(gauges_[0].get());
    panel_->addDock(gauges_[1].get());
    panel_->addDock(gauges_[2].get());
    expectAt(gauges_[1].get(), 4.5, 0.5);
    expectAt(gauges_[2].get(), 0.5, 2.5);
}

}  // namespace
