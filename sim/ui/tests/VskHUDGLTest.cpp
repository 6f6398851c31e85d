// The HUD and its messages drawn on llvmpipe and read back: the loading
// screen's bar, the empty HUD of mode 0, the banner's size and place, the
// units of the flight-data lines, and the message box.

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "GLTestSupport.h"
#include "KbxRef.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxImage.h"
#include "VskAircraft.h"
#include "VskDataDir.h"
#include "hud/VskHUD.h"
#include "VskSimClock.h"
#include "hud/VskTextMessage.h"
#include "mass/VskAircraftMass.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

// Hands the HUD a pointer to its own list, so a test can replace the banners between two frames
// and the next redraw sees the change.
class BannerView : public vttest::FakeFlightView {
public:
    std::vector<KbxRef<NyxImage>> const* trackingBanners() const override { return &banners_; }
    float bannerDisplayTime() const override { return 10.0f; }
    std::vector<KbxRef<NyxImage>> banners_;
};

// Four bytes per pixel, all 255, make an opaque white picture, so a banner at full opacity reads
// back as pure white.
KbxRef<NyxImage> whiteImage(int w, int h) {
    std::vector<unsigned char> data(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
    return KbxRef<NyxImage>(new NyxImage(std::move(data), w, h, NyxImage::RGBA_32));
}

class VskHUDGLTest : public vttest::GLContextTest {
protected:
    // The base class comes first because the clear calls need its GL context. The screen size is
    // set to that of the test buffer, which makes HUD coordinates equal to the pixels read back,
    // and the black background is what nonBlack() counts against.
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        Vsk::data_dir = VT_TEST_DATA_DIR;
        view_.options_.screen_width = width;
        view_.options_.screen_height = height;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The fonts are released while the GL context still stands, so the base class goes last. The
    // data directory and the simulation time are shared by the whole process and must not leak
    // into the next test.
    void TearDown() override {
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        Vsk::sim_time = 0;
        vttest::GLContextTest::TearDown();
    }
    static bool black(Pixel const& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
    // Takes rows y0 up to but not including y1, counted from the bottom of the window. The order
    // is fixed, so two results of the same range can be compared as pictures.
    static std::vector<Pixel> rows(int y0, int y1) {
        std::vector<Pixel> out;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x) out.push_back(readPixel(x, y));
        return out;
    }
    // Alpha is ignored, since black() looks at the three colours alone.
    static int nonBlack(std::vector<Pixel> const& pixels) {
        int n = 0;
        for (auto const& p : pixels) n += black(p) ? 0 : 1;
        return n;
    }
    // One frame of the HUD as the flight module draws it.
    void frame(VskHUD& hud, vttest::FakeFlightView const& view) {
        glClear(GL_COLOR_BUFFER_BIT);
        hud.enable();
        hud.redraw(view);
        hud.disable();
        glFinish();
    }
    NyxContext context_;
    BannerView view_;
};

// Progress is shown in completed tenths: 0.05 fills none, 0.5 fills five, and 3.0 stops at ten. A
// negative progress means no bar at all.
TEST_F(VskHUDGLTest, LoadingScreenBarShowsTenthsOfProgress) {
    VskHUD hud;
    ASSERT_TRUE(hud.initialize(view_.options_));
    float const W = width, H = height;
    int const row = static_cast<int>(0.49f * H);
    Pixel const dark{0, 140, 196, 255}, light{207, 235, 247, 255};
    // Allows a difference of 2 per colour for rounding in the drawing, and leaves alpha out.
    auto near = [](Pixel const& a, Pixel const& b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(a[i]) - int(b[i])) > 2) return false;
        return true;
    };
    // Light runs along the bar's middle row, inside the bar's frame.
    auto lightRuns = [&] {
        // Counts each change from another colour to light, so ten segments with gaps between them
        // count as ten. The scan starts and ends 4 pixels outside the bar. Without a bar the whole
        // stretch is the light band and counts as one run, which is why the first case expects 1.
        int runs = 0;
        bool in = false;
        for (int x = static_cast<int>(0.4f * W) - 4; x <= static_cast<int>(0.6f * W) + 4; ++x) {
            bool const l = near(readPixel(x, row), light);
            runs += l && !in ? 1 : 0;
            in = l;
        }
        return runs;
    };
    struct Case {
        float progress;
        bool frame;
        int segments;
    } const cases[] = {{-1.0f, false, 1}, {0.05f, true, 0}, {0.5f, true, 5}, {1.0f, true, 10}, {3.0f, true, 10}};
    for (auto const& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        hud.drawLoadingScreen(1.0f, c.progress, "Initializing...");
        glFinish();
        SCOPED_TRACE(c.progress);
        EXPECT_TRUE(near(readPixel(5, 5), dark));
        EXPECT_TRUE(near(readPixel(5, static_cast<int>(0.5f * H)), light));
        // Without a bar the band runs unbroken through the bar's place.
        EXPECT_EQ(near(readPixel(static_cast<int>(0.4f * W) - 2, row), dark), c.frame);
        EXPECT_EQ(lightRuns(), c.segments);
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Mode 0 skips the banner entirely: even with one waiting, no texture is made for it. Messages are
// not part of the mode and still appear, and the picture is empty again once they are cleared.
TEST_F(VskHUDGLTest, ModeZeroWithoutMessagesDrawsNothingNotEvenABanner) {
    VskHUD hud;
    ASSERT_TRUE(hud.initialize(view_.options_));
    VskAircraft aircraft;
    view_.addAircraft(&aircraft);
    view_.banners_.push_back(whiteImage(64, 32));
    hud.hud_mode_ = 0;
    hud.update(2.0);
    frame(hud, view_);
    EXPECT_EQ(nonBlack(rows(0, height)), 0);
    EXPECT_TRUE(hud.banner_tex_.isNull());

    hud.addMessage("Screen shot saved", 2.0, 0);
    frame(hud, view_);
    EXPECT_FALSE(black(readPixel(width / 2, height / 2))) << "the message box";
    hud.clearMessages(0);
    frame(hud, view_);
    EXPECT_EQ(nonBlack(rows(0, height)), 0);
}

// On a screen 1024 wide the limit is 409.6 pixels, cut to 409. The height keeps the proportions:
// 200 * 409 / 1000 is 81.8, cut to 81. A banner of 300 is below the limit and keeps its size.
TEST_F(VskHUDGLTest, BannerIsAtMostFortyPercentOfTheScreenWide) {
    VskHUD hud;
    view_.options_.screen_width = 1024;
    view_.options_.screen_height = 768;
    ASSERT_TRUE(hud.initialize(view_.options_));
    hud.hud_mode_ = 2;
    struct Case {
        int w, h;
        int drawn_w, drawn_h;
    } const cases[] = {{1000, 200, 409, 81}, {300, 100, 300, 100}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.w);
        // A new HUD for each case, so the texture, timer and index of the last banner do not carry
        // over.
        VskHUD fresh;
        ASSERT_TRUE(fresh.initialize(view_.options_));
        fresh.hud_mode_ = 2;
        view_.banners_ = {whiteImage(c.w, c.h)};
        fresh.redraw(view_);  // the first frame starts the banner at no opacity
        fresh.update(2.0);
        glClear(GL_COLOR_BUFFER_BIT);
        fresh.enable();
        // Window pixel (0, 0) shows screen pixel (x0, y0): the banner's corner.
        int const x0 = c.drawn_w - width / 2, y0 = 768 - c.drawn_h - height / 2;
        // The HUD is laid out for a screen larger than the test buffer, so the viewport is shifted
        // to bring the banner's lower right corner to the middle of the window. With 409 drawn,
        // screen column 408 lands at cx - 1 and must be white, while column 409 lands at cx and
        // must be black.
        glViewport(-x0, -y0, 1024, 768);
        fresh.redraw(view_);
        fresh.disable();
        glFinish();
        Pixel const white{255, 255, 255, 255};
        int const cx = width / 2, cy = height / 2;
        EXPECT_EQ(readPixel(cx - 1, cy), white);
        EXPECT_TRUE(black(readPixel(cx, cy + 1))) << "right of the banner";
        EXPECT_TRUE(black(readPixel(cx - 1, cy - 1))) << "below the banner";
        EXPECT_EQ(readPixel(cx - 1, cy + c.drawn_h - 1), white) << "up to the screen's top";
    }
}

// The first picture is one column wider than 2048 square and the second has no pixels at all. Both
// must be passed over without a GL error, and without stopping the banners that follow.
TEST_F(VskHUDGLTest, OversizedOrEmptyBannersAreNotUploaded) {
    VskHUD hud;
    ASSERT_TRUE(hud.initialize(view_.options_));
    hud.hud_mode_ = 2;
    for (auto const& image : {whiteImage(2049, 2048), KbxRef<NyxImage>(new NyxImage)}) {
        view_.banners_ = {image};
        hud.update(3.0);
        frame(hud, view_);
        hud.update(3.0);
        frame(hud, view_);
        // The banner's place is the upper left corner, so any upload would colour these top rows.
        EXPECT_EQ(nonBlack(rows(height - 20, height)), 0);
    }
    // A fitting banner after a refused one shows.
    view_.banners_ = {whiteImage(2049, 2048), whiteImage(100, 50)};
    // An index far beyond the list and a spent timer make the next redraw choose afresh. It lands
    // on the oversized picture and has no texture to show; the redraw after that moves on to the
    // fitting one, which then needs an update to fade in.
    hud.banner_index_ = 9999999;
    hud.banner_timer_ = -1.0f;
    frame(hud, view_);
    EXPECT_TRUE(hud.banner_tex_.isNull());
    frame(hud, view_);
    hud.update(2.0);
    frame(hud, view_);
    EXPECT_FALSE(black(readPixel(10, height - 2)));
    EXPECT_EQ(glErrors(), 0u);
}

// The text is checked as a picture: the same HUD prints the expected words at the same place and
// the two sets of rows must be equal. 1000 m divided by 0.3048 is 3280.84 ft, and 30 m/s is 108
// km/h or 58.3 kts.
TEST_F(VskHUDGLTest, ImperialUnitsPrintFeetAndKnots) {
    VskAircraft aircraft;
    aircraft.alt_ = 1000.0;
    aircraft.tas_ = 30.0;
    aircraft.v_abs_ = 25.0;
    view_.addAircraft(&aircraft);
    // The top line of text, left and right column.
    auto topLines = [&](VskHUD& hud) {
        frame(hud, view_);
        return rows(height - 16, height);
    };
    // Clears the frame before drawing, so the rows of the real HUD must be read before this is
    // called.
    auto printed = [&](VskHUD& hud, char const* alt, char const* tas) {
        glClear(GL_COLOR_BUFFER_BIT);
        hud.enable();
        hud.print(10, height - 12, alt);
        hud.print(3 * (width / 4) + 10, height - 12, tas);
        hud.print(10, height - 24, "Lat: 0.0000");  // reaches into the rows read
        hud.disable();
        glFinish();
        return rows(height - 16, height);
    };
    char const* feet = "Alt: 3280.84 ft (Gnd: 3280.84)";
    char const* knots = "TAS: 58.3 kts GS: 48.6 kts";
    char const* metres = "Alt: 1000.00 m (Gnd: 1000.00)";
    char const* kmh = "TAS: 108.0 km/h GS: 90.0 km/h";

    view_.options_.units = 1;
    VskHUD imperial;
    ASSERT_TRUE(imperial.initialize(view_.options_));
    auto const shown = topLines(imperial);
    // Two empty pictures would also be equal, so this makes sure that something was drawn. The
    // comparison with the metric text below shows that different words do give different pixels.
    EXPECT_GT(nonBlack(shown), 50);
    EXPECT_EQ(shown, printed(imperial, feet, knots));
    EXPECT_NE(shown, printed(imperial, metres, kmh));

    // The free-flight camera shows no flight data.
    vttest::FakeFlightView& view = view_;
    VskCamera free_cam;
    free_cam.mode_ = VskCamera::CAM_FREE_FLIGHT;
    view.curr_cam_ = &free_cam;
    EXPECT_EQ(nonBlack(topLines(imperial)), 0);
    // The camera goes back to the cockpit one, because the metric part below needs the flight data
    // drawn again.
    view.curr_cam_ = &view.cockpit_cam_;

    view_.options_.units = 0;
    VskHUD metric;
    ASSERT_TRUE(metric.initialize(view_.options_));
    EXPECT_EQ(topLines(metric), printed(metric, metres, kmh));
}

// The vertical speed line has no fixed place: it moves down when a mass model adds lines above it.
// Where it stands alone its pixels are compared exactly; where the wind indicator shares the rows,
// just a change between debug off and on is tested.
TEST_F(VskHUDGLTest, DebugLinesFollowTheModelsTheAircraftHas) {
    VskAircraft aircraft;
    view_.addAircraft(&aircraft);
    view_.options_.debug_mode = true;
    VskHUD hud;
    ASSERT_TRUE(hud.initialize(view_.options_));
    // Must agree with the column the HUD itself uses, or the exact comparisons fail.
    int const right = 3 * (width / 4) + 10;
    // The right column's rows from y up, x from the column on.
    auto strip = [&](int y) {
        std::vector<Pixel> out;
        for (int row = y; row < y + 8; ++row)
            for (int x = right; x < width; ++x) out.push_back(readPixel(x, row));
        return out;
    };
    auto printed = [&](int y, char const* text) {
        glClear(GL_COLOR_BUFFER_BIT);
        hud.enable();
        hud.print(right, y, text);
        hud.disable();
        glFinish();
        return strip(y);
    };
    // Reads the aircraft at the time of the call, so the text follows the mass model set later.
    // The third velocity component points down, hence the minus: -1.5 prints as a climb of 1.50.
    auto vertSpeed = [&] {
        char text[96];
        std::snprintf(text, sizeof text, "Vert. speed: %.2lf m/s G Force: %.2lf", -aircraft.v_ned_.z,
                      -aircraft.calcGForce().z);
        return std::string(text);
    };
    aircraft.v_ned_ = AmxVector3d(20.0, 0.0, -1.5);
    // Without a mass model the line stands at H - 36.
    frame(hud, view_);
    auto shown = strip(height - 36);
    EXPECT_GT(nonBlack(shown), 20);
    EXPECT_EQ(shown, printed(height - 36, vertSpeed().c_str()));
    view_.options_.debug_mode = false;
    frame(hud, view_);
    EXPECT_EQ(nonBlack(strip(height - 36)), 0);

    // With one it goes below the mass lines, to H - 72 (where the wind
    // indicator lies under it on this small screen).
    aircraft.mass_model_ = new VskAircraftMass;  // the aircraft deletes it
    aircraft.mass_model_->total_mass_ = 400.0;
    // The inverse is a field of its own and is not derived from the mass here, so both have to be
    // set together.
    aircraft.mass_model_->inv_mass_ = 1.0 / 400.0;
    frame(hud, view_);
    // Taken with debug off as the baseline, since these rows already hold the wind indicator.
    auto const plain = strip(height - 72);
    view_.options_.debug_mode = true;
    frame(hud, view_);
    EXPECT_GT(nonBlack(printed(height - 72, vertSpeed().c_str())), 20);
    // Drawn again because printed() has just cleared the window and left its own text there.
    frame(hud, view_);
    EXPECT_NE(strip(height - 72), plain);
    auto const at36 = strip(height - 36);
    // With a mass model, the row at H - 36 belongs to another line, so the vertical speed must no
    // longer be found there.
    EXPECT_NE(at36, printed(height - 36, vertSpeed().c_str()));
    EXPECT_EQ(glErrors(), 0u);
}

// The box is measured when the message is made and a later text does not resize it, so a message
// whose words change keeps its frame.
TEST_F(VskHUDGLTest, MessageKeepsItsFirstBoxAndIsCentred) {
    VskHUD hud;
    ASSERT_TRUE(hud.initialize(view_.options_));
    KbxRef<VskTextMessage> const m = hud.createMessage("Paused", 0.0, 10);
    int const w = m->width_, h = m->height_;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    m->setText("Paused, press 'p' to continue");
    EXPECT_EQ(m->width_, w);
    EXPECT_EQ(m->height_, h);
    EXPECT_EQ(m->text_, "Paused, press 'p' to continue");

    NyxOverlay2D overlay(0, 0, 800, 600, nullptr, 12);
    m->width_ = 101;
    m->height_ = 11;
    m->redraw(overlay);
    // Half the size is cut to a whole number before it is subtracted: 800 / 2 - 101 / 2 is 400 -
    // 50 = 350. Centring by (800 - 101) / 2 would give 349.
    EXPECT_EQ(m->x_, 350);
    EXPECT_EQ(m->y_, 295);

    // The box reaches 10 pixels beyond the text on every side, blue by default.
    hud.addMessage(m.get());
    frame(hud, view_);
    int const x = width / 2 - 101 / 2, y = height / 2 - 11 / 2;
    // 8 pixels out is still within the 10 pixel border, and 12 is beyond it.
    Pixel const inside = readPixel(x - 8, y + 5), outside = readPixel(x - 12, y + 5);
    EXPECT_GT(inside[2], 100);
    EXPECT_TRUE(black(outside));
    EXPECT_GT(readPixel(x + 101 + 8, y + 5)[2], 100);
    EXPECT_TRUE(black(readPixel(x + 101 + 12, y + 5)));
}

// Initialization stops at the first font that fails, so the error for the message font must not
// follow. This test has no fixture, so it resets the data directory and the fonts itself.
TEST(VskHUDTest, MissingFontFailsInitializeWithItsLine) {
    auto const dir = std::filesystem::temp_directory_path() / "vsk_hud_nofonts";
    std::filesystem::create_directories(dir);
    Vsk::data_dir = dir.string();
    VskOptions options;
    VskHUD hud;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(hud.initialize(options));
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: couldn't load font: " + dir.string() + "/fonts/arial.ttf\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("message font"), std::string::npos);
    Vsk::data_dir.clear();
    NyxFontManager::cleanup();
}

TEST(VskHUDTest, TipsComeFromTheirOwnSeededGenerator) {
    auto const dir = std::filesystem::temp_directory_path() / "vsk_hud_tips";
    std::filesystem::create_directories(dir);
    std::string const tips = (dir / "totd.txt").string();
    {
        std::ofstream out(tips);
        out << "Thermals drift with the wind.\nUse the airbrakes on final.\nKeep the yaw string centred.\n";
    }
    std::srand(1234);
    // Notes the first number of this seed, then seeds again so that the sequence starts over. If
    // choosing a tip drew from std::rand(), the check after the loop would get a later number.
    int const expected_rand = std::rand();
    std::srand(1234);

    VskHUD a, b;
    a.seedTips(7);
    b.seedTips(7);
    std::vector<std::string> seen;
    // Equal seeds must give equal results on every draw, including whether there was a tip. A draw
    // may return none, so tips are collected just from successful ones, and forty draws are enough
    // here to meet all three lines.
    for (int i = 0; i < 40; ++i) {
        bool const got_a = a.randomTip(tips.c_str());
        EXPECT_EQ(got_a, b.randomTip(tips.c_str()));
        EXPECT_EQ(a.tip_, b.tip_);
        if (got_a && std::find(seen.begin(), seen.end(), a.tip_) == seen.end()) seen.push_back(a.tip_);
    }
    EXPECT_EQ(seen.size(), 3u);
    for (auto const& t : seen) EXPECT_EQ(t.rfind("Tip: ", 0), 0u) << t;
    EXPECT_EQ(std::rand(), expected_rand) << "the process's generator was touched";

    // One line: that line; an empty file or a missing one: no tip.
    { std::ofstream(tips) << "Only tip\n"; }
    VskHUD one;
    EXPECT_TRUE(one.randomTip(tips.c_str()));
    EXPECT_EQ(one.tip_, "Tip: Only tip");
    { std::ofstream(tips, std::ios::trunc); }
    VskHUD none;
    EXPECT_FALSE(none.randomTip(tips.c_str()));
    EXPECT_EQ(none.tip_, "");
    std::filesystem::remove_all(dir);
}

// Both calls are made three times, as a HUD may repeat them, but each failure may log its line
// just once. Empty log texts are removed before comparing.
TEST(VskHUDTest, MissingTipsFileAndLogoAreLoggedOnce) {
    LogCapture log;
    VskHUD hud;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(hud.randomTip("/nonexistent/totd.txt"));
        hud.setLogo("/nonexistent/logo.png");
    }
    EXPECT_TRUE(hud.logo_.image_.isNull());
    EXPECT_EQ(hud.tip_, "");
    std::vector<std::string> lines = log.texts();
    std::erase(lines, std::string());
    EXPECT_EQ(lines, (std::vector<std::string>{"Couldn'open TOTD file!",
                                               "VskHUD: warning: couldn't find logo file \"/nonexistent/logo.png\""}));
}

// Text from another player may contain percent signs. Used as a printf format, %s would read
// arguments that are not there and %n would write to memory, so the stored text must equal the
// input character for character.
TEST(VskHUDTest, MessageTextIsShownAsItIsNeverAsAFormat) {
    VskHUD hud;
    hud.addMessage("<peer> 100%s %n %x", 2.0, 0);
    hud.addMessage("<peer> %s%s%s", NyxColor4f{1, 0, 0, 1}, 2.0, 0);
    ASSERT_EQ(hud.messages_.size(), 2u);
    // The newest message stands at the front of the list, so the second one added is found first.
    EXPECT_EQ(hud.messages_.messages().front()->text_, "<peer> %s%s%s");
    EXPECT_EQ(hud.messages_.messages().front()->bg_color_.r, 1.0f);
    EXPECT_EQ(hud.messages_.messages().back()->text_, "<peer> 100%s %n %x");
    // Creating a message does not queue it; it has to be passed to addMessage to appear, so the
    // count below is still two.
    KbxRef<VskTextMessage> const big = hud.createBigMessage("%n%n", 0.0, 10);
    EXPECT_EQ(big->text_, "%n%n");
    EXPECT_EQ(big->level_, 10);
    EXPECT_TRUE(hud.messages_.size() == 2u) << "created, not queued";
}

}  // namespace
