// Labels, track ribbons and spray in the flight: the builder makes them,
// the flight hangs them in their groups and takes them out again, and the
// label and ribbon keys show and hide the groups with their messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "label/VskLabelGroup.h"
#include "VskDataDir.h"
#include "VskTrackRibbon.h"
#include "flight/VskFlightModule.h"
#include "setup/VskFlightRules.h"
#include "setup/VskSimBuilder.h"
#include "spray/VskParticleSystem.h"

namespace {

class VskFlightOverlaysTest : public vttest::GLContextTest {};

bool holds(NyxGroup const& group, NyxNode const* node) {
    auto const& kids = group.getChildren();
    return std::any_of(kids.begin(), kids.end(), [&](auto const& k) { return k.get() == node; });
}

// The short messages (the pause prompt stands apart, above them).
std::vector<std::string> texts(VskFlightModule const& flight) {
    std::vector<std::string> out;
    for (auto const& n : flight.notices())
        if (n.level == 0) out.push_back(n.text);
    return out;
}

TEST_F(VskFlightOverlaysTest, BuiltHungInTheirGroupsAndTakenOut) {
    NyxGL::initExtensions();
    std::string const saved = Vsk::data_dir;
    Vsk::data_dir = VT_TEST_DATA_DIR;
    VskFlightModule flight(nullptr);
    flight.resizeEvent(width, height);
    ASSERT_TRUE(flight.initialize());
    ASSERT_TRUE(VskParticleTexture::getWaterTex());
    VskSimBuilder builder(flight.scene_.get());

    auto* aircraft = new VskAircraft;
    aircraft->label_ = builder.createLabel(*aircraft, flight);
    ASSERT_NE(aircraft->label_, nullptr);
    aircraft->geo_node_ = builder.createGeoNode(*aircraft, aircraft->label_);
    aircraft->ribbon_ = builder.createRibbon(*aircraft, 0.0);
    aircraft->particles_ = builder.createParticles(*aircraft);
    auto* geo = dynamic_cast<VskGeoPlacement*>(aircraft->geo_node_);
    ASSERT_TRUE(geo && geo->label_node_);
    auto* label = dynamic_cast<VskLabelVisual*>(aircraft->label_);
    NyxNode const* const label_node = geo->label_node_.get();
    NyxNode const* const ribbon = dynamic_cast<VskRibbonVisual*>(aircraft->ribbon_)->node_.get();
    NyxNode const* const spray = dynamic_cast<VskParticleVisual*>(aircraft->particles_)->transform_.get();
    EXPECT_TRUE(holds(*geo->label_node_, label->label_.get()));

    flight.addAircraft(aircraft);
    // A group that draws its labels' plates together.
    EXPECT_NE(dynamic_cast<VskLabelGroup*>(flight.label_group_.get()), nullptr);
    EXPECT_TRUE(holds(*flight.label_group_, label_node));
    EXPECT_TRUE(holds(*flight.track_group_, ribbon));
    EXPECT_TRUE(holds(*flight.geocentric_xform_, spray));
    // The label rides with the aircraft.
    aircraft->geo_node_->place(47.0, 8.0, 1500.0);
    EXPECT_EQ(geo->label_node_->lat_, 47.0);
    EXPECT_EQ(geo->label_node_->lon_, 8.0);
    EXPECT_EQ(geo->label_node_->alt_, 1500.0);

    flight.removeAircraft(aircraft);
    EXPECT_FALSE(holds(*flight.label_group_, label_node));
    EXPECT_FALSE(holds(*flight.track_group_, ribbon));
    EXPECT_FALSE(holds(*flight.geocentric_xform_, spray));
    delete aircraft;
    Vsk::data_dir = saved;
}

TEST_F(VskFlightOverlaysTest, LabelAndRibbonKeysWithTheirMessages) {
    NyxGL::initExtensions();
    // The label mode is the process's: set before the flight hides its
    // labels by it (a test run before may have left labels on), and put
    // back afterwards.
    struct KeepMode {
        int mode = VskAircraftLabel::labelMode;
        ~KeepMode() { VskAircraftLabel::labelMode = mode; }
    } const keep;
    VskAircraftLabel::labelMode = 0;
    VskFlightModule flight(nullptr);
    flight.resizeEvent(width, height);
    ASSERT_TRUE(flight.initialize());
    ASSERT_TRUE(flight.label_group_->hidden_);
    ASSERT_TRUE(flight.track_group_->hidden_);

    // 0 -> 1 shows them, 1 -> 2 changes only the plate, 2 -> 0 hides.
    struct Step {
        int mode;
        bool hidden;
        char const* message;
    } const steps[] = {{1, false, "Aircraft labels: ON"}, {2, false, "Aircraft labels: ON"}, {0, true, "Aircraft labels: OFF"}};
    for (auto const& s : steps) {
        flight.toggleLabels();
        EXPECT_EQ(VskAircraftLabel::labelMode, s.mode);
        EXPECT_EQ(flight.label_group_->hidden_, s.hidden);
        EXPECT_EQ(texts(flight), (std::vector<std::string>{s.message}));
    }

    int const flags = Vsk::server_flags;
    flight.toggleTrackRibbons();
    EXPECT_FALSE(flight.track_group_->hidden_);
    EXPECT_EQ(texts(flight), (std::vector<std::string>{"Track ribbons: ON"}));
    // A server that does not allow them: only the warning.
    Vsk::server_flags = 0xff & ~2;
    flight.toggleTrackRibbons();
    EXPECT_FALSE(flight.track_group_->hidden_);
    EXPECT_EQ(texts(flight), (std::vector<std::string>{"Track visuals are not allowed on this server!"}));
    Vsk::server_flags = flags;
}

}  // namespace
