// The waypoint menu: arrival altitudes, the rows' texts with "n/a" where a
// figure is not known, ten rows a page, choosing a row, and the reachable
// rows drawn green on llvmpipe.

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "VskAircraft.h"
#include "menus/VskWaypointMenu.h"
#include "WidgetGLFixture.h"

namespace {

TEST(VskGlideTest, ArrivalAltitude) {
    struct Case {
        double alt, elev, dist, v_kmh, sink, arrival;
    };
    // 20 km at 100 km/h take 720 s, at -1 m/s 720 m lost.
    Case const cases[] = {{1200, 300, 20000, 100, -1, 180},
                          {1200, 300, 0, 100, -1, 900},
                          {500, 300, 20000, 100, -1, -520},
                          {1200, 300, 36000, 180, -1, 180}};
    for (Case const& c : cases)
        EXPECT_NEAR(VskGlide::arrivalAltitude(c.alt, c.elev, c.dist, c.v_kmh, c.sink), c.arrival, 1e-9) << c.dist;
    // No average speed (a MacCready setting beyond the polar): no arrival.
    EXPECT_TRUE(std::isnan(VskGlide::arrivalAltitude(1200, 300, 20000, 0, -1)));
    EXPECT_TRUE(std::isnan(VskGlide::arrivalAltitude(1200, 300, 20000, 0, 0)));
    EXPECT_TRUE(std::isnan(VskGlide::arrivalAltitude(1200, 300, 20000, -5, -1)));
    EXPECT_TRUE(std::isnan(VskGlide::arrivalAltitude(1200, 300, 20000, HUGE_VAL, -1)));
}

VskWayPoint waypoint(char const* name, double lat, double lon, double elev) {
    VskWayPoint wp;
    wp.name = name;
    wp.latitude = lat;
    wp.longitude = lon;
    wp.elevation = elev;
    return wp;
}

class VskWaypointMenuGLTest : public uitest::WidgetGLFixture {
protected:
    VskWaypointMenuGLTest() : WidgetGLFixture(30.0) {}
    void SetUp() override {
        WidgetGLFixture::SetUp();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        flight_.addAircraft(&aircraft_);
    }
    void TearDown() override {
        flight_.aircraft_.clear();
        WidgetGLFixture::TearDown();
    }
    // The item as the flight fills it: from 44.2 N 5.9 E at 1200 m, 100
    // km/h and -1 m/s.
    VskWaypointMenuItem* item(VskWayPoint const& wp) {
        return new VskWaypointMenuItem(&flight_, wp, 44.2, 5.9, 1200, 100, -1);
    }
    NyxContext context_;
    VskAircraft aircraft_;
    vttest::FakeFlightView flight_;
};

TEST_F(VskWaypointMenuGLTest, RowsCarryDistanceBearingAndArrival) {
    // 20 km due north: a minute of arc is 1852 m.
    double const north = 20000.0 / 1852.0 / 60.0;
    KbxRef<VskWaypointMenu> m = new VskWaypointMenu(512, 384, "Navigate To: (sorted by distance)");
    auto* ridge = item(waypoint("Ridge", 44.2 + north, 5.9, 300));
    auto* field = item(waypoint("Field", 44.2, 5.9, 0));
    m->addItem(ridge);
    m->addItem(field);
    EXPECT_EQ(ridge->text_, "Ridge");
    EXPECT_NEAR(ridge->distance_, 20000, 30);
    EXPECT_NEAR(std::fmod(ridge->bearing_, 360.0), 0, 0.01);
    EXPECT_NEAR(ridge->arrival_, 180, 2);
    EXPECT_TRUE(ridge->reachable());
    EXPECT_FALSE(field->reachable());  // elevation 0: unknown, never green

    // Choosing a row makes it the player's waypoint.
    m->show();
    m->current_ = 0;
    EXPECT_TRUE(m->keyPressEvent(0, 0, 13));
    ASSERT_NE(aircraft_.waypoint_, nullptr);
    EXPECT_EQ(aircraft_.waypoint_->name, "Ridge");
}

TEST_F(VskWaypointMenuGLTest, RowTextsSayNaWhereAFigureIsNotKnown) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        double distance, bearing, elevation, arrival;
        std::array<std::string, 5> cells;
    } const cases[] = {
        {"Ridge", 20000, 0, 300, 180, {"Ridge", "20.0", "0", "300", "180"}},
        {"Far", 123456, 271.6, 1250, -520, {"Far", "123.5", "272", "1250", "-520"}},
        // No average speed: the arrival has no value.
        {"Slow", 20000, 90, 300, nan, {"Slow", "20.0", "90", "300", "n/a"}},
        // Elevation 0 is unknown: neither it nor an arrival over it.
        {"Field", 1500, 180, 0, 900, {"Field", "1.5", "180", "n/a", "n/a"}},
        {"Strip", 1500, 180, 0, nan, {"Strip", "1.5", "180", "n/a", "n/a"}},
    };
    for (Case const& c : cases) {
        std::unique_ptr<VskWaypointMenuItem> row(item(waypoint(c.name, 44.3, 5.9, c.elevation)));
        row->distance_ = c.distance;
        row->bearing_ = c.bearing;
        row->arrival_ = c.arrival;
        EXPECT_EQ(VskWaypointMenu::cells(*row), c.cells) << c.name;
    }
    // As the flight fills them: a point without elevation, and one the
    // glide figures cannot reach.
    std::unique_ptr<VskWaypointMenuItem> field(item(waypoint("Field", 44.2, 5.9, 0)));
    EXPECT_EQ(VskWaypointMenu::cells(*field)[3], "n/a");
    EXPECT_EQ(VskWaypointMenu::cells(*field)[4], "n/a");
    auto slow =
        std::make_unique<VskWaypointMenuItem>(&flight_, waypoint("Slow", 44.25, 5.9, 400), 44.2, 5.9, 1200, 0, -1);
    EXPECT_EQ(VskWaypointMenu::cells(*slow)[3], "400");
    EXPECT_EQ(VskWaypointMenu::cells(*slow)[4], "n/a");
}

TEST_F(VskWaypointMenuGLTest, TenWaypointsFitOnePage) {
    KbxRef<VskWaypointMenu> m = new VskWaypointMenu(512, 384, "Navigate To: (sorted alphabetically)");
    EXPECT_FLOAT_EQ(m->width_, 450);
    for (int i = 0; i < 10; ++i) m->addItem(item(waypoint(("WP" + std::to_string(i)).c_str(), 44.3, 5.9, 400)));
    EXPECT_EQ(m->pageCount(), 1);
    m->show();
    now_ += 1;
    m->redrawEvent();
    EXPECT_FLOAT_EQ(m->height_, (5 + 15) * 10 + m->title_height_ + 25 + 50);
    // Row k's cell: its bottom (r + s) below the one before, from 52 below
    // the top edge.
    float const top = m->getGlobalY() + 0.5f * m->height_ - 52;
    EXPECT_EQ(m->findCurrentItem(m->getGlobalX(), top - 10), 0);
    EXPECT_EQ(m->findCurrentItem(m->getGlobalX(), top - 9 * 20 - 10), 9);
    EXPECT_EQ(m->findCurrentItem(m->getGlobalX(), top + 2), -1);  // the headings
    m->addItem(item(waypoint("WP10", 44.3, 5.9, 400)));
    EXPECT_EQ(m->pageCount(), 2);
}

TEST_F(VskWaypointMenuGLTest, ReachableRowsAreGreenUnknownOnesNever) {
    // The menu's left part on the test window: its left edge at x = 10.
    KbxRef<VskWaypointMenu> m = new VskWaypointMenu(235, 120, "Navigate To: (sorted by distance)");
    auto* unknown = item(waypoint("NOELEV", 44.25, 5.9, 0));
    auto* reachable = item(waypoint("HIGH", 44.25, 5.9, 400));
    auto* below = item(waypoint("LOW", 44.5, 5.9, 1100));  // 33 km off: arrives below the ground
    auto* unreachable = new VskWaypointMenuItem(&flight_, waypoint("SLOW", 44.25, 5.9, 400), 44.2, 5.9, 1200, 0, -1);
    for (VskMenuItem* it : {static_cast<VskMenuItem*>(unknown), static_cast<VskMenuItem*>(reachable),
                            static_cast<VskMenuItem*>(below), static_cast<VskMenuItem*>(unreachable)})
        m->addItem(it);
    EXPECT_LT(below->arrival_, 0);
    EXPECT_TRUE(std::isnan(unreachable->arrival_));
    EXPECT_FALSE(unreachable->reachable());
    m->show();
    now_ += 1;
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(m->redrawEvent());
    // Green ink (g well above r) along each row's name and distance.
    auto greenInk = [&](int row) {
        float const y = m->gridTop() - row * 20.0f - 20.0f;
        int n = 0;
        for (int x = 12; x < 200; ++x)
            for (int dy = 3; dy < 17; ++dy) {
                auto const p = readPixel(x, static_cast<int>(y) + dy);
                if (p[1] > 150 && p[0] < p[1] - 80) ++n;
            }
        return n;
    };
    EXPECT_EQ(greenInk(0), 0);
    EXPECT_GT(greenInk(1), 20);
    EXPECT_EQ(greenInk(2), 0);
    EXPECT_EQ(greenInk(3), 0);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
