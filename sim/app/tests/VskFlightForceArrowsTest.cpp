// The player's force arrows: made only for a panel model, hung under the
// exterior model hidden, and shown and hidden again by the key's toggle,
// which logs the arrows' hidden state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskAircraftVisual.h"
#include "flight/VskFlightModule.h"
#include "aero/VskLinearAeroModel.h"
#include "aero/VskPmAeroModel.h"

namespace {

using ::testing::ElementsAre;

class VskFlightForceArrowsTest : public vttest::GLContextTest {};

TEST_F(VskFlightForceArrowsTest, HiddenUnderTheExteriorModelUntilToggled) {
    NyxGL::initExtensions();
    VskFlightModule flight(nullptr);
    flight.resizeEvent(width, height);
    ASSERT_TRUE(flight.initialize());
    NyxScene* scene = flight.scene_.get();
    auto make = [&](VskAeroModel* model) {
        auto aircraft = std::make_unique<VskAircraft>();
        aircraft->aero_model_ = model;
        auto* ext = new VskAircraftVisual;
        ext->initialize(new NyxGroup(scene), *aircraft);
        aircraft->ext_visual_ = ext;
        return aircraft;
    };

    std::unique_ptr<VskAircraft> panels = make(new VskPmAeroModel);
    flight.initForceArrows(*panels);
    ASSERT_TRUE(flight.force_arrows_);
    EXPECT_TRUE(flight.force_arrows_->hidden_);
    auto const* ext = static_cast<VskAircraftVisual*>(panels->ext_visual_);
    ASSERT_EQ(flight.force_arrows_->getParents().size(), 1u);
    EXPECT_EQ(flight.force_arrows_->getParents().front(), ext->cg_transform_.get());
    {
        LogCapture log;
        flight.toggleForceArrows();
        EXPECT_FALSE(flight.force_arrows_->hidden_);
        flight.toggleForceArrows();
        EXPECT_TRUE(flight.force_arrows_->hidden_);
        EXPECT_THAT(log.texts(), ElementsAre("force visual: false", "force visual: true"));
    }

    // A model without panels has no arrows; the toggle then does nothing.
    std::unique_ptr<VskAircraft> linear = make(new VskLinearAeroModel);
    flight.initForceArrows(*linear);
    EXPECT_FALSE(flight.force_arrows_);
    LogCapture log;
    flight.toggleForceArrows();
    EXPECT_TRUE(log.texts().empty());
}

}  // namespace
