// The simulator's builder makes the panel of an aircraft's panel file and
// hangs it into the cockpit model; a panel file that fails fails the step.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "NyxScene.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftVisual.h"
#include "VskApplication.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "panel/VskInstrumentPanel.h"
#include "setup/VskSimBuilder.h"

namespace {

// Makes a panel in two steps, createPanel and then initializePanel with a panel file, and looks
// for it among the children of the cockpit visual's root. The visual is initialized and stored in
// the aircraft beforehand, so there is a root to hang the panel from.
TEST(VskSimBuilderPanel, MadeFromItsFileAndHungIntoTheCockpit) {
    NyxScene scene;
    VskSimBuilder builder(&scene);
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule context(sim);
    vttest::TempDir dir;
    VskOptions const saved = VskApplication::opts_;
    VskApplication::opts_.instrument_dock_mode = "top";

    VskAircraft aircraft;
    KbxRef<NyxTransform> model = new NyxTransform(&scene);
    auto* cockpit = new VskAircraftVisual(VskAircraftVisual::Settings::fromOptions(VskApplication::opts_));
    cockpit->initialize(model.get(), aircraft);
    aircraft.int_visual_ = cockpit;
    aircraft.panel_ = builder.createPanel(aircraft);
    VskInstrumentPanel* panel = VskPanelLink::panelOf(&aircraft);
    ASSERT_NE(panel, nullptr);

    // A file with just a comment in it is enough for success, so the checks below rest on the
    // panel and not on instruments.
    std::string const file = dir.write("panel.dat", "# no instruments yet\n");
    ASSERT_TRUE(builder.initializePanel(*aircraft.panel_, file.c_str(), aircraft, context));
    // The "top" set in the options above arrives as mode 2.
    EXPECT_EQ(panel->dock_mode_, 2);
    auto const& held = cockpit->root_->getChildren();
    // Compared by address: the child must be the very panel that createPanel made.
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](auto const& c) { return c.get() == panel; }));

    EXPECT_FALSE(builder.initializePanel(*aircraft.panel_, dir.file("missing.dat").c_str(), aircraft, context));
    VskApplication::opts_ = saved;
}

}  // namespace
