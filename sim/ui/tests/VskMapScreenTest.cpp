// The moving map's projection, navigation, pointer readout and keys.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "MapFixtures.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "label/VskAircraftLabel.h"
#include "VskPlaybackAircraft.h"
#include "VskScriptAircraft.h"
#include "task/VskTask.h"
#include "widgets/VskToolTip.h"

namespace {

using F = VskKeyboard::Function;
using maptest::FakeMapHost;

// A 1000 x 500 map over 1 degree by 0.5 degree about 47N 8E, following.
class MapScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.view_ = &view_;
        view_.addAircraft(&glider_);
        glider_.lat_ = 47.0;
        glider_.lon_ = 8.0;
        // The values are width, height, centre latitude, centre longitude, latitude span,
        // longitude span and follow. Both axes come out at 1000 px per degree (1000 / 1.0 and 500
        // / 0.5), so one pixel is 0.001 degree; the pixel figures in the tests below rest on that.
        map_.setView({1000, 500, 47.0, 8.0, 0.5, 1.0, true});
    }
    // Window coordinates (y down) of a geographic point.
    void windowOf(double lat, double lon, int& x, int& y) const {
        double px, py;
        map_.latLonToPixel(lat, lon, px, py);
        // latLonToPixel counts y up from the lower edge while the mouse events count it down from
        // the top, hence the flip. For 47.1N 8.0E the map pixel is (500, 350) and the window point
        // (500, 150).
        x = int(std::lround(px));
        y = map_.height_ - int(std::lround(py));
    }
    VskMapDisplay::View view() const { return map_.view(); }

    // Declaration order matters: map_ is built with the address of host_, and host_ gets a pointer
    // to view_, so each is declared before its user and destroyed after it.
    maptest::AutopilotFlightView view_;
    VskAircraft glider_;
    FakeMapHost host_;
    VskMapScreen map_{nullptr, &host_};
};

// Spans and centres are compared to within a few units in the last place, so a call that should
// leave the view alone may not drift. The checks are EXPECTs, so one run reports each field that
// differs, but a failure names a line in here, not the calling test.
void expectSameView(VskMapDisplay::View const& a, VskMapDisplay::View const& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_DOUBLE_EQ(a.center_lat, b.center_lat);
    EXPECT_DOUBLE_EQ(a.center_lon, b.center_lon);
    EXPECT_DOUBLE_EQ(a.lat_span, b.lat_span);
    EXPECT_DOUBLE_EQ(a.lon_span, b.lon_span);
    EXPECT_EQ(a.follow, b.follow);
}

TEST_F(MapScreenTest, ProjectionMapsTheSpansLinearlyFromTheLowerLeftCorner) {
    struct Case {
        double lat, lon, x, y;
    } const cases[] = {
        {47.0, 8.0, 500, 250},     // centre
        {46.75, 7.5, 0, 0},        // south-west corner
        {47.25, 8.5, 1000, 500},   // north-east corner
        {46.875, 7.75, 250, 125},  // a quarter in
    };
    // Each point goes both ways, to pixels and back. For the last row, (7.75 - 7.5) * 1000 = 250
    // and (46.875 - 46.75) * 1000 = 125. pixelToLatLon takes whole pixels, so the rows are chosen
    // to land on them.
    for (Case const& c : cases) {
        double x, y;
        map_.latLonToPixel(c.lat, c.lon, x, y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.lat << " " << c.lon;
        EXPECT_NEAR(y, c.y, 1e-9) << c.lat << " " << c.lon;
        double lat, lon;
        map_.pixelToLatLon(int(c.x), int(c.y), lat, lon);
        EXPECT_NEAR(lat, c.lat, 1e-12);
        EXPECT_NEAR(lon, c.lon, 1e-12);
    }
}

TEST_F(MapScreenTest, ZoomingInAndOutRestoresTheSpans) {
    auto const before = view();
    // A zoom step halves or doubles both spans. That is exact in binary floating point, so the
    // round trip can be held to the strict comparison.
    map_.zoomIn();
    EXPECT_DOUBLE_EQ(map_.lat_span_, 0.25);
    EXPECT_DOUBLE_EQ(map_.lon_span_, 0.5);
    map_.zoomOut();
    expectSameView(view(), before);
    // The wheel: forward (and 0) zooms in by 1.2, backward out.
    map_.mouseWheelEvent(0, 10, 10, 0);
    EXPECT_DOUBLE_EQ(map_.lat_span_, 0.5 / 1.2);
    map_.mouseWheelEvent(-1, 10, 10, 0);
    // Dividing by 1.2 and multiplying again may round, so this round trip gets a small tolerance
    // where the halving above needs none.
    EXPECT_NEAR(map_.lat_span_, 0.5, 1e-15);
}

TEST_F(MapScreenTest, ResizeAndResetKeepGridCellsSquare) {
    KbxRef<TzxTerrainGroup> group = new TzxTerrainGroup(nullptr);
    group->lat_min_ = 46.0;
    group->lat_max_ = 47.0;
    group->lon_min_ = 7.0;
    group->lon_max_ = 9.0;
    KbxRef<TzxTerrain> terrain = new TzxTerrain;
    terrain->lat_min_ = 46.0;
    terrain->lat_max_ = 47.0;
    terrain->lon_min_ = 7.0;
    terrain->lon_max_ = 9.0;
    // The cell is 1.5 times as wide in degrees as it is high (0.0015 / 0.001). This ratio has to
    // go into the longitude span for cells to look square on screen.
    terrain->dlat_ = 0.001;
    terrain->dlon_ = 0.0015;
    group->terrains_.push_back(terrain);
    VskMapScreen map(nullptr, &host_);
    // The size is set before initialize, which needs the width to height ratio to work out the
    // longitude span.
    map.resizeEvent(800, 400);
    ASSERT_TRUE(map.initialize(group.get()));
    // The view starts on the middle of the group's bounds, with the group's full height of 47 - 46
    // = 1 degree as its latitude span.
    EXPECT_DOUBLE_EQ(map.center_lat_, 46.5);
    EXPECT_DOUBLE_EQ(map.center_lon_, 8.0);
    EXPECT_DOUBLE_EQ(map.lat_span_, 1.0);
    // Width over height (800 / 400 = 2) times the latitude span (1.0) times the cell ratio (1.5)
    // gives 3.0.
    EXPECT_DOUBLE_EQ(map.lon_span_, 2.0 * 1.0 * 1.5);
    // Centre outside every terrain: ratio 1.
    map.setCenter(10.0, 10.0);
    map.resizeEvent(500, 500);
    // 500 / 500 * 1.0 * 1 = 1.0. The resize recomputes the longitude span from the terrain under
    // the current centre, so the centre has to be set before it.
    EXPECT_DOUBLE_EQ(map.lon_span_, 1.0);
    map.setCenter(46.5, 8.0);
    map.resizeEvent(500, 250);
    // Back inside the terrain the ratio of 1.5 applies again: 500 / 250 * 1.0 * 1.5 = 3.0.
    EXPECT_DOUBLE_EQ(map.lon_span_, 3.0);
    // Locals are destroyed in reverse order, so terrain goes before group; emptying the list first
    // leaves the group no entry for it by then.
    group->terrains_.clear();
}

TEST_F(MapScreenTest, FollowingRecentresOnlyNearAnEdge) {
    struct Case {
        char const* what;
        double x, y;  // aircraft pixel
        bool recentres;
    } const cases[] = {
        {"150 px from every edge", 150, 150, false},
        {"150 px from top right", 850, 350, false},
        {"99 px from the left", 99, 250, true},
        {"99 px from the right", 901, 250, true},
        {"99 px from the bottom", 500, 99, true},
        {"99 px from the top", 500, 401, true},
    };
    for (Case const& c : cases) {
        // An earlier row may have moved the centre, and the next line turns pixels into degrees
        // through the current view, so each row starts from the same one.
        map_.setView({1000, 500, 47.0, 8.0, 0.5, 1.0, true});
        // Puts the glider under the wanted pixel by writing its position directly. Pixel (99, 250)
        // becomes 47.0N, 7.5 + 0.099 = 7.599E.
        map_.pixelToLatLon(int(c.x), int(c.y), glider_.lat_, glider_.lon_);
        int const idles = host_.idle_steps_;
        map_.idleEvent();
        EXPECT_EQ(host_.idle_steps_, idles + 1) << "the flight goes on under the map";
        if (c.recentres) {
            EXPECT_DOUBLE_EQ(map_.center_lat_, glider_.lat_) << c.what;
            EXPECT_DOUBLE_EQ(map_.center_lon_, glider_.lon_) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(map_.center_lat_, 47.0) << c.what;
            EXPECT_DOUBLE_EQ(map_.center_lon_, 8.0) << c.what;
        }
    }
    // Not following: the aircraft may leave the screen.
    map_.setView({1000, 500, 47.0, 8.0, 0.5, 1.0, false});
    map_.idleEvent();
    EXPECT_DOUBLE_EQ(map_.center_lon_, 8.0);
    // Without a viewed aircraft nothing moves.
    view_.viewed_ = nullptr;
    // With following on and no viewed aircraft, both idleEvent and show have to cope with the null
    // pointer.
    map_.follow_aircraft_ = true;
    map_.idleEvent();
    map_.show();
    EXPECT_DOUBLE_EQ(map_.center_lon_, 8.0);
}

TEST_F(MapScreenTest, LeftDragPansTheGrabbedPointAlongAndStopsFollowing) {
    // Button 1 starts a pan. The two drags below add up to 100 px to the right; at 0.001 degree
    // per pixel the centre goes 0.1 degree west, to 7.9, so the ground stays under the pointer.
    map_.mouseClickEvent(300, 200, 1);
    map_.mouseDragEvent(350, 200);
    map_.mouseDragEvent(400, 200);
    EXPECT_DOUBLE_EQ(map_.center_lon_, 8.0 - 100 * 1.0 / 1000);
    EXPECT_DOUBLE_EQ(map_.center_lat_, 47.0);
    EXPECT_FALSE(map_.follow_aircraft_);
    // Down 50 px on the window is south on the map: the centre goes north.
    map_.mouseDragEvent(400, 250);
    // 50 px * 0.5 / 500 = 0.05 degree, so the centre ends at 47.05.
    EXPECT_NEAR(map_.center_lat_, 47.0 + 50 * 0.5 / 500, 1e-12);
    map_.mouseReleaseEvent(400, 250, 1);
    EXPECT_FALSE(map_.panning_);
    double const lon = map_.center_lon_;
    map_.mouseDragEvent(500, 250);
    EXPECT_DOUBLE_EQ(map_.center_lon_, lon) << "released: no more panning";
}

TEST_F(MapScreenTest, RightDragMeasuresFromThePressPoint) {
    // Button 4 measures instead of panning. The end points are kept in map pixels with y up:
    // window y 400 becomes 500 - 400 = 100, and 350 becomes 150.
    map_.mouseClickEvent(100, 400, 4);
    map_.mouseDragEvent(300, 350);
    EXPECT_TRUE(map_.measuring_);
    EXPECT_EQ(map_.measure_x0_, 100);
    EXPECT_EQ(map_.measure_y0_, 100);
    EXPECT_EQ(map_.measure_x1_, 300);
    EXPECT_EQ(map_.measure_y1_, 150);
    EXPECT_TRUE(map_.follow_aircraft_) << "measuring does not pan";
    map_.mouseReleaseEvent(300, 350, 4);
    EXPECT_FALSE(map_.measuring_);
}

TEST_F(MapScreenTest, ReadoutShowsTruncatedDegreesMinutesSeconds) {
    // Each part is cut off, not rounded: 33.999 gives 33 degrees, 59.94 minutes gives 59, and 56.4
    // seconds gives 56. Exactly zero reads as S or W, since only values above zero count as N or
    // E.
    struct Case {
        double lat, lon;
        char const* text;
    } const cases[] = {
        {47.5, -8.25, "47:30:00N 008:15:00W"},
        {0.0, 10.5, "00:00:00S 010:30:00E"},
        {-33.999, 151.25, "33:59:56S 151:15:00E"},
        {12.0, 0.0, "12:00:00N 000:00:00W"},
    };
    for (Case const& c : cases) EXPECT_EQ(VskMapScreen::formatLatLon(c.lat, c.lon), c.text);

    // Through the pointer: the centre of a map about 47.5N 8.25W.
    map_.setView({1000, 500, 47.5, -8.25, 0.5, 1.0, true});
    // Old text is planted here to show that a pointer move clears it when nothing lies under the
    // pointer.
    map_.extra_text_ = "old";
    map_.mouseMoveEvent(500, 250);
    EXPECT_EQ(map_.coord_text_, "47:30:00N 008:15:00W");
    EXPECT_TRUE(map_.extra_text_.empty());
    EXPECT_TRUE(map_.hover_text_.empty());
}

TEST_F(MapScreenTest, PointerOverWaypointsGivesBearingAndOneTooltip) {
    VskWayPoint a, b;
    a.name = "Alpha";
    a.latitude = 47.1;
    a.longitude = 8.0;
    a.elevation = 512.0;
    b = a;
    b.name = "Bravo";
    b.latitude = 47.1 + 0.002;  // 2 px north of Alpha
    host_.waypoints_.wps_ = {a, b};
    int x, y;
    windowOf(47.1, 8.0, x, y);
    // The pointer is 3 px from Alpha and about 3.6 px from Bravo, so both count as hit in the same
    // move.
    map_.mouseMoveEvent(x + 3, y);
    // The last one's readout stays: due north of the glider.
    double dist, bearing;
    // The expected text is built from the waypoint's own distance and bearing, so the test pins
    // the wording, the rounding and which waypoint wins, not the geodesy.
    b.calcDistBearing(glider_.lat_, glider_.lon_, dist, bearing);
    char expect[128];
    std::snprintf(expect, sizeof expect, "hdg: %03d dist: %.02f km elev: 512.00m", int(bearing), dist / 1000.0);
    EXPECT_EQ(map_.hover_text_, expect);
    EXPECT_EQ(int(bearing), 0);
    // Only the first gets the tooltip, anchored on it.
    ASSERT_TRUE(map_.tool_tip_.valid());
    double ax, ay;
    map_.latLonToPixel(a.latitude, a.longitude, ax, ay);
    // The hotspot is in map pixels with y up, here about (500, 350), and is stored as float, hence
    // the casts.
    EXPECT_FLOAT_EQ(map_.tool_tip_->hotspot_x_, float(ax));
    EXPECT_FLOAT_EQ(map_.tool_tip_->hotspot_y_, float(ay));

    // 11 px away: nothing under the pointer.
    map_.mouseMoveEvent(x + 11, y);
    // Bravo is about 11.2 px away, so neither waypoint is hit, and the readout from the move
    // before must be cleared.
    EXPECT_TRUE(map_.hover_text_.empty());
}

TEST_F(MapScreenTest, PointerInAirspaceNamesItsLimits) {
    // mkstemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/vskmapXXXXXX";
    int const fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner block closes the stream, which flushes the text to disk before loadOpenAir
        // reads the file.
        std::ofstream out(path);
        // The zone is a square reaching 10 minutes, about 0.167 degree, each way from 47N 8E, so
        // the map's centre lies inside it.
        out << "AC D\nAN Test Zone\nAL 1000ft\nAH FL95\nDP 47:10:00 N 007:50:00 E\n"
               "DP 47:10:00 N 008:10:00 E\nDP 46:50:00 N 008:10:00 E\nDP 46:50:00 N 007:50:00 E\n";
    }
    host_.airspace_ = new VskAirspace;
    ASSERT_TRUE(host_.airspace_->loadOpenAir(path));
    std::remove(path);
    map_.mouseMoveEvent(500, 250);
    EXPECT_EQ(map_.hover_text_, "Test Zone: 1000ft -> FL95");
    // Window (10, 10) is map pixel (10, 490), or 47.24N 7.51E, north and west of the square.
    map_.mouseMoveEvent(10, 10);
    EXPECT_TRUE(map_.hover_text_.empty());
}

TEST_F(MapScreenTest, PauseHoldsAndResumesASinglePlayerFlightQuietly) {
    // A bound key writes nothing to stderr, unlike the unknown key tested further down, so the
    // capture covers all three presses.
    testing::internal::CaptureStderr();
    map_.keyPressEvent(0, 0, 'p');
    EXPECT_TRUE(view_.paused_);
    map_.keyPressEvent(0, 0, 'p');
    EXPECT_FALSE(view_.paused_);
    // The quit question counts as held: pause resumes.
    view_.quit_pending_ = true;
    map_.keyPressEvent(0, 0, 'p');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The third entry is false although paused_ was already false: the pending quit question makes
    // the flight count as held, so the key asks to resume.
    EXPECT_EQ(host_.pauses_, (std::vector<bool>{true, false, false}));
}

TEST_F(MapScreenTest, PauseInMultiplayerSwitchesTheAutopilotHolds) {
    // In multiplayer the host gets no pause request; the key switches the speed and bank holds
    // together and announces it instead.
    host_.multiplayer_ = true;
    map_.keyPressEvent(0, 0, 'p');
    EXPECT_TRUE(view_.auto_speed_);
    EXPECT_TRUE(view_.auto_bank_);
    map_.keyPressEvent(0, 0, 'p');
    EXPECT_FALSE(view_.auto_speed_);
    EXPECT_FALSE(view_.auto_bank_);
    EXPECT_TRUE(host_.pauses_.empty());
    EXPECT_EQ(host_.messages_, (std::vector<std::string>{"Auto Pilot ON", "Auto Pilot OFF"}));
}

TEST_F(MapScreenTest, ToggleLabelsThreeTimesReturnsToTheStart) {
    // The mode cycles through 0, 1 and 2. Starting from 2, the three presses give 0, 1 and 2.
    for (int start : {0, 1, 2}) {
        VskAircraftLabel::labelMode = start;
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i) {
            map_.keyPressEvent(0, 0, 'l');
            seen.push_back(VskAircraftLabel::labelMode);
        }
        EXPECT_EQ(seen, (std::vector<int>{(start + 1) % 3, (start + 2) % 3, start}));
    }
    // labelMode is static and outlives the fixture, so it is set back for the tests that run after
    // this one.
    VskAircraftLabel::labelMode = 0;
}

TEST_F(MapScreenTest, UnknownKeyWritesOneLineAndChangesNothing) {
    auto const before = view();
    testing::internal::CaptureStderr();
    map_.keyPressEvent(5, 5, 999);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pressed key: 999\n");
    expectSameView(view(), before);
    EXPECT_EQ(host_.leaves_, 0);
    EXPECT_TRUE(host_.messages_.empty());
    EXPECT_TRUE(host_.pauses_.empty());
}

TEST_F(MapScreenTest, PanAndZoomKeysMoveByATenthAndStopFollowing) {
    // dlat and dlon are the expected shifts of the centre: a tenth of the span, so 0.1 degree of
    // longitude (span 1.0) but 0.05 of latitude (span 0.5). The zoom keys halve or double the span
    // and leave the centre.
    struct Case {
        int key;
        double dlat, dlon, lat_span;
    } const cases[] = {
        {1100, 0, -0.1, 0.5}, {'j', 0, -0.1, 0.5}, {1102, 0, 0.1, 0.5}, {1101, 0.05, 0, 0.5},
        {1103, -0.05, 0, 0.5}, {'+', 0, 0, 0.25}, {'i', 0, 0, 0.25},   {'-', 0, 0, 1.0},
    };
    for (Case const& c : cases) {
        map_.setView({1000, 500, 47.0, 8.0, 0.5, 1.0, true});
        map_.keyPressEvent(0, 0, c.key);
        EXPECT_NEAR(map_.center_lat_, 47.0 + c.dlat, 1e-12) << c.key;
        EXPECT_NEAR(map_.center_lon_, 8.0 + c.dlon, 1e-12) << c.key;
        EXPECT_DOUBLE_EQ(map_.lat_span_, c.lat_span) << c.key;
        // Only a key that moves the centre ends following; zooming keeps it.
        bool const moved = c.dlat != 0 || c.dlon != 0;
        EXPECT_EQ(map_.follow_aircraft_, !moved) << c.key;
    }
}

TEST_F(MapScreenTest, FlightKeysActOnTheFlight) {
    // Views: chosen, then back to the flight.
    map_.keyPressEvent(0, 0, 1205);
    map_.keyPressEvent(0, 0, 1207);
    EXPECT_EQ(host_.views_, (std::vector<F>{F::chase_view, F::overview}));
    // Choosing a view does two things: it passes the function to the host and leaves the map, so
    // two keys give two leaves.
    EXPECT_EQ(host_.leaves_, 2);
    map_.keyPressEvent(0, 0, 'm');
    map_.keyPressEvent(0, 0, 27);
    EXPECT_EQ(host_.leaves_, 4);

    map_.keyPressEvent(0, 0, 'x');
    EXPECT_DOUBLE_EQ(host_.time_scale_, 2.0);
    map_.keyPressEvent(0, 0, 'z');
    map_.keyPressEvent(0, 0, 'z');
    // x doubles the time scale and z halves it: 2.0, then 1.0, then 0.5.
    EXPECT_DOUBLE_EQ(host_.time_scale_, 0.5);

    map_.keyPressEvent(0, 0, 't');
    EXPECT_FALSE(map_.show_task_);
    map_.keyPressEvent(0, 0, 1212);
    // The key only marks the screenshot as pending.
    EXPECT_TRUE(map_.screenshot_pending_);

    map_.keyPressEvent(0, 0, 's');
    map_.keyPressEvent(0, 0, 's');
    EXPECT_FALSE(map_.shadow_by_height_);
    EXPECT_EQ(host_.messages_, (std::vector<std::string>{"Aircraft shadows altitude dependant",
                                                         "Aircraft shadows fixed"}));

    // space: back on the aircraft, following; the return timer is spent.
    map_.moveLeft();
    // The map has been moved off the aircraft and 12 seconds are left on the timer, so the space
    // key has both a centre and a timer to reset.
    map_.timeout_active_ = true;
    map_.timeout_ = 12.0;
    map_.keyPressEvent(0, 0, ' ');
    EXPECT_TRUE(map_.follow_aircraft_);
    EXPECT_DOUBLE_EQ(map_.center_lon_, 8.0);
    EXPECT_DOUBLE_EQ(map_.timeout_, 0.0);

    // Cycling the viewed aircraft centres on the new one.
    VskAircraft other;
    other.lat_ = 46.9;
    other.lon_ = 7.7;
    view_.addAircraft(&other);
    map_.keyPressEvent(0, 0, 'c');
    EXPECT_DOUBLE_EQ(map_.center_lon_, 7.7);
    // other is a local while view_ belongs to the fixture, so both pointers to it are dropped
    // before it goes out of scope.
    view_.aircraft_.pop_back();
    view_.viewed_ = &glider_;
}

TEST_F(MapScreenTest, WindowsOpenByKeyAndTakeKeysFirst) {
    // No task: the standings plot stays shut.
    map_.keyPressEvent(0, 0, 'o');
    EXPECT_TRUE(host_.opened_.empty());
    EXPECT_FALSE(map_.window_.valid());

    map_.keyPressEvent(0, 0, 'r');
    ASSERT_TRUE(map_.window_.valid());
    EXPECT_EQ(map_.window_->close_key_, 'r');
    EXPECT_TRUE(map_.window_->isVisible());
    // Its close key goes to the window, not to the map's results binding.
    map_.keyPressEvent(0, 0, 'r');
    // Still one entry: had the map handled the second r, the host would have recorded another
    // opening.
    EXPECT_EQ(host_.opened_.size(), 1u);

    VskTask task;
    // The plot depends on the viewed aircraft having a task, which the glider now has. The pointer
    // is cleared again below because task is a local and glider_ outlives it.
    glider_.task_ = &task;
    map_.keyPressEvent(0, 0, 'o');
    glider_.task_ = nullptr;
    EXPECT_EQ(host_.opened_, (std::vector<F>{F::results_menu, F::standings_plot}));
}

TEST_F(MapScreenTest, ReplayKeysShiftReplayTimes) {
    VskPlaybackAircraft early, late;
    early.curr_time_ = 30.0;
    late.curr_time_ = 1000.0;
    view_.addAircraft(&early);
    view_.addAircraft(&late);
    struct Step {
        int key;
        double early, late;
    } const steps[] = {
        {'f', 90, 1060},   // all forward 60 s
        {'g', 690, 1660},  // all forward 600 s
        {'b', 630, 1600},  // all back 60 s
    };
    // The rows build on each other and must run in this order: early goes 30 + 60 = 90, + 600 =
    // 690, - 60 = 630.
    for (Step const& s : steps) {
        map_.keyPressEvent(0, 0, s.key);
        EXPECT_DOUBLE_EQ(early.curr_time_, s.early) << char(s.key);
        EXPECT_DOUBLE_EQ(late.curr_time_, s.late) << char(s.key);
    }
    // Back only past the shift.
    early.curr_time_ = 50.0;
    map_.keyPressEvent(0, 0, 'b');
    // At 50 s a step back of 60 s is skipped altogether, not cut short at zero, while late still
    // goes from 1600 to 1540.
    EXPECT_DOUBLE_EQ(early.curr_time_, 50.0);
    EXPECT_DOUBLE_EQ(late.curr_time_, 1540.0);
    // The single-aircraft key moves the viewed one only.
    view_.viewed_ = &late;
    map_.keyPressEvent(0, 0, 'F');
    EXPECT_DOUBLE_EQ(early.curr_time_, 50.0);
    EXPECT_DOUBLE_EQ(late.curr_time_, 1600.0);
    // Keeps only the glider that SetUp added first, so no pointer to the two local aircraft stays
    // in the view.
    view_.aircraft_.resize(1);
    view_.viewed_ = &glider_;
}

TEST_F(MapScreenTest, ForceTurnpointNeedsAScriptAircraftWithATask) {
    // Binds the function to a key for this test, so the press is looked up as a known key and must
    // not print the unknown key line.
    host_.keys_.setBinding(F::force_tp, 'q');
    // Not a script aircraft: nothing, no error line.
    testing::internal::CaptureStderr();
    map_.keyPressEvent(0, 0, 'q');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    VskScriptAircraft script;
    view_.viewed_ = &script;
    map_.keyPressEvent(0, 0, 'q');  // no task: nothing
    // script is a local, so the view must stop pointing at it before the test returns.
    view_.viewed_ = &glider_;
}

}  // namespace
