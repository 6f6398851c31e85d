// The dock on the software renderer: an empty dock leaves GL alone, a
// docked gauge is drawn where its layout puts it and picked there.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>

#include "GLTestSupport.h"
#include "InstrumentFixtures.h"
#include "LogCapture.h"
#include "NyxGL.h"
#include "NyxMeshBuilder.h"
#include "NyxPalette.h"
#include "NyxScene.h"
#include "gauges/VskAirspeedInd.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// Holds a panel and, for the tests that call dockGauge, one gauge loaded from model files written
// to a temporary directory for each test.
class VskDockGLTest : public insttest::SceneGLTest {
protected:
    void SetUp() override {
        insttest::SceneGLTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs with a null panel.
        ASSERT_TRUE(insttest::writeGauges(dir_.path()));
        panel_ = new VskInstrumentPanel(scene_.get());
    }
    void TearDown() override {
        // Both references must go before the base class destroys the scene their nodes were built
        // on.
        panel_ = nullptr;
        gauge_ = nullptr;
        insttest::SceneGLTest::TearDown();
    }

    // An airspeed gauge docked alone at the bottom: centred one dock unit
    // (width / 5 pixels) across in the lower-left corner.
    void dockGauge() {
        gauge_ = new VskAirspeedInd(scene_.get());
        ASSERT_TRUE(gauge_->initialize(dir_.file("airspeed.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 100},
                                       {0, 180}, 0, 250));
        panel_->addChild(gauge_.get());
        panel_->dock_mode_ = 1;
        panel_->setWindowSize(width, height);
        // The double click is what docks the gauge. By then it is the panel's child, and the dock
        // mode and window size are set.
        gauge_->doubleClick(0, 0, 1, nullptr);
    }
    // Row counts from the bottom, as GL does. Channels up to 8 of 255 still pass as the black
    // background, and alpha is ignored.
    bool lit(int x, int row) const {
        std::array<unsigned char, 4> p{};
        glReadPixels(x, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p[0] > 8 || p[1] > 8 || p[2] > 8;
    }

    vttest::TempDir dir_;
    KbxRef<VskInstrumentPanel> panel_;
    KbxRef<VskAirspeedInd> gauge_;
};

TEST_F(VskDockGLTest, EmptyDockLeavesGLAloneButTakesTheWindowShape) {
    glViewport(3, 4, 100, 90);
    // 0.25 instead of the usual 1, so that depth drawn by the dock would show in the read-back at
    // (50, 50), which lies inside the viewport.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_TEXTURE);
    panel_->drawDock(1280, 1024);
    EXPECT_DOUBLE_EQ(panel_->dock_extent_.width, 5);
    // The dock is five units wide whatever the window, and its height follows the shape: 5 * 1024
    // / 1280 = 4.
    EXPECT_DOUBLE_EQ(panel_->dock_extent_.height, 4);
    VskInstrument* instrument = nullptr;
    NyxNode* node = nullptr;
    EXPECT_FALSE(panel_->clickDock(1280, 1024, 10, 10, instrument, node));

    GLint viewport[4], mode = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 90);
    EXPECT_EQ(mode, GL_TEXTURE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    float depth = 0;
    glReadPixels(50, 50, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VskDockGLTest, DrawnInItsSlotAndPickedWithinTwoPixelsOfItsEdge) {
    dockGauge();
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    panel_->drawDock(width, height);
    glFinish();
    double const unit = width / 5.0;
    // Half a unit is the slot's centre both across and up, so row also serves as the x of that
    // centre.
    int const row = static_cast<int>(unit / 2);
    ASSERT_TRUE(lit(row, row)) << "nothing at the slot's centre";
    EXPECT_FALSE(lit(static_cast<int>(2 * unit), row)) << "drawn beyond its slot";
    // Walks right from the centre to the last lit pixel, which gives the gauge's drawn edge
    // without knowing its size. The bound ends the walk even if everything is lit.
    int edge = row;
    while (edge < 2 * unit && lit(edge + 1, row)) ++edge;
    ASSERT_LT(edge, unit) << "wider than one dock unit";

    VskInstrument* instrument = nullptr;
    NyxNode* node = nullptr;
    // Window y counts from the top.
    int const y = height - row;
    // Two pixels past the last lit one still hit the gauge, while eight pixels past it miss.
    EXPECT_TRUE(panel_->clickDock(width, height, edge + 2, y, instrument, node));
    EXPECT_EQ(instrument, gauge_.get());
    EXPECT_NE(node, nullptr);
    EXPECT_FALSE(panel_->clickDock(width, height, edge + 8, y, instrument, node));
    // Unflipped, the same y would be near the top edge, far from the gauge.
    EXPECT_FALSE(panel_->clickDock(width, height, row, row, instrument, node));
}

TEST_F(VskDockGLTest, NearerHitOfNoInstrumentIsPassedOver) {
    dockGauge();
    // A sheet over the whole dock, between the eye and the gauge.
    NyxMeshBuilder b(scene_.get());
    b.part("sheet", NyxPalette::grey);
    // A slab 0.1 thick along x, the line of sight, and 5 by 5 units in y and z, as wide as the
    // dock.
    b.box(AmxVector3d(-1.5, 0, -5), AmxVector3d(-1.4, 5, 0));
    KbxRef<NyxTransform> holder = new NyxTransform(scene_.get());
    holder->addChild(b.finish("sheet").get());
    // Hung directly in the dock group, so no instrument lies above the sheet for the pick to find.
    panel_->dock_group_->addChild(holder.get());

    // Half of a dock unit of width / 5: the centre of the gauge's slot.
    int const centre = static_cast<int>(width / 10.0);
    VskInstrument* instrument = nullptr;
    NyxNode* node = nullptr;
    LogCapture log;
    ASSERT_TRUE(panel_->clickDock(width, height, centre, height - centre, instrument, node));
    EXPECT_EQ(instrument, gauge_.get());
    auto const lines = log.texts();
    ASSERT_FALSE(lines.empty());
    // Proves that the sheet was hit first and then passed over. Without this the test would also
    // succeed if the sheet missed the click altogether.
    EXPECT_EQ(lines.front(), "hit = sheet");
}

}  // namespace
