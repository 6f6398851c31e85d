// The viewer's map: opened on the viewed aircraft without following it,
// and the space key that answers the map's return timer.

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "MapFixtures.h"
#include "VskAircraft.h"
#include "VskViewerMapScreen.h"

TEST(VskViewerMapScreen, OpensOnTheViewedAircraftWithoutFollowing) {
    maptest::FakeMapHost host;
    vttest::FakeFlightView view;
    host.view_ = &view;
    VskViewerMapScreen map(nullptr, &host);
    map.follow_aircraft_ = false;
    map.setCenter(10.0, 20.0);
    map.show();  // nobody to centre on
    EXPECT_DOUBLE_EQ(map.center_lat_, 10.0);

    VskAircraft glider;
    glider.lat_ = 44.2;
    glider.lon_ = 5.9;
    view.viewed_ = &glider;
    map.show();
    EXPECT_DOUBLE_EQ(map.center_lat_, 44.2);
    EXPECT_DOUBLE_EQ(map.center_lon_, 5.9);
    EXPECT_FALSE(map.follow_aircraft_);
}

TEST(VskViewerMapScreen, SpaceEndsTheReturnTimerOtherKeysAreTheMaps) {
    maptest::FakeMapHost host;
    vttest::FakeFlightView view;
    host.view_ = &view;
    VskViewerMapScreen map(nullptr, &host);
    map.resizeEvent(1024, 768);
    map.timeout_active_ = true;
    map.timeout_ = 30.0;
    map.keyPressEvent(0, 0, ' ');
    EXPECT_DOUBLE_EQ(map.timeout_, 0.0);
    // Any other key is the map's own: m leaves it.
    map.keyPressEvent(0, 0, 'm');
    EXPECT_EQ(host.leaves_, 1);
}
