// The widget toolkit's geometry, event routing and fades, without drawing:
// no render context is current, so the redraws only advance the fades. The
// widget clock is stepped by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KbxRef.h"
#include "controls/VskPushButton.h"
#include "controls/VskSlider.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidget.h"
#include "widgets/VskWidgetClock.h"
#include "widgets/VskWindow.h"

namespace {

// A widget that takes clicks (or not) and records who saw them.
class Taker : public VskWidget {
public:
    // Registers itself with the parent through the base constructor, so a test only has to create
    // it with new. The 10 x 10 place is fixed; the position of a click plays no part in the
    // answer.
    Taker(VskWidget* parent, bool takes, std::vector<std::string>* log, std::string name)
        : VskWidget(parent, 10, 10, 10, 10), takes_(takes), log_(log), name_(std::move(name)) {}
    // The base runs first, so the pointer position is stored and any children are asked before
    // this widget logs itself. What the base returns is dropped: takes_ alone decides whether the
    // event goes on to the next sibling.
    bool mouseClickEvent(float x, float y, int button) override {
        VskWidget::mouseClickEvent(x, y, button);
        log_->push_back(name_);
        return takes_;
    }
    // Logs the key after the name, as in "edit:27", and does not call the base, so the key goes no
    // deeper than this widget.
    bool keyPressEvent(float, float, int key) override {
        log_->push_back(name_ + ":" + std::to_string(key));
        return takes_;
    }
    bool takes_;
    // Borrowed from the test. Takers given the same log write into one sequence, so its order is
    // the order in which they were asked.
    std::vector<std::string>* log_;
    std::string name_;
};

// A push button that writes down its callbacks in order. released() reads state_ at the moment of
// the call, so the recorded text also shows that a toggle has flipped before the callback runs.
class Button : public VskPushButton {
public:
    using VskPushButton::VskPushButton;
    void clicked(float, float, int) override { calls_.push_back("clicked"); }
    void released(float, float, int) override { calls_.push_back(state_ ? "released on" : "released off"); }
    std::vector<std::string> calls_;
};

class WidgetClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads now_ through this, so the clock follows each change of the fixture's
        // time, and it must not outlive the fixture.
        VskWidgetClock::setSource([this] { return now_; });
    }
    void TearDown() override {
        // Drops the lambda before the fixture it points to is destroyed; the clock's source is
        // global and would otherwise reach the next test.
        VskWidgetClock::setSource(nullptr);
    }
    // Steps the clock and redraws.
    bool redrawAfter(VskWindow& w, double dt) {
        // Time moves before the redraw because the redraw is what advances the fade. The result is
        // the window's own: true while it is shown or fading, false once it is gone.
        now_ += dt;
        return w.redrawEvent();
    }
    // A window shown and faded fully in.
    KbxRef<VskWindow> shownWindow(int style = 3) {
        KbxRef<VskWindow> w = new VskWindow(400, 300, 200, 100, "Help", style);
        w->show();
        // A fade lasts half a second, so one step of 1.0 s ends it with room to spare and fade_
        // stands at 1.
        redrawAfter(*w, 1.0);
        return w;
    }
    double now_ = 1000.0;
};

// A widget's own x and y are its centre. The parent's lower left corner is (100 - 20, 50 - 10) =
// (80, 40), and the child's (10, 5) added to it gives (90, 45).
TEST(VskWidget, ChildIsPlacedFromTheParentsLowerLeftCorner) {
    KbxRef<VskWidget> top = new VskWidget(nullptr, 100, 50, 40, 20);
    VskWidget* child = new VskWidget(top.get(), 10, 5, 4, 4);
    EXPECT_FLOAT_EQ(top->getGlobalX(), 100);
    EXPECT_FLOAT_EQ(top->getGlobalY(), 50);
    EXPECT_FLOAT_EQ(child->getGlobalX(), 90);
    EXPECT_FLOAT_EQ(child->getGlobalY(), 45);
    ASSERT_EQ(top->children_.size(), 1u);
    EXPECT_EQ(child->parent_, top.get());
}

// The parent covers 80 to 120 by 40 to 60 and the child 88 to 92 by 43 to 47, edges excluded. So x
// = 119 is inside and 120 is not, and (92, 45) hovers the parent but no longer the child.
TEST(VskWidget, HoverIsStrictlyInsideTheRectangle) {
    KbxRef<VskWidget> top = new VskWidget(nullptr, 100, 50, 40, 20);
    VskWidget* child = new VskWidget(top.get(), 10, 5, 4, 4);  // global centre (90, 45)
    struct Case {
        float x, y;
        bool top, child;
    };
    Case const cases[] = {
        {100, 50, true, false},  {120, 50, false, false}, {119, 50, true, false},  {80, 50, false, false},
        {81, 50, true, false},   {100, 60, false, false}, {100, 40, false, false}, {100, 59, true, false},
        {90, 45, true, true},    {92, 45, true, false},   {91.9f, 46.9f, true, true},
    };
    for (Case const& c : cases) {
        top->mouseMoveEvent(c.x, c.y);
        EXPECT_EQ(top->hasFocus(), c.top) << c.x << ", " << c.y;
        EXPECT_EQ(child->hasFocus(), c.child) << c.x << ", " << c.y;
        // The child learns the position even when the pointer is outside it. Without that it could
        // not drop its hover when the pointer leaves.
        EXPECT_EQ(child->mouse_x_, c.x);
    }
}

TEST(VskWidget, EventGoesToChildrenInOrderUntilOneTakesIt) {
    struct Case {
        bool first_takes, second_takes;
        std::vector<std::string> seen;
        bool taken;
    };
    Case const cases[] = {
        {true, true, {"a"}, true},
        {false, true, {"a", "b"}, true},
        {false, false, {"a", "b"}, false},
    };
    for (Case const& c : cases) {
        std::vector<std::string> log;
        KbxRef<VskWidget> top = new VskWidget(nullptr, 0, 0, 100, 100);
        // Construction order is the order of asking: "a" is created first and so sees the click
        // first.
        new Taker(top.get(), c.first_takes, &log, "a");
        new Taker(top.get(), c.second_takes, &log, "b");
        EXPECT_EQ(top->mouseClickEvent(3, 4, 1), c.taken);
        EXPECT_EQ(log, c.seen);
        // The parent keeps the click's position whether or not a child takes the event.
        EXPECT_EQ(top->mouse_x_, 3);
        EXPECT_EQ(top->mouse_y_, 4);
    }
}

TEST(VskWidget, FadeAndVisibilityComeDownTheTree) {
    KbxRef<VskWidget> top = new VskWidget(nullptr, 0, 0, 100, 100);
    VskWidget* mid = new VskWidget(top.get(), 0, 0, 10, 10);
    VskWidget* leaf = new VskWidget(mid, 0, 0, 10, 10);
    top->fade_ = 0.5f;
    mid->fade_ = 0.5f;
    // The fades along the path to the root are multiplied: 0.5 * 0.5 with the leaf's own 1 gives
    // 0.25.
    EXPECT_FLOAT_EQ(leaf->getFade(), 0.25f);
    leaf->visible_ = mid->visible_ = true;
    // A widget counts as visible only if its ancestors are too; the hidden top hides both widgets
    // below it.
    EXPECT_FALSE(leaf->isVisible());
    top->visible_ = true;
    EXPECT_TRUE(leaf->isVisible());
}

TEST(VskWidget, ColoursAreCopiedFromTheStyleAtConstruction) {
    // The style's colours are static and may hold values from an earlier test, so they are emptied
    // before the first widget copies them.
    VskStyle::bg_col_ = VskStyle::fg_col_ = VskStyle::hi_col_ = NyxColor4f();
    KbxRef<VskWidget> early = new VskWidget(nullptr, 0, 0, 1, 1);
    // init() reports the missing fonts with false but has set the colours by then, which is why
    // the later widget gets them and the earlier one keeps its empty copies.
    EXPECT_FALSE(VskStyle::init(12));  // no fonts where the data directory is unset
    KbxRef<VskWidget> late = new VskWidget(nullptr, 0, 0, 1, 1);
    EXPECT_EQ(early->fg_color_, NyxColor4f());
    EXPECT_EQ(early->bg_color_, NyxColor4f());
    EXPECT_EQ(late->bg_color_, NyxColor4f(0, 0, 1, 0.6f));
    EXPECT_EQ(late->fg_color_, NyxColor4f(1, 1, 1, 1));
    EXPECT_EQ(late->hi_color_, NyxColor4f(0.5f, 0.5f, 1, 0.6f));
    VskStyle::cleanup();
}

using VskWindowTest = WidgetClockTest;

TEST_F(VskWindowTest, NeverShownWindowRefusesEverythingAndDrawsNothing) {
    KbxRef<VskWindow> w = new VskWindow(400, 300, 200, 100, "Help", 3);
    std::vector<std::string> log;
    new Taker(w.get(), true, &log, "child");
    EXPECT_FALSE(redrawAfter(*w, 0.1));
    EXPECT_FALSE(w->mouseClickEvent(400, 300, 1));
    EXPECT_FALSE(w->mouseMoveEvent(400, 300));
    EXPECT_FALSE(w->keyPressEvent(400, 300, 27));
    EXPECT_FALSE(w->mouseWheelEvent(1, 400, 300, 0));
    // This is the centre of the close button, so even a release there is refused while the window
    // is hidden.
    EXPECT_FALSE(w->mouseReleaseEvent(492, 342, 1));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(w->dragging_);
}

// The fade runs at 2 per second: 0.1 s takes 1 to 0.8, a further 0.35 s takes it to 0.1, and the
// last 0.1 s would pass zero, which ends the fade and hides the window.
TEST_F(VskWindowTest, HideFadesOutForHalfASecondStillTakingEvents) {
    KbxRef<VskWindow> w = shownWindow();
    EXPECT_FLOAT_EQ(w->fade_, 1);
    w->hide();
    EXPECT_TRUE(redrawAfter(*w, 0.1));
    EXPECT_NEAR(w->fade_, 0.8, 1e-5);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->keyPressEvent(0, 0, 27));  // still takes keys while fading
    EXPECT_TRUE(redrawAfter(*w, 0.35));
    EXPECT_NEAR(w->fade_, 0.1, 1e-5);
    EXPECT_FALSE(redrawAfter(*w, 0.1));  // ran out: gone without drawing
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isFadeOut());
    EXPECT_FALSE(w->hasFocus());
    EXPECT_FALSE(w->mouseClickEvent(400, 300, 1));
}

// Turning back keeps the fade reached so far: 0.2 s of hiding leaves 0.6, and 0.1 s of showing
// brings 0.8. A restart from zero would give 0.2 there.
TEST_F(VskWindowTest, ShowDuringFadeOutTurnsBackFromWhereItStands) {
    KbxRef<VskWindow> w = shownWindow();
    w->hide();
    redrawAfter(*w, 0.2);
    EXPECT_NEAR(w->fade_, 0.6, 1e-5);
    w->show();
    redrawAfter(*w, 0.1);
    EXPECT_NEAR(w->fade_, 0.8, 1e-5);
    EXPECT_TRUE(w->isFadeIn());
    redrawAfter(*w, 0.1);
    EXPECT_NEAR(w->fade_, 1.0, 1e-5);
    // One step past the full fade, since rounding may leave the sum just short of 1; only then is
    // the fading flag checked.
    redrawAfter(*w, 0.1);
    EXPECT_FALSE(w->isFadeIn());
    EXPECT_FLOAT_EQ(w->fade_, 1);
}

TEST_F(VskWindowTest, ShowFadesInFromZero) {
    KbxRef<VskWindow> w = new VskWindow(400, 300, 200, 100, "", 0);
    w->show();
    now_ += 5;  // time before show() does not count
    // A second show() before any redraw starts the timing afresh. Had the 5 s counted, the window
    // would be at full fade instead of 0.125 * 2 = 0.25.
    w->show();
    redrawAfter(*w, 0.125);
    EXPECT_NEAR(w->fade_, 0.25, 1e-5);
}

// The window's top right corner is (500, 350), and the centre lies 8 in from both edges. The
// square runs from 484 to 500 and from 334 to 350 with its borders excluded.
TEST_F(VskWindowTest, CloseButtonIsASixteenPixelSquareInTheTopRightCorner) {
    // Centre (492, 342) for a window at (400, 300) of 200 x 100.
    struct Case {
        float x, y;
        bool inside;
    };
    Case const cases[] = {
        {492, 342, true},   {485, 335, true},  {499, 349, true},  {484, 342, false},
        {500, 342, false},  {492, 334, false}, {492, 350, false}, {484.5f, 349.5f, true},
    };
    KbxRef<VskWindow> w = shownWindow();
    for (Case const& c : cases) EXPECT_EQ(w->inCloseButton(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST_F(VskWindowTest, CloseNeedsTheReleaseInsideTheCloseSquare) {
    struct Case {
        float press_x, press_y, release_x, release_y;
        bool closes;
        bool drags;
    };
    Case const cases[] = {
        {492, 342, 492, 342, true, false},  // a click on the button
        {492, 342, 400, 300, false, false},  // pressed inside, released elsewhere
        {600, 500, 492, 342, true, false},  // pressed outside the window
        {400, 300, 492, 342, false, true},  // pressed on the window: a drag, only ended
    };
    for (Case const& c : cases) {
        KbxRef<VskWindow> w = shownWindow();
        // The press relies on the hover set by the last move, so the pointer has to be moved there
        // first.
        w->mouseMoveEvent(c.press_x, c.press_y);
        w->mouseClickEvent(c.press_x, c.press_y, 1);
        EXPECT_EQ(w->dragging_, c.drags);
        // A release is consumed when it closes the window or ends a drag. In the second case it
        // does neither and goes on.
        EXPECT_EQ(w->mouseReleaseEvent(c.release_x, c.release_y, 1), c.closes || c.drags);
        EXPECT_EQ(w->isFadeOut(), c.closes) << c.press_x << " -> " << c.release_x;
    }
}

// During the drag the shift is held apart from x_ and y_ but already counted in the global
// position. The left edge moves to 430 - 100 = 330 and the bottom to 280 - 50 = 230, and the child
// follows from there.
TEST_F(VskWindowTest, DragMovesTheWindowAndItsChildrenOnRelease) {
    KbxRef<VskWindow> w = shownWindow(0);
    VskWidget* child = new VskWidget(w.get(), 20, 10, 10, 10);
    w->mouseMoveEvent(400, 300);
    EXPECT_FALSE(w->mouseClickEvent(400, 300, 1));  // a drag begins, not consumed
    EXPECT_TRUE(w->mouseDragEvent(430, 280));
    EXPECT_FLOAT_EQ(w->getGlobalX(), 430);
    EXPECT_FLOAT_EQ(child->getGlobalX(), 330 + 20);
    EXPECT_FLOAT_EQ(child->getGlobalY(), 230 + 10);
    EXPECT_TRUE(w->mouseReleaseEvent(430, 280, 1));
    EXPECT_TRUE(w->moved_);
    EXPECT_FLOAT_EQ(w->x_, 430);
    EXPECT_FLOAT_EQ(w->y_, 280);
    // The shift has been added to x_, so it must return to zero or it would count twice.
    EXPECT_FLOAT_EQ(w->drag_dx_, 0);
    EXPECT_FLOAT_EQ(child->getGlobalX(), 350);
}

TEST_F(VskWindowTest, PressOnNonMovableWindowStillMarksItMoved) {
    KbxRef<VskWindow> w = shownWindow(0);
    w->movable_ = false;
    w->mouseMoveEvent(400, 300);
    w->mouseClickEvent(400, 300, 1);
    EXPECT_TRUE(w->dragging_);
    EXPECT_FALSE(w->mouseDragEvent(450, 350));
    EXPECT_TRUE(w->mouseReleaseEvent(450, 350, 1));
    EXPECT_FALSE(w->dragging_);
    EXPECT_TRUE(w->moved_);
    EXPECT_FLOAT_EQ(w->x_, 400);
    EXPECT_FLOAT_EQ(w->y_, 300);
}

// The hover comes from the last move, not from the press's own coordinates: in the last case the
// press is at 400, within the window, but the pointer was last seen at 700.
TEST_F(VskWindowTest, OnlyAHoveredLeftPressStartsADrag) {
    struct Case {
        float move_x;
        int button;
        bool drags;
    };
    Case const cases[] = {{400, 1, true}, {400, 4, false}, {400, 2, false}, {700, 1, false}};
    for (Case const& c : cases) {
        KbxRef<VskWindow> w = shownWindow(0);
        w->mouseMoveEvent(c.move_x, 300);
        w->mouseClickEvent(400, 300, c.button);
        EXPECT_EQ(w->dragging_, c.drags) << c.move_x << " button " << c.button;
    }
}

// A close key of -1 matches none of the keys here, so only Escape (27) closes. A key taken by the
// child, even Escape, does not reach the window's own check.
TEST_F(VskWindowTest, KeysGoToChildrenFirstThenCloseOnEscapeOrCloseKey) {
    struct Case {
        bool child_takes;
        int close_key, key;
        bool taken, closes;
    };
    Case const cases[] = {
        {true, -1, 27, true, false}, {false, -1, 27, true, true},  {false, 109, 109, true, true},
        {false, -1, 109, false, false}, {false, 109, 65, false, false},
    };
    for (Case const& c : cases) {
        KbxRef<VskWindow> w = shownWindow();
        std::vector<std::string> log;
        new Taker(w.get(), c.child_takes, &log, "edit");
        w->close_key_ = c.close_key;
        EXPECT_EQ(w->keyPressEvent(0, 0, c.key), c.taken) << c.key;
        EXPECT_EQ(w->isFadeOut(), c.closes) << c.key;
        // The child is asked exactly once in each case, also for the keys that close the window.
        EXPECT_EQ(log.size(), 1u);
    }
}

using VskPushButtonTest = WidgetClockTest;

// The state flips on the release, not on the press, so two full clicks lead through on and back to
// off.
TEST_F(VskPushButtonTest, ToggleFlipsOnEachReleaseOverIt) {
    KbxRef<Button> b = new Button(nullptr, 50, 50, 40, 20, nullptr, true);
    b->mouseMoveEvent(50, 50);
    EXPECT_TRUE(b->hover_);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(b->mouseClickEvent(50, 50, 1));
        EXPECT_TRUE(b->mouseReleaseEvent(50, 50, 1));
    }
    EXPECT_EQ(b->calls_, (std::vector<std::string>{"clicked", "released on", "clicked", "released off"}));
    EXPECT_FALSE(b->state_);
}

// The release looks only at the hover, not at where the press was, so it flips the toggle without
// a "clicked" before it.
TEST_F(VskPushButtonTest, ReleaseOverItAfterAPressElsewhereCallsReleasedAlone) {
    KbxRef<Button> b = new Button(nullptr, 50, 50, 40, 20, nullptr, true);
    b->mouseMoveEvent(200, 200);
    EXPECT_FALSE(b->mouseClickEvent(200, 200, 1));
    b->mouseMoveEvent(50, 50);
    EXPECT_TRUE(b->mouseReleaseEvent(50, 50, 1));
    EXPECT_EQ(b->calls_, (std::vector<std::string>{"released on"}));
    b->mouseMoveEvent(200, 200);
    EXPECT_FALSE(b->hover_);
    EXPECT_FALSE(b->mouseReleaseEvent(200, 200, 1));
}

TEST_F(VskPushButtonTest, ButtonInAWindowFollowsTheWindowsGuard) {
    KbxRef<VskWindow> w = new VskWindow(400, 300, 200, 100, "", 0);
    // The window's lower left corner is (300, 250), so (100, 50) puts the button's centre at (400,
    // 300), where the clicks go.
    Button* b = new Button(w.get(), 100, 50, 40, 20, nullptr, false);  // centred on the window
    w->mouseMoveEvent(400, 300);
    EXPECT_FALSE(w->mouseClickEvent(400, 300, 1));  // hidden
    w->show();
    // Repeated after show() because the hidden window refused the first move, and without a hover
    // the button would not take the press.
    w->mouseMoveEvent(400, 300);
    EXPECT_TRUE(w->mouseClickEvent(400, 300, 1));
    EXPECT_FALSE(w->dragging_);  // the button took it
    EXPECT_EQ(b->calls_, (std::vector<std::string>{"clicked"}));
}

// A horizontal slider centred at (200, 50), 100 x 12: the knob travels from
// 156.8 to 243.2.
class VskSliderTest : public ::testing::Test {
protected:
    // Built anew for each test, with the value at 0.5 and the knob in the middle at 200.
    KbxRef<VskSlider> slider_ = new VskSlider(nullptr, 200, 50, 100, 12, VskSlider::Horizontal);
    // A whole gesture in the order the slider needs: the move sets the hover, the press begins the
    // drag because of it, the drag sets the value and the release ends it.
    void drag(float from_x, float to_x) {
        slider_->mouseMoveEvent(from_x, 50);
        slider_->mouseClickEvent(from_x, 50, 1);
        slider_->mouseDragEvent(to_x, 50);
        slider_->mouseReleaseEvent(to_x, 50, 1);
    }
};

// The ends of the knob's travel lie half a knob inside the track: 152 + 4.8 = 156.8 for value 0
// and 248 - 4.8 = 243.2 for value 1. Values outside 0 to 1 are clamped.
TEST_F(VskSliderTest, TrackAndKnobEnds) {
    VskSlider::Track const t = slider_->track();
    EXPECT_FLOAT_EQ(t.s, 152);
    EXPECT_FLOAT_EQ(t.e, 248);
    EXPECT_FLOAT_EQ(t.k, 4.8f);
    EXPECT_FLOAT_EQ(slider_->slider_pos_, 200);  // built at 0.5
    slider_->setSliderVal(0);
    EXPECT_FLOAT_EQ(slider_->slider_pos_, 156.8f);
    slider_->setSliderVal(1);
    EXPECT_FLOAT_EQ(slider_->slider_pos_, 243.2f);
    slider_->setSliderVal(-3);
    EXPECT_FLOAT_EQ(slider_->slider_val_, 0);

    // The same lengths turned upright: the centre is 200 along y, so value 1 again lands on 243.2.
    KbxRef<VskSlider> v = new VskSlider(nullptr, 50, 200, 12, 100, VskSlider::Vertical);
    v->setSliderVal(1);
    EXPECT_FLOAT_EQ(v->slider_pos_, 243.2f);
}

TEST_F(VskSliderTest, DragsSetTheValueWithinTheEnds) {
    struct Case {
        float from, to, val;
    };
    // The value is the way from the lower end over the travel of 86.4: (178.4 - 156.8) / 86.4 =
    // 0.25. Targets beyond an end give 0 or 1.
    Case const cases[] = {{200, 10, 0}, {200, 400, 1}, {200, 156.8f, 0}, {200, 200, 0.5f}, {200, 178.4f, 0.25f}};
    for (Case const& c : cases) {
        slider_->setSliderVal(0.5f);
        drag(c.from, c.to);
        EXPECT_NEAR(slider_->slider_val_, c.val, 1e-5) << c.to;
        EXPECT_FALSE(slider_->dragging_);
    }
}

TEST_F(VskSliderTest, DragThatBeganOutsideNeverMovesIt) {
    slider_->setSliderVal(0.5f);
    slider_->mouseMoveEvent(200, 100);
    EXPECT_FALSE(slider_->mouseClickEvent(200, 100, 1));
    // The slider is now hovered, but the press missed it, so the drag and the release that follow
    // are refused.
    slider_->mouseMoveEvent(180, 50);  // passes over the slider
    EXPECT_FALSE(slider_->mouseDragEvent(180, 50));
    EXPECT_FALSE(slider_->mouseReleaseEvent(180, 50, 1));
    EXPECT_FLOAT_EQ(slider_->slider_val_, 0.5f);
}

// setVal() maps min_val_..max_val_ to 0..1 and clamps: 12 becomes (12 - 10) / 10 = 0.2, while 25
// would be 1.5 and becomes 1. getVal() maps back, 10 + 0.2 * 10 = 12.
TEST_F(VskSliderTest, SetValMapsTheRange) {
    slider_->min_val_ = 10;
    slider_->max_val_ = 20;
    struct Case {
        float v, val;
    };
    for (Case c : {Case{15, 0.5f}, Case{25, 1}, Case{5, 0}, Case{12, 0.2f}}) {
        slider_->setVal(c.v);
        EXPECT_FLOAT_EQ(slider_->slider_val_, c.val) << c.v;
    }
    EXPECT_FLOAT_EQ(slider_->getVal(), 12);
    slider_->max_val_ = 10;  // empty range: no division by zero
    slider_->setVal(10);
    EXPECT_FLOAT_EQ(slider_->slider_val_, 0);
}

TEST_F(VskSliderTest, KnobFillingTheTrackHasNoTravel) {
    // The scroll bar of a text that fits.
    slider_->setSliderVal(0.3f);
    // At size 1 the knob is as long as the track, both ends of its travel meet at 200, and a
    // position no longer tells a value. The value of 0.3 is therefore kept through the drags.
    slider_->setSliderSize(1);
    EXPECT_FLOAT_EQ(slider_->slider_pos_, 200);
    EXPECT_FLOAT_EQ(slider_->slider_val_, 0.3f);
    for (float to : {10.0f, 199.0f, 400.0f}) {
        drag(200, to);
        EXPECT_FLOAT_EQ(slider_->slider_val_, 0.3f) << to;
        EXPECT_FLOAT_EQ(slider_->slider_pos_, 200) << to;
    }
    slider_->setSliderSize(0.1f);
    // With a travel of 86.4 again, the kept value places the knob at 156.8 + 25.92 = 182.72.
    EXPECT_NEAR(slider_->slider_pos_, 156.8f + 0.3f * 86.4f, 1e-4);
}

}  // namespace
