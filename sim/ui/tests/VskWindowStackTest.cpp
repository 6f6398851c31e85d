// Window events of a screen reaching its widget windows: front first (keys:
// the window shown last first), y turned upwards, stopping at the first
// window that takes the event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KbxRef.h"
#include "controls/VskPushButton.h"
#include "widgets/VskWidgetClock.h"
#include "widgets/VskWindowStack.h"

namespace {

// A button filling its window, recording the window's name on each click.
class NamedButton : public VskPushButton {
public:
    NamedButton(VskWindow* w, std::string name, std::vector<std::string>* log)
        : VskPushButton(w, 0.5f * w->width_, 0.5f * w->height_, w->width_, w->height_, nullptr, false),
          name_(std::move(name)),
          log_(log) {}
    void clicked(float x, float y, int) override { log_->push_back(name_ + " " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void released(float, float, int) override {}
    std::string name_;
    std::vector<std::string>* log_;
};

class VskWindowStackTest : public ::testing::Test {
protected:
    void SetUp() override { stack_.setHeight(768); }
    // A shown window of 200 x 100 centred at (x, y), y up.
    VskWindow* window(std::string const& name, float x, float y) {
        KbxRef<VskWindow> w = new VskWindow(x, y, 200, 100, name.c_str(), 2);
        new NamedButton(w.get(), name, &log_);
        w->show();
        windows_.push_back(w);
        return w.get();
    }
    // Move and press, as the window delivers them.
    bool click(int x, int y) {
        stack_.mouseMoveEvent(x, y);
        return stack_.mouseClickEvent(x, y, 1);
    }
    VskWindowStack stack_;
    std::vector<KbxRef<VskWindow>> windows_;
    std::vector<std::string> log_;
};

TEST_F(VskWindowStackTest, FrontWindowTakesTheClickWithYFromTheBottom) {
    stack_.add(window("first", 400, 600));
    stack_.add(window("second", 450, 620));  // overlaps the first
    // y 168 from the top is 600 from the bottom.
    EXPECT_TRUE(click(400, 168));
    EXPECT_EQ(log_, (std::vector<std::string>{"first 400,600"}));
    // Below the first window only the second lies.
    log_.clear();
    EXPECT_TRUE(click(520, 768 - 660));
    EXPECT_EQ(log_, (std::vector<std::string>{"second 520,660"}));
    // Nothing there: the screen keeps the click.
    log_.clear();
    EXPECT_FALSE(click(100, 700));
    EXPECT_TRUE(log_.empty());
}

TEST_F(VskWindowStackTest, ChatFirstHiddenAndRemovedWindowsSkipped) {
    VskWindow* first = window("first", 400, 600);
    VskWindow* chat = window("chat", 400, 600);
    stack_.add(first);
    stack_.add(window("second", 400, 600));
    stack_.setChatWindow(chat);
    EXPECT_TRUE(click(400, 168));
    chat->hide();
    VskWidgetClock::setSource([] { return 1e6; });  // long past the fade
    stack_.redraw();
    VskWidgetClock::setSource(nullptr);
    EXPECT_TRUE(click(400, 168));
    stack_.remove(first);
    EXPECT_TRUE(click(400, 168));
    EXPECT_EQ(log_, (std::vector<std::string>{"chat 400,600", "first 400,600", "second 400,600"}));
}

TEST_F(VskWindowStackTest, DragAndReleaseReachTheDraggedWindow) {
    VskWindow* w = window("plain", 400, 600);
    w->children_.clear();
    stack_.add(w);
    stack_.mouseMoveEvent(400, 168);
    EXPECT_FALSE(stack_.mouseClickEvent(400, 168, 1));  // a drag starts, the click is left to the screen
    EXPECT_TRUE(stack_.mouseDragEvent(420, 148));
    EXPECT_TRUE(stack_.mouseReleaseEvent(420, 148, 1));
    EXPECT_FLOAT_EQ(w->x_, 420);
    EXPECT_FLOAT_EQ(w->y_, 620);
    EXPECT_TRUE(stack_.keyPressEvent(0, 0, 27));
    EXPECT_TRUE(w->isFadeOut());
}

TEST_F(VskWindowStackTest, KeysReachTheWindowShownLastWhateverTheListOrder) {
    VskWindow* chat = window("chat", 400, 600);
    VskWindow* first = window("first", 400, 600);
    VskWindow* second = window("second", 400, 600);
    stack_.setChatWindow(chat);
    stack_.add(first);
    stack_.add(second);
    // Shown again: on top for keys, though clicks still reach the chat.
    first->show();
    EXPECT_TRUE(stack_.keyPressEvent(0, 0, 27));
    EXPECT_TRUE(first->isFadeOut());
    EXPECT_FALSE(second->isFadeOut());
    EXPECT_FALSE(chat->isFadeOut());
    EXPECT_TRUE(click(400, 168));
    EXPECT_EQ(log_, (std::vector<std::string>{"chat 400,600"}));
    // Once it has faded out, the one shown before it.
    VskWidgetClock::setSource([] { return 1e6; });
    stack_.redraw();
    VskWidgetClock::setSource(nullptr);
    ASSERT_FALSE(first->isVisible());
    EXPECT_TRUE(stack_.keyPressEvent(0, 0, 27));
    EXPECT_TRUE(second->isFadeOut());
    EXPECT_FALSE(chat->isFadeOut());
}

TEST_F(VskWindowStackTest, HiddenWindowsLeaveWidgetsThatAreNoWindowsStay) {
    // A bar-like widget hides itself by clearing visible_ and shows again
    // later: dropping it would lose it for good.
    KbxRef<VskWidget> bar = new VskWidget(nullptr, 0, 0, 0, 30);
    VskWindow* w = window("plain", 400, 600);
    stack_.add(bar.get());
    stack_.add(w);
    w->visible_ = false;
    stack_.dropHidden();
    ASSERT_EQ(stack_.windows_.size(), 1u);
    EXPECT_EQ(stack_.windows_[0].get(), bar.get());
}

}  // namespace
