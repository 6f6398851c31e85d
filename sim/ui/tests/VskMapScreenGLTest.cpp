// The moving map's frame read back on the software renderer: what a frame
// draws before the scenery is bound, task zones and labels, tracks and
// their windows, shadows and stale peers, and the terrain lock.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>

#include "GLTestSupport.h"
#include "MapFixtures.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "TzxGeo.h"
#include "label/VskAircraftLabel.h"
#include "VskDataDir.h"
#include "hud/VskShapes.h"
#include "task/VskTask.h"
#include "widgets/VskStyle.h"

namespace {

using maptest::FakeMapHost;
using Pixel = std::array<uint8_t, 4>;

class MapScreenGLTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        host_.view_ = &view_;
        view_.addAircraft(&glider_);
        map_.initialize(nullptr);
        // A scenery about the glider, and no readout texts without fonts.
        map_.min_lat_ = 59.0;
        map_.max_lat_ = 61.0;
        map_.min_lon_ = 9.0;
        map_.max_lon_ = 11.0;
        map_.coord_text_.clear();
        // The glider far off the map unless a test moves it.
        glider_.lat_ = 0.0;
        glider_.lon_ = 0.0;
        VskAircraftLabel::labelMode = 0;
    }
    void TearDown() override {
        for (auto* a : view_.aircraft_) a->task_ = nullptr;
        vttest::GLContextTest::TearDown();
    }
    // A square map: lat_span degrees on both axes about (lat, lon).
    void look(double lat, double lon, double lat_span, double lon_span) {
        map_.setView({width, height, lat, lon, lat_span, lon_span, false});
    }
    void frame() {
        map_.redrawEvent();
        glFinish();
    }
    // Pixels in a row (or column) from..to whose channel exceeds a limit.
    static int countRow(int y, int x0, int x1, int channel, int limit) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += readPixel(x, y)[channel] > limit;
        return n;
    }
    static int countColumn(int x, int y0, int y1, int channel, int limit) {
        int n = 0;
        for (int y = y0; y < y1; ++y) n += readPixel(x, y)[channel] > limit;
        return n;
    }

    NyxContext context_;
    maptest::AutopilotFlightView view_;
    VskAircraft glider_;
    FakeMapHost host_;
    VskMapScreen map_{nullptr, &host_};
};

TEST_F(MapScreenGLTest, BeforeTheSceneryIsBoundAFrameOnlyClears) {
    VskMapScreen fresh(nullptr, &host_);
    fresh.resizeEvent(width, height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fresh.redrawEvent();
    glFinish();
    for (int y : {0, 20, 128, 255})
        for (int x : {0, 128, 255}) EXPECT_EQ(readPixel(x, y), (Pixel{0, 0, 0, 255})) << x << "," << y;
    EXPECT_EQ(host_.lock_seen_, 0);
    EXPECT_EQ(host_.frames_, 0);
}

TEST_F(MapScreenGLTest, FrameDrawsTheMapUnderTheTerrainLockAndFinishes) {
    // An opaque background, so that the bar shows it as it is.
    VskStyle::bg_col_ = NyxColor4f(0.2f, 0.4f, 1.0f, 1.0f);
    look(60.0, 10.0, 1.0, 1.0);
    map_.screenshot_pending_ = true;
    frame();
    EXPECT_EQ(host_.lock_seen_, 1) << "waypoints and airspace read under the lock";
    EXPECT_EQ(host_.lock_depth_, 0);
    EXPECT_EQ(host_.frames_, 1);
    EXPECT_EQ(host_.screenshots_, 1);
    EXPECT_FALSE(map_.screenshot_pending_);
    // The readout bar across the bottom in the style's background colour.
    NyxColor4f const bg = VskStyle::getBGColor();
    Pixel const bar = readPixel(128, 20);
    EXPECT_NEAR(bar[0], bg.r * 255, 2);
    EXPECT_NEAR(bar[1], bg.g * 255, 2);
    EXPECT_NEAR(bar[2], bg.b * 255, 2);
    EXPECT_EQ(glErrors(), 0u);
    VskStyle::cleanup();
}

TEST_F(MapScreenGLTest, CylinderAtSixtyDegreesIsTwiceAsWideInLongitude) {
    VskTask task;
    VskTaskPoint tp;
    tp.latitude = 60.0;
    tp.longitude = 10.0;
    tp.radius = 500.0;
    tp.oz = VskTaskPoint::CYLINDER;
    task.tps_ = {tp};
    glider_.task_ = &task;
    // 0.02 degrees across the screen on both axes.
    look(60.0, 10.0, 0.02, 0.02);
    frame();
    int const across = countRow(128, 0, width, 0, 40);
    int const up = countColumn(128, 41, height, 0, 40);
    double const px_per_deg = width / 0.02;
    double const rlat = 500.0 * Tzx::meters_to_deg;
    EXPECT_NEAR(up, 2 * rlat * px_per_deg, 3);
    EXPECT_NEAR(across, 2 * 2 * rlat * px_per_deg, 3);
    // The zone's red at 0.4 over black.
    EXPECT_NEAR(readPixel(128, 128)[0], 0.8 * 0.4 * 255, 3);
}

TEST_F(MapScreenGLTest, LineZoneCrossesTheHeading) {
    VskTask task;
    VskTaskPoint tp;
    tp.latitude = 60.0;
    tp.longitude = 10.0;
    tp.radius = 500.0;
    tp.oz = VskTaskPoint::LINE;
    tp.angle1 = 0.0;  // heading north: the line runs east-west
    task.tps_ = {tp};
    glider_.task_ = &task;
    look(60.0, 10.0, 0.02, 0.02);
    frame();
    EXPECT_GT(countRow(128, 0, width, 0, 200), 200);
    EXPECT_LT(countColumn(100, 41, height, 0, 200), 4);
}

// The labels need the data tree's fonts.
class MapLabelGLTest : public MapScreenGLTest {
protected:
    void SetUp() override {
        MapScreenGLTest::SetUp();
        Vsk::data_dir = VT_TEST_DATA_DIR;
        ASSERT_TRUE(VskStyle::init(12));
    }
    void TearDown() override {
        VskStyle::cleanup();
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        MapScreenGLTest::TearDown();
    }
};

TEST_F(MapLabelGLTest, ThreePointTaskLabelsStartTurnpointAndFinish) {
    // Opaque green boxes, so that a box's extent can be read back.
    float const green[4] = {0, 1, 0, 1};
    std::copy(green, green + 4, view_.options_.label_bg_color);
    VskTask task;
    VskTaskPoint tp;
    tp.radius = 1.0;
    for (double lon : {9.955, 9.985, 10.015}) {
        tp.latitude = 59.97;
        tp.longitude = lon;
        task.tps_.push_back(tp);
    }
    glider_.task_ = &task;
    look(60.0, 10.0, 0.1, 0.1);
    frame();
    NyxFont* font = VskStyle::getDefaultFont();
    ASSERT_NE(font, nullptr);
    char const* names[] = {"Start", "TP 1", "Finish"};
    for (int i = 0; i < 3; ++i) {
        float box[6];
        font->getBBox(names[i], box);
        int const w = int(box[3] - box[0]), h = int(box[4] - box[1]);
        double x, y;
        map_.latLonToPixel(task.tps_[i].latitude, task.tps_[i].longitude, x, y);
        int const cx = int(x) + w + 5, cy = int(y) + h + 10;
        // The bottom border row: the whole box width is green, core plus
        // two 5-pixel borders.
        int const row = cy - (h + 5) / 2 - 2;
        int const left = cx - (w + 5) / 2 - 5;
        int n = 0;
        for (int px = left - 4; px < left + w + 5 + 10 + 4; ++px) {
            Pixel const p = readPixel(px, row);
            n += p[1] > 200 && p[0] < 60 && p[2] < 60;
        }
        EXPECT_NEAR(n, w + 5 + 10, 3) << names[i];
        // White text inside.
        EXPECT_GT(countRow(cy, cx - w / 2, cx + w / 2, 0, 200), 0) << names[i];
    }
    EXPECT_EQ(VskMapScreen::taskPointLabel(0, 1), "Start");
}

// Tracks along rows of the screen: the viewed glider's at row 160, a peer's
// at row 100, one fix a second flying east at one pixel per 20 s.
class MapTrackGLTest : public MapScreenGLTest {
protected:
    static constexpr double deg_per_px = 0.001;
    static constexpr double end_time = 5000.0;
    void fly(VskAircraft& a, int row, double end) {
        double const lat = 60.0 + (row + 0.5 - 128) * deg_per_px;
        for (double t = 0; t <= end; t += 1.0) {
            VskFix f;
            f.time = float(t);
            f.latitude = lat;
            f.longitude = lonAt(t);
            a.fixes_.push_back(f);
        }
        a.lat_ = lat;
        a.lon_ = lonAt(end);
    }
    // Pixel column 0 at t = 0 ... column 250 at t = 5000.
    static double lonAt(double t) { return 10.0 + (t / 20.0 + 0.5 - 128) * deg_per_px; }
    static int columnAt(double t) { return int(t / 20.0); }
    void SetUp() override {
        MapScreenGLTest::SetUp();
        look(60.0, 10.0, 256 * deg_per_px, 256 * deg_per_px);
        fly(glider_, 160, end_time);
        fly(peer_, 100, end_time);
        view_.addAircraft(&peer_);
    }
    // Green summed over the rows about a track's row.
    static int across(int x, int row) {
        int sum = 0;
        for (int y = row - 4; y <= row + 4; ++y) sum += readPixel(x, y)[1];
        return sum;
    }
    maptest::PeerAircraft peer_{1.0};
};

TEST_F(MapTrackGLTest, ViewedTrackCoversAnHourOthersAQuarterAtAlphaPointFour) {
    frame();
    struct Case {
        char const* what;
        int row;
        double age;  // seconds before the end
        bool drawn;
    } const cases[] = {
        {"viewed, 3500 s old", 160, 3500, true},  {"viewed, 3700 s old", 160, 3700, false},
        {"viewed, 100 s old", 160, 100, true},    {"peer, 800 s old", 100, 800, true},
        {"peer, 1000 s old", 100, 1000, false},   {"peer, 2000 s old", 100, 2000, false},
    };
    for (Case const& c : cases) EXPECT_EQ(across(columnAt(end_time - c.age), c.row) > 40, c.drawn) << c.what;
    // Both lines are smoothed alike: summed across each line, the peer's
    // green is 0.4 of the viewed glider's.
    int const x = columnAt(end_time - 500);
    ASSERT_GT(across(x, 160), 100);
    EXPECT_NEAR(double(across(x, 100)) / across(x, 160), 0.4, 0.05);
}

TEST_F(MapTrackGLTest, ServerWithoutTrackPermissionHidesTracks) {
    frame();
    EXPECT_GT(across(columnAt(end_time - 500), 160), 100);
    host_.tracks_allowed_ = false;
    frame();
    EXPECT_EQ(across(columnAt(end_time - 500), 160), 0);
}

TEST_F(MapTrackGLTest, StalePeerIsNotDrawnAtAll) {
    VskAircraftLabel::labelMode = 1;
    peer_.age_ = 21.0;
    frame();
    // Nothing at all on the peer's row and around its symbol.
    for (int x = 0; x < width; ++x) EXPECT_LT(readPixel(x, 100)[1], 10) << x;
    for (int y = 80; y < 130; ++y) EXPECT_LT(readPixel(columnAt(end_time), y)[0], 10) << y;
    peer_.age_ = 19.0;
    frame();
    EXPECT_GT(across(columnAt(end_time - 500), 100), 40);
}

// The symbol and its shadow alone: a map of 0.004 degrees, the aircraft at
// the centre, 1000 m above the ground when lifted.
class MapShadowGLTest : public MapScreenGLTest {
protected:
    // Centroid of the pixels that pass the test.
    template <class Test>
    static bool centroid(Test test, double& cx, double& cy) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 41; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (test(readPixel(x, y))) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        if (n == 0) return false;
        cx = sx / n;
        cy = sy / n;
        return true;
    }
    static bool white(Pixel p) { return p[0] > 240 && p[1] > 240; }
    static bool grey(Pixel p) { return p[0] > 20 && p[0] < 60 && p[0] == p[1]; }
};

TEST_F(MapShadowGLTest, HeightShiftsTheShadowEastAndSouth) {
    glider_.lat_ = 60.0;
    glider_.lon_ = 10.0;
    glider_.search_triangle_.height_ = 200.0;
    look(60.0, 10.0, 0.004, 0.004);
    double const px = width / 0.004;  // pixels per degree
    struct Case {
        bool by_height;
        double alt, shift;  // shift in pixels east and south
    } const cases[] = {
        {false, 1200.0, 2.0},
        {true, 200.0, 2.0},
        {true, 1200.0, 2.0 + 0.001 * px},
    };
    for (Case const& c : cases) {
        map_.shadow_by_height_ = c.by_height;
        glider_.alt_ = c.alt;
        frame();
        double sx, sy, gx, gy;
        ASSERT_TRUE(centroid(white, sx, sy));
        if (c.shift < 10) {
            // Mostly under the symbol: only its rim shows, offset the same way.
            ASSERT_TRUE(centroid(grey, gx, gy));
            EXPECT_GT(gx, sx);
            EXPECT_LT(gy, sy);
            continue;
        }
        ASSERT_TRUE(centroid(grey, gx, gy));
        EXPECT_NEAR(gx - sx, c.shift, 1.5);
        EXPECT_NEAR(sy - gy, c.shift, 1.5);
    }
}

// The symbol as loose triangles covers what the strips drawn through the
// matrices cover, at any heading.
TEST_F(MapScreenGLTest, SymbolTrianglesMatchTheDrawnSymbol) {
    auto lit = [] {
        std::vector<bool> on;
        for (int y = 0; y < height; y += 2)
            for (int x = 0; x < width; x += 2) on.push_back(readPixel(x, y)[0] > 128);
        return on;
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (float heading : {0.0f, 37.0f, 200.0f}) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        VskShapes::drawAircraft(128, 120, 100, 60, heading);
        glFinish();
        auto const drawn = lit();
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<float> v;
        VskShapes::addAircraftTriangles(128, 120, 100, 60, heading, v);
        glBegin(GL_TRIANGLES);
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) glVertex2f(v[i], v[i + 1]);
        glEnd();
        glFinish();
        auto const loose = lit();
        int on = 0, differ = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            on += drawn[i];
            differ += drawn[i] != loose[i];
        }
        EXPECT_GT(on, 200) << heading;
        EXPECT_LT(differ, on / 50 + 3) << heading;
    }
}

}  // namespace
