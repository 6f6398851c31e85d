// The menu bar over a 1024 x 768 screen: when it shows, where its buttons
// and menus go, keys kept from its menus, entries acting as typed keys,
// and the strip read back on llvmpipe.

#include <GL/gl.h>

#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "VskScreen.h"
#include "menus/VskMenuBar.h"
#include "WidgetGLFixture.h"

namespace {

// A flight screen that records the keys it gets.
class RecordingScreen : public VskScreen, public vttest::FakeFlightView {
public:
    RecordingScreen() : VskScreen(nullptr) {
        VskScreen::width_ = 1024;
        VskScreen::height_ = 768;
    }
    void show() override {}
    void redrawEvent() override {}
    void keyPressEvent(int x, int y, int key) override { keys_.push_back({x, y, key}); }
    struct Key {
        int x, y, key;
        bool operator==(Key const&) const = default;
    };
    std::vector<Key> keys_;
};

class VskMenuBarGLTest : public uitest::WidgetGLFixture {
protected:
    VskMenuBarGLTest() : WidgetGLFixture(20.0) {}
    void SetUp() override {
        WidgetGLFixture::SetUp();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        bar_ = new VskMenuBar(&screen_);
        for (auto [label, rows] : {std::pair{"Application", 3}, std::pair{"Camera", 7}}) {
            auto* m = new VskPopupMenu(100, 100, rows, 1, nullptr, 0);
            m->item_width_ = 100;
            m->margin_y_ = 10;
            for (int i = 0; i < rows; ++i)
                m->addItem(new VskMenuBarItem(&screen_, (std::string(label) + std::to_string(i)).c_str(), 'a' + i));
            menus_.push_back(m);
            bar_->addMenu(label, m);
        }
    }
    // A frame 0.6 s after the last: a whole fade.
    bool frame() {
        now_ += 0.6;
        glClear(GL_COLOR_BUFFER_BIT);
        return bar_->redrawEvent();
    }
    VskMenuBar::MenuButton* button(int i) {
        int n = 0;
        for (auto const& c : bar_->children_)
            if (auto* b = dynamic_cast<VskMenuBar::MenuButton*>(c.get()); b && n++ == i) return b;
        return nullptr;
    }
    // Move there, press and release, as the screen passes them on.
    void click(float x, float y) {
        bar_->mouseMoveEvent(x, y);
        bar_->mouseClickEvent(x, y, 1);
        bar_->mouseReleaseEvent(x, y, 1);
    }
    NyxContext context_;
    RecordingScreen screen_;
    KbxRef<VskMenuBar> bar_;
    std::vector<VskPopupMenu*> menus_;
};

TEST_F(VskMenuBarGLTest, ShownWhileThePointerIsInTheTopStripOrTheFlightIsHeld) {
    struct Case {
        float pointer_y;
        bool paused, quit;
        bool shown;
    };
    Case const cases[] = {{738, false, false, false}, {739, false, false, true}, {768, false, false, true},
                          {10, true, false, true},    {10, false, true, true},   {10, false, false, false}};
    for (Case const& c : cases) {
        screen_.paused_ = c.paused;
        screen_.quit_pending_ = c.quit;
        bar_->mouseMoveEvent(500, c.pointer_y);
        frame();
        frame();
        EXPECT_EQ(bar_->visible_, c.shown) << c.pointer_y << " " << c.paused << " " << c.quit;
        EXPECT_FLOAT_EQ(bar_->fade_, c.shown ? 1.0f : 0.0f) << c.pointer_y;
    }
    // Fading: half-way after a quarter second.
    bar_->mouseMoveEvent(500, 760);
    now_ += 0.25;
    bar_->redrawEvent();
    EXPECT_FLOAT_EQ(bar_->fade_, 0.5f);
}

TEST_F(VskMenuBarGLTest, ButtonsInSlotsAndMenusOpenedBelowThem) {
    bar_->mouseMoveEvent(500, 760);
    frame();
    ASSERT_NE(button(1), nullptr);
    EXPECT_FLOAT_EQ(button(0)->getGlobalX(), 70);
    EXPECT_FLOAT_EQ(button(1)->getGlobalX(), 190);
    EXPECT_FLOAT_EQ(button(0)->getGlobalY(), 753);
    EXPECT_FLOAT_EQ(button(1)->getGlobalY(), 753);
    EXPECT_FLOAT_EQ(button(0)->width_, 110);
    EXPECT_FALSE(menus_[0]->movable_);

    click(70, 753);
    VskPopupMenu& app = *menus_[0];
    EXPECT_TRUE(app.isVisible());
    EXPECT_FLOAT_EQ(app.getGlobalX(), 70);
    EXPECT_FLOAT_EQ(app.getGlobalY() + 0.5f * app.height_, 723);
    click(190, 753);
    EXPECT_TRUE(app.isFadeOut());
    EXPECT_TRUE(menus_[1]->isVisible());
    EXPECT_FALSE(menus_[1]->isFadeOut());
    click(190, 753);
    EXPECT_TRUE(menus_[1]->isFadeOut());
    EXPECT_TRUE(screen_.keys_.empty());
}

TEST_F(VskMenuBarGLTest, KeysNeverReachItsMenus) {
    bar_->mouseMoveEvent(500, 760);
    frame();
    click(70, 753);
    for (int key : {27, 1103, 13}) EXPECT_FALSE(bar_->keyPressEvent(0, 0, key));
    EXPECT_TRUE(menus_[0]->isVisible());
    EXPECT_FALSE(menus_[0]->isFadeOut());
    EXPECT_EQ(menus_[0]->current_, -1);
    EXPECT_TRUE(screen_.keys_.empty());
}

TEST_F(VskMenuBarGLTest, AnEntrySendsItsKeyToTheScreenAndCloses) {
    bar_->mouseMoveEvent(500, 760);
    frame();
    click(190, 753);
    frame();  // the menu drawn: faded in
    VskPopupMenu& cam = *menus_[1];
    float const x = cam.getGlobalX(), y = cam.gridTop() - 2.5f * cam.rowPitch();
    click(x, y);
    EXPECT_EQ(screen_.keys_, (std::vector<RecordingScreen::Key>{{0, 0, 'c'}}));
    EXPECT_TRUE(cam.isFadeOut());
    // A menu stays open while the bar fades out, and comes back with it.
    KbxRef<VskPopupMenu> kept = menus_[0];
    click(70, 753);
    bar_->mouseMoveEvent(500, 100);
    frame();
    frame();
    EXPECT_FALSE(bar_->visible_);
    EXPECT_TRUE(kept->visible_);
    EXPECT_FALSE(kept->isVisible());
}

TEST_F(VskMenuBarGLTest, TheStripIsDrawnAlongTheTopEdge) {
    showScreenFrom(0, 768 - 256);  // the screen's top rows at the window's top
    bar_->mouseMoveEvent(500, 760);
    ASSERT_TRUE(frame());
    int const top = 255;  // window row of screen y 767
    auto const in = readPixel(250, top - 5), below = readPixel(250, top - 35);
    EXPECT_NEAR(in[2], 153, 2);  // the style's blue at 0.6 over black
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(below[2], 0);
    // The first button's label in white ink on the strip.
    int ink = 0;
    for (int x = 20; x < 120; ++x)
        for (int y = top - 25; y < top - 5; ++y) ink = std::max<int>(ink, readPixel(x, y)[0]);
    EXPECT_GT(ink, 150);
    // Faded out: nothing.
    bar_->mouseMoveEvent(500, 100);
    frame();
    EXPECT_FALSE(frame());
    EXPECT_EQ(readPixel(250, top - 5)[2], 0);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
