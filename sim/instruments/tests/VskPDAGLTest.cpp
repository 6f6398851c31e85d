// The PDA on the software renderer: when it redraws, what its buttons and
// double clicks do, how it docks, and that it leaves the full-window map's
// view as it found it.

#include <gtest/gtest.h>

#include <memory>

#include "FakeFlightView.h"
#include "GLTestSupport.h"
#include "InstrumentFixtures.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "panel/VskInstrumentPanel.h"
#include "VskOptions.h"
#include "glass/VskPDA.h"

namespace {

// A map that records its draws: the view each was drawn with, and whether
// the flight's frame (and so its terrain lock) was around it.
class RecordingMap : public VskMapDisplay {
public:
    View view() const override { return v_; }
    void setView(View const& v) override { v_ = v; }
    // Keeps lat_span and derives lon_span from the aspect ratio, so a change of size alters the
    // view's longitude span as well. With lat_span at 0.5, 256 by 340 gives 256.0 / 340 * 0.5,
    // about 0.376. The cast keeps the division from being done in integers, where it would yield
    // 0.
    void resizeEvent(int w, int h) override {
        v_.width = w;
        v_.height = h;
        v_.lon_span = double(w) / h * v_.lat_span;
    }
    // Leaves the view alone while no aircraft is set. Otherwise it also switches following on, a
    // change the PDA has to undo on the shared map after its draw.
    void centerAircraft() override {
        if (!aircraft_) return;
        v_.center_lat = aircraft_->lat_;
        v_.center_lon = aircraft_->lon_;
        v_.follow = true;
    }
    void zoomIn() override {
        v_.lat_span *= 0.5;
        v_.lon_span *= 0.5;
    }
    void zoomOut() override {
        v_.lat_span *= 2;
        v_.lon_span *= 2;
    }
    // Stores a copy of the view, so a later restore of v_ cannot alter the record. frame_held_ is
    // dereferenced unchecked and must be set before the first draw.
    void redrawMap() override {
        drawn_.push_back(v_);
        in_frame_.push_back(*frame_held_);
    }

    // Starts centred away from the fixture's glider and not following, so both a centring and a
    // failure to restore show up in the values.
    View v_{1024, 768, 44.0, 6.0, 0.5, 0.5 * 1024 / 768, false};
    VskAircraft const* aircraft_ = nullptr;
    bool const* frame_held_ = nullptr;
    std::vector<View> drawn_;
    std::vector<bool> in_frame_;
};

class MapFlightView : public vttest::FakeFlightView {
public:
    VskMapDisplay* mapDisplay() const override { return map_; }
    // Null stands for a flight view with no map to show.
    VskMapDisplay* map_ = nullptr;
};

class VskPDAGLTest : public insttest::SceneGLTest {
protected:
    void SetUp() override {
        insttest::SceneGLTest::SetUp();
        KbxRef<NyxGroup> model = insttest::knownModel(scene_.get());
        // The PDA loads its model by path, so the known model is first written to the temporary
        // directory.
        ASSERT_TRUE(insttest::saveModel(model.get(), dir_.file("pda.nyx")));
        options_.use_fbo = true;
        options_.use_pbuffer = false;
        glider_.lat_ = 44.25;
        glider_.lon_ = 5.75;
        map_.aircraft_ = &glider_;
        map_.frame_held_ = &frame_held_;
        view_.map_ = &map_;
        view_.addAircraft(&glider_);
        pda_ = new VskPDA(scene_.get(), options_);
        ASSERT_TRUE(pda_->initialize(dir_.file("pda.nyx").c_str(), {0, 0, 0}, 0.1, 0.15, {0.01f, 0, 0}, 0.08, 0.08));
        // The handlers get the clicked node itself, and these names are what sets one otherwise
        // empty group apart from another.
        button3_->name_ = "button3";
        button4_->name_ = "button4";
        button1_->name_ = "button1";
    }
    // The PDA and the panel were built on the fixture's scene, so their references are dropped
    // before the base class tears down.
    void TearDown() override {
        pda_ = nullptr;
        panel_ = nullptr;
        insttest::SceneGLTest::TearDown();
    }
    // One drawn frame of the flight, which holds the terrain lock around it.
    void frame(double dt) {
        frame_held_ = true;
        pda_->updateGfx(dt, view_);
        frame_held_ = false;
    }

    vttest::TempDir dir_;
    VskOptions options_;
    VskAircraft glider_;
    RecordingMap map_;
    MapFlightView view_;
    bool frame_held_ = false;
    KbxRef<VskPDA> pda_;
    KbxRef<VskInstrumentPanel> panel_;
    KbxRef<NyxGroup> button1_ = new NyxGroup(nullptr);
    KbxRef<NyxGroup> button3_ = new NyxGroup(nullptr);
    KbxRef<NyxGroup> button4_ = new NyxGroup(nullptr);
};

TEST_F(VskPDAGLTest, RedrawsAtOnceThenAboutEveryThreeQuartersOfASecond) {
    // Time adds up between draws: 0.1 + 0.6 = 0.7 is too little, and 0.06 more makes 0.76 and
    // draws. After that reset 0.75 alone does not draw, but another 0.01 does, so the limit has to
    // be passed, not just met.
    struct Step {
        double dt;
        std::size_t draws;
    } const steps[] = {{0.0, 1}, {0.1, 1}, {0.6, 1}, {0.06, 2}, {0.75, 2}, {0.01, 3}};
    for (Step const& s : steps) {
        frame(s.dt);
        EXPECT_EQ(map_.drawn_.size(), s.draws) << s.dt;
    }
    EXPECT_EQ(map_.in_frame_, (std::vector<bool>{true, true, true}));
    EXPECT_DOUBLE_EQ(pda_->refresh_time_, 0.0);
}

TEST_F(VskPDAGLTest, DrawsLaidOutForItsScreenAndHandsTheMapBackUnchanged) {
    // This has to be a copy: a reference would follow v_ and the comparison below would always
    // hold.
    VskMapDisplay::View const before = map_.v_;
    frame(0.0);
    ASSERT_EQ(map_.drawn_.size(), 1u);
    VskMapDisplay::View const& d = map_.drawn_[0];
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 340);
    EXPECT_DOUBLE_EQ(d.center_lat, 44.25);
    EXPECT_DOUBLE_EQ(d.center_lon, 5.75);
    EXPECT_TRUE(d.follow);
    // The full-window map keeps size, centre, spans and following.
    VskMapDisplay::View const& after = map_.v_;
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_DOUBLE_EQ(after.center_lat, before.center_lat);
    EXPECT_DOUBLE_EQ(after.center_lon, before.center_lon);
    EXPECT_DOUBLE_EQ(after.lat_span, before.lat_span);
    EXPECT_DOUBLE_EQ(after.lon_span, before.lon_span);
    EXPECT_FALSE(after.follow);
}

TEST_F(VskPDAGLTest, ZoomButtonsRedrawInTheNextFrameWithTheirOwnSpan) {
    frame(0.0);
    double const span = map_.drawn_[0].lat_span;
    // The first frame used up the immediate draw and 0.1 s is far short of the interval, so a
    // second draw can only come from the button.
    frame(0.1);
    pda_->mouseRelease(0, 0, 1, button3_.get());
    frame(0.1);
    ASSERT_EQ(map_.drawn_.size(), 2u) << "redrawn 0.1 s after the last";
    EXPECT_DOUBLE_EQ(map_.drawn_[1].lat_span, span / 2);
    EXPECT_DOUBLE_EQ(map_.v_.lat_span, 0.5) << "the full-window map keeps its span";

    // Other buttons neither zoom nor hurry the redraw.
    pda_->mouseRelease(0, 0, 1, button1_.get());
    frame(0.1);
    EXPECT_EQ(map_.drawn_.size(), 2u);
}

TEST_F(VskPDAGLTest, DoubleClickOnAButtonZoomsTwiceButDocksOnlyOnTheBody) {
    panel_ = new VskInstrumentPanel(scene_.get());
    panel_->addChild(pda_.get());
    panel_->dock_mode_ = 1;
    panel_->setWindowSize(1000, 600);
    frame(0.0);
    double const span = map_.drawn_[0].lat_span;
    // A double click on button4: two releases and the double click.
    pda_->mouseRelease(0, 0, 1, button4_.get());
    pda_->mouseRelease(0, 0, 1, button4_.get());
    pda_->doubleClick(0, 0, 1, button4_.get());
    EXPECT_FALSE(pda_->docked_);
    // A step of zero is enough because the releases have already asked for a redraw. Two releases
    // double the span twice, giving 4; if the double click zoomed as well it would be 8.
    frame(0.0);
    EXPECT_DOUBLE_EQ(map_.drawn_.back().lat_span, span * 4);

    KbxRef<NyxGroup> body = new NyxGroup(nullptr);
    body->name_ = "face";
    pda_->doubleClick(0, 0, 1, body.get());
    ASSERT_TRUE(pda_->docked_);
    ASSERT_EQ(panel_->dock_list_.size(), 1u);
    // Two dock units across: scaled to its bounding sphere's diameter / 2.
    double const r = pda_->bs_radius_;
    ASSERT_GT(r, 0);
    // For example, a radius of 0.1 gives a scale of 2 / 0.2 = 10.
    EXPECT_NEAR(pda_->dock_transform_->getTransMatrix()(0, 0), 2.0 / (2 * r), 1e-6);
}

TEST_F(VskPDAGLTest, NeedsItsModelAndAnOffscreenTarget) {
    KbxRef<VskPDA> pda = new VskPDA(scene_.get(), options_);
    EXPECT_FALSE(pda->initialize(dir_.file("missing.nyx").c_str(), {0, 0, 0}, 1, 1, {0, 0, 0}, 1, 1));
    // SetUp already switched the pbuffer off, so this leaves no offscreen target although the
    // model file exists.
    options_.use_fbo = false;
    pda = new VskPDA(scene_.get(), options_);
    EXPECT_FALSE(pda->initialize(dir_.file("pda.nyx").c_str(), {0, 0, 0}, 1, 1, {0, 0, 0}, 1, 1));
    // Without a map to show nothing is drawn and the time keeps running.
    view_.map_ = nullptr;
    options_.use_fbo = true;
    // A first frame draws at once when there is a map, so an empty record here is due to the null
    // map and not to the interval.
    frame(0.0);
    EXPECT_TRUE(map_.drawn_.empty());
}

}  // namespace
