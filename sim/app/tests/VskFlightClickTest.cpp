// Instruments under the pointer in the cockpit view, picked on the
// software renderer: nearest instrument first past cockpit geometry, the
// dock before the cockpit, press, release and double click to the pressed
// instrument, drags to whatever is under the pointer. And the window size
// as the flight's camera and chat take it.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLBox.h"
#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskAircraftVisual.h"
#include "VskApplication.h"
#include "base/VskInstrument.h"
#include "panel/VskInstrumentPanel.h"
#include "flight/VskFlightModule.h"

namespace {

using Log = std::vector<std::string>;

// A box of half extents h about c, in cockpit axes (x ahead, y right, z
// down).
class Box : public NyxRenderNode {
public:
    Box(NyxScene* scene, char const* name, AmxPoint3f c, float hx, float hy, float hz)
        : NyxRenderNode(scene), c_(c), h_{hx, hy, hz} {
        name_ = name;
    }
    void recalcBSphere() override {
        bs_center_ = c_;
        bs_radius_ = std::sqrt(h_[0] * h_[0] + h_[1] * h_[1] + h_[2] * h_[2]);
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {
        glPushMatrix();
        glTranslatef(c_.x, c_.y, c_.z);
        vttest::drawBox(h_);
        glPopMatrix();
    }
    AmxPoint3f c_;
    float h_[3];
};

class Gauge : public VskInstrument {
public:
    Gauge(NyxScene* scene, char const* name, Log* log) : VskInstrument(scene), log_(log) { name_ = name; }
    void updateGfx(double, VskFlightView const&) override {}
    void mouseClick(int x, int y, int, NyxNode* node) override { note("click", x, y, node); }
    void mouseRelease(int x, int y, int, NyxNode* node) override { note("release", x, y, node); }
    void doubleClick(int x, int y, int, NyxNode* node) override { note("double", x, y, node); }
    void mouseDrag(int x, int y, NyxNode* node) override { note("drag", x, y, node); }
    void note(char const* what, int x, int y, NyxNode* node) {
        log_->push_back(name_ + " " + what + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                        (node ? node->name_ : "-"));
    }
    Log* log_;
};

// A knob on the panel: a click turns it one step; the next update shows
// the setting.
class Knob : public VskInstrument {
public:
    explicit Knob(NyxScene* scene) : VskInstrument(scene) { name_ = "knob"; }
    void updateGfx(double dt, VskFlightView const&) override {
        ++updates;
        shown = setting;
        last_dt = dt;
    }
    void mouseClick(int, int, int, NyxNode*) override { ++setting; }
    int setting = 0;
    int shown = -1;
    int updates = 0;
    double last_dt = -1.0;
};

// A dock that takes every click left of x = 40.
class DockPanel : public VskInstrumentPanel {
public:
    DockPanel(NyxScene* scene, Log* log) : VskInstrumentPanel(scene), docked_(new Gauge(scene, "docked", log)) {}
    bool clickDock(int, int, int x, int, VskInstrument*& instrument, NyxNode*& node) override {
        if (x >= 40) return false;
        instrument = docked_.get();
        node = docked_.get();
        return true;
    }
    KbxRef<Gauge> docked_;
};

class VskFlightClickTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        flight_.resizeEvent(width, height);
        ASSERT_TRUE(flight_.initialize());
        NyxScene* scene = flight_.scene_.get();
        // 1 m ahead: the gauge in the middle, another to its right (82 px
        // at a 50-degree view); half a metre ahead a canopy bar across the
        // middle.
        model_ = new NyxGroup(scene);
        NyxGroup* model = model_.get();
        gauge_ = new Gauge(scene, "gauge", &log_);
        gauge_->addChild(new Box(scene, "gauge face", {1.0f, 0.0f, 0.0f}, 0.01f, 0.1f, 0.1f));
        other_ = new Gauge(scene, "other", &log_);
        other_->addChild(new Box(scene, "other face", {1.0f, 0.3f, 0.0f}, 0.01f, 0.1f, 0.1f));
        model->addChild(new Box(scene, "canopy bar", {0.5f, 0.0f, 0.0f}, 0.01f, 0.02f, 0.3f));
        model->addChild(gauge_.get());
        model->addChild(other_.get());
        aircraft_ = new VskAircraft;  // the flight deletes it
        auto* cockpit = new VskAircraftVisual;
        cockpit->initialize(model, *aircraft_);
        aircraft_->int_visual_ = cockpit;
        flight_.addAircraft(aircraft_);
        flight_.setInsideView();
        flight_.show_cockpit_ = true;
        flight_.cockpit_cam_.setPanning(0.0, 0.0);
        flight_.cockpit_cam_.fov_ = 50.0;
        flight_.redrawEvent();
    }

    Log log_;
    VskFlightModule flight_{nullptr};
    VskAircraft* aircraft_ = nullptr;
    KbxRef<NyxGroup> model_;
    KbxRef<Gauge> gauge_;
    KbxRef<Gauge> other_;
};

constexpr int mid = VskFlightClickTest::width / 2;

TEST_F(VskFlightClickTest, NearestInstrumentPastCockpitGeometry) {
    KbxRef<VskInstrument> instrument;
    KbxRef<NyxNode> node;
    ASSERT_TRUE(flight_.clickInstrument(mid, mid, instrument, node));
    EXPECT_EQ(instrument.get(), gauge_.get());
    EXPECT_EQ(node->name_, "gauge face");
    ASSERT_TRUE(flight_.clickInstrument(mid + 82, mid, instrument, node));
    EXPECT_EQ(instrument.get(), other_.get());
    // The sky, and the canopy bar alone above the gauge.
    EXPECT_FALSE(flight_.clickInstrument(5, 5, instrument, node));
    EXPECT_FALSE(instrument.valid());
    EXPECT_FALSE(flight_.clickInstrument(mid, mid - 60, instrument, node));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskFlightClickTest, PressReleaseAndDoubleClickGoToThePressedInstrument) {
    flight_.mouseClickEvent(mid, mid, 1);
    flight_.mouseDragEvent(mid + 82, mid);  // over the other gauge now
    flight_.mouseDragEvent(5, 5);           // over nothing
    flight_.mouseReleaseEvent(mid + 82, mid, 1);
    flight_.doubleClickEvent(mid + 82, mid, 1);
    EXPECT_EQ(log_, (Log{"gauge click 128,128 gauge face", "other drag 210,128 other face",
                         "gauge release 210,128 gauge face", "gauge double 210,128 gauge face"}));

    // A press on the sky: its release reaches no instrument.
    log_.clear();
    flight_.mouseClickEvent(5, 5, 1);
    flight_.mouseReleaseEvent(5, 5, 1);
    flight_.doubleClickEvent(5, 5, 1);
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(flight_.clicked_instrument_.valid());
}

TEST_F(VskFlightClickTest, OnlyTheCockpitViewReachesInstruments) {
    flight_.setSpotView();
    flight_.mouseClickEvent(mid, mid, 1);
    flight_.mouseReleaseEvent(mid, mid, 1);
    EXPECT_TRUE(log_.empty());
    // A pressed instrument hears nothing once another aircraft is viewed.
    flight_.setInsideView();
    flight_.mouseClickEvent(mid, mid, 1);
    auto* second = new VskAircraft;
    flight_.addAircraft(second);
    flight_.setCurrentAircraft(second);
    flight_.setCurrentAircraft(aircraft_);
    flight_.mouseReleaseEvent(mid, mid, 1);
    EXPECT_EQ(log_, (Log{"gauge click 128,128 gauge face"}));
}

TEST_F(VskFlightClickTest, DockBeforeCockpit) {
    KbxRef<DockPanel> panel = new DockPanel(flight_.scene_.get(), &log_);
    aircraft_->panel_ = new VskPanelLink(panel.get());
    // The gauge's face reaches to the left edge at this size.
    flight_.cockpit_cam_.fov_ = 10.0;
    flight_.redrawEvent();
    KbxRef<VskInstrument> instrument;
    KbxRef<NyxNode> node;
    ASSERT_TRUE(flight_.clickInstrument(20, mid, instrument, node));
    EXPECT_EQ(instrument.get(), panel->docked_.get());
    ASSERT_TRUE(flight_.clickInstrument(60, mid, instrument, node));
    EXPECT_EQ(instrument.get(), gauge_.get());
}

// While the flight is held the panel stands still, but what the pilot
// changes shows at the next frame, with no time passing: a click, a key,
// another viewed aircraft.
TEST_F(VskFlightClickTest, AKnobTurnedWhileHeldShowsAtTheNextFrame) {
    NyxScene* scene = flight_.scene_.get();
    KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(scene);
    KbxRef<Knob> knob = new Knob(scene);
    knob->addChild(new Box(scene, "knob face", {1.0f, -0.3f, 0.0f}, 0.01f, 0.1f, 0.1f));
    panel->addChild(knob.get());
    model_->addChild(panel.get());
    aircraft_->panel_ = new VskPanelLink(panel.get());
    ASSERT_TRUE(flight_.paused_);
    flight_.redrawEvent();
    EXPECT_EQ(knob->updates, 0);

    flight_.mouseClickEvent(mid - 82, mid, 1);
    flight_.mouseReleaseEvent(mid - 82, mid, 1);
    ASSERT_EQ(knob->setting, 1);
    flight_.redrawEvent();
    EXPECT_EQ(knob->shown, 1);
    EXPECT_EQ(knob->updates, 1);
    EXPECT_DOUBLE_EQ(knob->last_dt, 0.0);
    flight_.redrawEvent();
    EXPECT_EQ(knob->updates, 1);

    flight_.keyPressEvent(0, 0, 'x');
    flight_.redrawEvent();
    EXPECT_EQ(knob->updates, 2);
    auto* second = new VskAircraft;  // the flight deletes it
    flight_.addAircraft(second);
    flight_.setCurrentAircraft(second);
    flight_.redrawEvent();
    flight_.setCurrentAircraft(aircraft_);
    flight_.redrawEvent();
    EXPECT_EQ(knob->updates, 3);

    // Flying, every frame with its time.
    flight_.pause(false);
    flight_.frame_time_ = 0.04;
    flight_.redrawEvent();
    flight_.redrawEvent();
    EXPECT_EQ(knob->updates, 5);
    EXPECT_DOUBLE_EQ(knob->last_dt, 0.04);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskFlightClickTest, ResizeSetsTheFieldOfViewAndKeepsAMovedChat) {
    double const saved_fov = VskApplication::opts_.fov_angle;
    VskApplication::opts_.fov_angle = 60.0;
    flight_.resizeEvent(400, 200);
    VskApplication::opts_.fov_angle = saved_fov;
    NyxCamera const& cam = *flight_.camera_;
    EXPECT_EQ(cam.viewport_, (std::array<int, 4>{0, 0, 400, 200}));
    EXPECT_NEAR(cam.getTop() / cam.getNear(), std::tan(30.0 * M_PI / 180.0), 1e-5);
    EXPECT_NEAR(cam.getRight() / cam.getTop(), 2.0, 1e-5);
    ASSERT_TRUE(flight_.chat_window_.valid());
    EXPECT_FLOAT_EQ(flight_.chat_window_->x_, 200.0f);
    EXPECT_FLOAT_EQ(flight_.chat_window_->y_, 100.0f);

    flight_.chat_window_->moved_ = true;
    flight_.chat_window_->x_ = 50.0f;
    flight_.resizeEvent(640, 480);
    EXPECT_FLOAT_EQ(flight_.chat_window_->x_, 50.0f);
    flight_.resizeEvent(0, 480);
    EXPECT_EQ(flight_.camera_->viewport_, (std::array<int, 4>{0, 0, 640, 480}));
}

}  // namespace
