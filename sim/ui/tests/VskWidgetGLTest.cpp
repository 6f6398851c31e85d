// The widget toolkit drawn on llvmpipe: the style's fonts, text colours
// under fades, and read-back of a window's fill, its close ring and a
// slider's knob. The screen is mapped 1:1 onto the test window's pixels,
// shifted where the widget lies beyond them.

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxRef.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "VskDataDir.h"
#include "controls/VskPushButton.h"
#include "controls/VskSlider.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidget.h"
#include "widgets/VskWidgetClock.h"
#include "widgets/VskWindow.h"
#include "widgets/VskWindowStack.h"
#include "WidgetGLFixture.h"

namespace {

class VskWidgetGLTest : public uitest::WidgetGLFixture {
protected:
    VskWidgetGLTest() : WidgetGLFixture(50.0) {}
    static std::array<float, 4> currentColor() {
        std::array<float, 4> c{};
        glGetFloatv(GL_CURRENT_COLOR, c.data());
        return c;
    }
    // The window shown and redrawn at a fade of 0.5 going in.
    void halfFadedIn(VskWindow& w) {
        w.show();
        now_ += 0.25;
        w.redrawEvent();
        ASSERT_FLOAT_EQ(w.fade_, 0.5f);
    }
    NyxContext context_;
};

TEST_F(VskWidgetGLTest, StyleLoadsTheFontsOfTheDataDirectory) {
    struct Case {
        NyxFont* font;
        char const* file;
        int size;
    };
    for (int size : {12, 16}) {
        ASSERT_TRUE(VskStyle::init(size));
        Case const cases[] = {{VskStyle::getDefaultFont(), "/fonts/arial.ttf", size},
                              {VskStyle::getTitleFont(), "/fonts/mapb.ttf", size},
                              {VskStyle::getSmallFont(), "/fonts/arial.ttf", size - 2}};
        for (Case const& c : cases) {
            ASSERT_NE(c.font, nullptr);
            EXPECT_EQ(c.font->getFile(), std::string(VT_TEST_DATA_DIR) + c.file);
            EXPECT_EQ(c.font->getSize(), c.size);
            EXPECT_EQ(c.font->getRenderMode(), NyxFont::TEXTURE);
        }
    }
    VskStyle::cleanup();
    EXPECT_EQ(VskStyle::getDefaultFont(), nullptr);
    EXPECT_EQ(VskStyle::getTitleFont(), nullptr);
    EXPECT_EQ(VskStyle::getSmallFont(), nullptr);
    // Nothing of the style is left for what is built next.
    EXPECT_TRUE(VskStyle::getBGColor() == NyxColor4f() && VskStyle::getFGColor() == NyxColor4f() &&
                VskStyle::getHiColor() == NyxColor4f());

    Vsk::data_dir = "/nonexistent";
    EXPECT_FALSE(VskStyle::init(12));
    EXPECT_EQ(VskStyle::getDefaultFont(), nullptr);
    KbxRef<VskWidget> w = new VskWidget(nullptr, 0, 0, 10, 10);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    w->drawShadowText(10, 10, "quiet");  // no font: nothing, not even the white
    EXPECT_EQ(currentColor(), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(VskWidgetGLTest, TextAlphaIsTheProductOfTheFades) {
    KbxRef<VskWindow> win = new VskWindow(128, 128, 200, 100, "", 0);
    VskWidget* label = new VskWidget(win.get(), 100, 50, 50, 20);
    halfFadedIn(*win);
    context_.enableTexture(GL_TEXTURE_2D, 0);
    label->drawText(40, 120, "Thermal", NyxColor4f(1, 0.5f, 0.25f, 0.8f));
    auto const c = currentColor();
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_FLOAT_EQ(c[3], 0.4f);

    glColor4f(0.3f, 0.3f, 0.3f, 0.3f);
    label->drawShadowText(40, 120, "Thermal");
    EXPECT_EQ(currentColor(), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST_F(VskWidgetGLTest, ShadowIsBlackWithTheFadeAsAlpha) {
    // An invisible text leaves only its shadow on white: black at alpha 0.5
    // halves the white where a glyph is solid (large enough to have a core).
    ASSERT_TRUE(VskStyle::init(48));
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    KbxRef<VskWindow> win = new VskWindow(128, 128, 200, 100, "", 0);
    VskWidget* label = new VskWidget(win.get(), 100, 50, 50, 20);
    halfFadedIn(*win);
    glClear(GL_COLOR_BUFFER_BIT);  // the window's fill away
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    context_.enableTexture(GL_TEXTURE_2D, 0);
    label->drawShadowText(40, 120, "IIII", NyxColor4f(1, 1, 1, 0));
    int darkest = 255;
    for (int y = 110; y < 170; ++y)
        for (int x = 38; x < 140; ++x) darkest = std::min<int>(darkest, readPixel(x, y)[0]);
    EXPECT_NEAR(darkest, 128, 3);
}

TEST_F(VskWidgetGLTest, ButtonGrowsToItsLabelAndNeverShrinks) {
    float box[6];
    VskStyle::getDefaultFont()->getBBox("Play", box);
    int const tw = static_cast<int>(box[3] - box[0]), th = static_cast<int>(box[4] - box[1]);
    ASSERT_GT(tw, 10);
    KbxRef<VskPushButton> b = new VskPushButton(nullptr, 50, 50, 0, 0, "Play", false);
    EXPECT_FLOAT_EQ(b->width_, tw + 10);
    EXPECT_FLOAT_EQ(b->height_, th + 10);
    b->setLabel("i");
    EXPECT_FLOAT_EQ(b->width_, tw + 10);
    EXPECT_FLOAT_EQ(b->height_, th + 10);
    EXPECT_EQ(b->label_, "i");
    KbxRef<VskPushButton> wide = new VskPushButton(nullptr, 50, 50, 300, 40, "Play", false);
    EXPECT_FLOAT_EQ(wide->width_, 300);
}

TEST_F(VskWidgetGLTest, WindowFillFollowsTheFade) {
    // The style's blue at alpha 0.6 over black: the window sets no blending.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    KbxRef<VskWindow> win = new VskWindow(128, 128, 100, 60, "", 0);
    win->show();
    struct Case {
        double dt;
        int blue;
    };
    // 0.25 s in: half of 0.6; then full.
    for (Case c : {Case{0.25, 77}, Case{1.0, 153}}) {
        glClear(GL_COLOR_BUFFER_BIT);
        now_ += c.dt;
        EXPECT_TRUE(win->redrawEvent());
        auto const centre = readPixel(128, 128);
        EXPECT_NEAR(centre[2], c.blue, 2) << c.dt;
        EXPECT_EQ(centre[0], 0);
        EXPECT_NEAR(readPixel(128 - 50 - 5, 128)[2], c.blue, 2);  // the rounded band
        EXPECT_EQ(readPixel(128 - 50 - 12, 128)[2], 0);
    }
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskWidgetGLTest, CloseRingSitsInTheTopRightCorner) {
    showScreenFrom(300, 250);  // (492, 342) at pixel (192, 92)
    KbxRef<VskWindow> win = new VskWindow(400, 300, 200, 100, "Help", 3);
    win->show();
    now_ += 1;
    win->redrawEvent();
    auto const on_ring = readPixel(192 + 8, 92);
    auto const inside = readPixel(192 + 5, 92);
    auto const cross = readPixel(192 + 2, 92 + 2);
    EXPECT_GT(on_ring[0], 150);  // the ring in 0.8 white over the blue fill
    EXPECT_EQ(inside[0], 0);
    EXPECT_GT(cross[0], 150);
    // The title in the top-left corner: white ink somewhere there.
    int ink = 0;
    for (int y = 80; y < 100; ++y)
        for (int x = 0; x < 60; ++x) ink = std::max<int>(ink, readPixel(x, y)[0]);
    EXPECT_GT(ink, 150);
}

TEST_F(VskWidgetGLTest, KnobIsDrawnWhereTheValuePutsIt) {
    // At (128, 128), 100 x 12: the knob's centre from 84.8 to 171.2.
    KbxRef<VskSlider> s = new VskSlider(nullptr, 128, 128, 100, 12, VskSlider::Horizontal);
    struct Case {
        float val;
        int knob_x, beyond_x;  // beyond: just past the knob's end
    };
    for (Case c : {Case{0, 84, 91}, Case{1, 171, 164}, Case{0.5f, 128, 135}}) {
        glClear(GL_COLOR_BUFFER_BIT);
        s->setSliderVal(c.val);
        s->redrawEvent();
        EXPECT_GT(readPixel(c.knob_x, 128)[0], 150) << c.val;
        EXPECT_GT(readPixel(c.knob_x, 128 + 3)[0], 150) << c.val;  // 8 thick
        EXPECT_EQ(readPixel(c.beyond_x, 128)[0], 0) << c.val;  // 9.6 long
    }
    EXPECT_GT(readPixel(128, 128 + 6)[0], 100);  // the track's outline
}

}  // namespace

// The stack sends each window's text after the window's flat parts but
// before the next window is drawn: the picture is the windows drawn one by
// one, the back window's title dimmed where the front window covers it.
TEST_F(VskWidgetGLTest, StackDrawsEachWindowsTextBeforeTheNextWindow) {
    // Layouts: a front window over the back one; two windows far apart
    // (their text may go out together) and a third over the second.
    struct Place {
        float x, y, w, h;
        char const* title;
    };
    struct Layout {
        char const* what;
        std::vector<Place> back_to_front;
    };
    std::vector<Layout> const layouts = {
        {"overlapping", {{110, 150, 180, 100, "Back title"}, {150, 170, 180, 100, "Front"}}},
        {"apart, then over",
         {{40, 200, 50, 30, "Left"}, {215, 200, 50, 30, "Right"}, {200, 190, 60, 40, "Over right"}}}};
    auto picture = [] {
        std::vector<std::uint8_t> rgba(size_t(4) * width * height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    auto draw = [&](auto&& what) {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        what();
        glDisable(GL_BLEND);
        return picture();
    };
    for (Layout const& layout : layouts) {
        SCOPED_TRACE(layout.what);
        std::vector<KbxRef<VskWindow>> windows;
        for (Place const& p : layout.back_to_front) {
            windows.push_back(new VskWindow(p.x, p.y, p.w, p.h, p.title, 3));
            windows.back()->show();
        }
        KbxRef<VskWindow> front = windows.back();
        new VskPushButton(front.get(), 0.3f * front->width_, 0.6f * front->height_, 0, 0, "Play", false);
        KbxRef<VskSlider> slider =
            new VskSlider(front.get(), 0.5f * front->width_, 0.25f * front->height_, 0.8f * front->width_, 12, VskSlider::Horizontal);
        slider->setSliderVal(0.4f);
        now_ += 1;
        VskWindowStack stack;
        stack.setHeight(height);
        for (size_t i = windows.size(); i-- > 0;) stack.add(windows[i].get());  // front first
        auto const stacked = draw([&] { stack.redraw(); });
        auto const one_by_one = draw([&] {
            for (auto& w : windows) w->redrawEvent();
        });
        int differ = 0, inked = 0;
        for (size_t i = 0; i < stacked.size(); i += 4) {
            differ += std::equal(&stacked[i], &stacked[i] + 4, &one_by_one[i]) ? 0 : 1;
            inked += one_by_one[i] > 200 ? 1 : 0;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(inked, 100);  // titles, label, ring and knob
    }
    EXPECT_EQ(glErrors(), 0u);
}
