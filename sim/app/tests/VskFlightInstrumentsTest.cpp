// The viewed aircraft's instruments are refreshed once a drawn frame, after
// the world pass and before the cockpit pass, and not while the flight is
// held; the dock's notices reach the flight's HUD.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "NyxGL.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "VskDataDir.h"
#include "VskAircraft.h"
#include "VskAircraftVisual.h"
#include "flight/VskFlightModule.h"
#include "base/VskInstrument.h"
#include "panel/VskInstrumentPanel.h"

namespace {

using Log = std::vector<std::string>;

// A node drawn in whatever pass reaches it: its sphere holds everything.
class PassSpy : public NyxRenderNode {
public:
    PassSpy(NyxScene* scene, std::string what, Log* log) : NyxRenderNode(scene), what_(std::move(what)), log_(log) {}
    void recalcBSphere() override {
        bs_radius_ = 1e6f;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override { log_->push_back(what_); }
    std::string what_;
    Log* log_;
};

class SpyInstrument : public VskInstrument {
public:
    SpyInstrument(NyxScene* scene, Log* log) : VskInstrument(scene), log_(log) {}
    void updateGfx(double dt, VskFlightView const& view) override {
        log_->push_back("instruments");
        dt_ = dt;
        view_ = &view;
    }
    Log* log_;
    double dt_ = -1;
    VskFlightView const* view_ = nullptr;
};

class VskFlightInstrumentsTest : public vttest::GLContextTest {};

// Before the world: the cockpit's outline, marked before the world is
// drawn, must match the cockpit pass.
TEST_F(VskFlightInstrumentsTest, UpdatedBeforeTheWorldAndTheCockpitPass) {
    NyxGL::initExtensions();
    Log log;
    VskFlightModule flight(nullptr);
    flight.resizeEvent(width, height);
    ASSERT_TRUE(flight.initialize());
    NyxScene* scene = flight.scene_.get();
    flight.world_group_->addChild(new PassSpy(scene, "world", &log));

    auto* aircraft = new VskAircraft;  // the flight deletes it
    KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(scene);
    KbxRef<SpyInstrument> spy = new SpyInstrument(scene, &log);
    panel->addChild(spy.get());
    // An instrument under a model node, not the panel: no update.
    KbxRef<NyxGroup> model_node = new NyxGroup(scene);
    KbxRef<SpyInstrument> hung = new SpyInstrument(scene, &log);
    model_node->addChild(hung.get());
    aircraft->panel_ = new VskPanelLink(panel.get());
    KbxRef<NyxGroup> cockpit_model = new NyxGroup(scene);
    cockpit_model->addChild(new PassSpy(scene, "cockpit", &log));
    cockpit_model->addChild(model_node.get());
    auto* cockpit = new VskAircraftVisual;
    cockpit->initialize(cockpit_model.get(), *aircraft);
    aircraft->int_visual_ = cockpit;
    flight.addAircraft(aircraft);
    flight.setInsideView();

    flight.pause(false);
    flight.frame_time_ = 0.04;
    flight.redrawEvent();
    EXPECT_EQ(log, (Log{"instruments", "world", "cockpit"}));
    EXPECT_DOUBLE_EQ(spy->dt_, 0.04);
    EXPECT_EQ(spy->view_, static_cast<VskFlightView const*>(&flight));

    // Held: the passes are drawn, the instruments stand still.
    log.clear();
    flight.pause(true);
    flight.redrawEvent();
    EXPECT_EQ(log, (Log{"world", "cockpit"}));
    log.clear();
    flight.pause(false);
    flight.quit_pending_ = true;
    flight.redrawEvent();
    EXPECT_EQ(log, (Log{"world", "cockpit"}));
    EXPECT_EQ(glErrors(), 0u);
}

// The corners hold four: the fifth double-clicked is refused, and the
// flight shows why.
TEST_F(VskFlightInstrumentsTest, AFifthCornerInstrumentIsRefusedOnTheHUD) {
    NyxGL::initExtensions();
    std::string const saved_dir = Vsk::data_dir;
    Vsk::data_dir = VT_TEST_DATA_DIR;
    {
        Log log;
        VskFlightModule flight(nullptr);
        flight.resizeEvent(width, height);
        ASSERT_TRUE(flight.initialize());
        NyxScene* scene = flight.scene_.get();
        auto* aircraft = new VskAircraft;  // the flight deletes it
        KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(scene);
        panel->dock_mode_ = 3;
        std::vector<KbxRef<SpyInstrument>> gauges;
        for (int k = 0; k < 5; ++k) {
            gauges.push_back(new SpyInstrument(scene, &log));
            panel->addChild(gauges.back().get());
        }
        aircraft->panel_ = new VskPanelLink(panel.get());
        flight.addAircraft(aircraft);
        flight.pause(false);
        flight.redrawEvent();
        auto shown = [&] {
            std::vector<std::string> texts;
            for (auto const& m : flight.hud_.messages_.messages()) texts.push_back(m->text_);
            return texts;
        };
        for (int k = 0; k < 4; ++k) gauges[size_t(k)]->doubleClick(0, 0, 1, nullptr);
        EXPECT_EQ(panel->dock_list_.size(), 4u);
        EXPECT_TRUE(shown().empty());

        gauges[4]->doubleClick(0, 0, 1, nullptr);
        EXPECT_EQ(panel->dock_list_.size(), 4u);
        EXPECT_FALSE(gauges[4]->docked_);
        EXPECT_EQ(shown(), std::vector<std::string>{"Dock full: undock an instrument first"});
        ASSERT_FALSE(flight.notices().empty());
        EXPECT_EQ(flight.notices().back().text, "Dock full: undock an instrument first");
        EXPECT_DOUBLE_EQ(flight.notices().back().seconds, 2.0);
        // Drawn with the four that fit.
        flight.redrawEvent();
        EXPECT_EQ(panel->dock_group_->getChildren().size(), 4u);
        EXPECT_EQ(glErrors(), 0u);
    }
    Vsk::data_dir = saved_dir;
}

}  // namespace
