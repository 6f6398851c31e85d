// The chat window with the data tree's fonts on llvmpipe: stamps, wrapped
// rows, the pop-up and its slow fade on the widget clock, typing with the
// autopilot holds of a fake flight, and peers' text shown as plain data.

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "GLTestSupport.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "windows/VskChatWindow.h"
#include "VskDataDir.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"
#include "WidgetGLFixture.h"

namespace {

// The ASCII codes of carriage return and escape, passed to keyPressEvent like typed characters.
constexpr int return_key = 13, escape = 27;

// A flight whose autopilot holds and chat sends are recorded.
class ChatFlight : public vttest::FakeFlightView {
public:
    // Reports success, so the window carries on as if the message had gone out.
    bool sendChatMessage(char const* text) override {
        log_.push_back(std::string("send ") + text);
        return true;
    }
    bool getAutoSpeed() const override { return speed_; }
    bool getAutoBank() const override { return bank_; }
    // The suffix marks an announced change. The tests expect plain entries such as "bank on", so
    // they also check that the window switches the holds without announcing it.
    void setAutoSpeed(bool on, bool announce) override {
        speed_ = on;
        log_.push_back(std::string("speed ") + (on ? "on" : "off") + (announce ? " announced" : ""));
    }
    void setAutoBank(bool on, bool announce) override {
        bank_ = on;
        log_.push_back(std::string("bank ") + (on ? "on" : "off") + (announce ? " announced" : ""));
    }
    // Open to the tests, which preset the holds to see which of them the window switches itself.
    bool speed_ = false, bank_ = false;
    std::vector<std::string> log_;
};

class VskChatWindowGLTest : public uitest::WidgetGLFixture {
protected:
    // The redraw times in the tests run on from this 100.0, as in 100.1 or 100.5.
    VskChatWindowGLTest() : WidgetGLFixture(100.0) {}
    void SetUp() override {
        WidgetGLFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // window would be built on a failed setup.
        if (HasFatalFailure()) return;
        // Centred on (128, 100) with size 240 by 150, so its left edge is at 128 - 120 = 8 and its
        // bottom at 100 - 75 = 25; the pixel test counts from these.
        chat_ = new VskChatWindow(&flight_, 128, 100, 240, 150, nullptr, VskWindow::CLOSE_BUTTON);
    }
    void TearDown() override {
        // Drops the test's reference before the base fixture is torn down, so the window is not
        // left to the member destructors that run afterwards.
        chat_ = nullptr;
        WidgetGLFixture::TearDown();
    }
    // The time is set before the redraw, so a test can step through a fade of many seconds without
    // waiting.
    void redrawAt(double t) {
        now_ = t;
        chat_->redrawEvent();
    }
    void keys(std::string const& text) {
        // The cast keeps bytes above 127 from becoming negative key codes where char is signed.
        for (char c : text) chat_->keyPressEvent(0, 0, static_cast<unsigned char>(c));
    }
    static float textWidth(std::string const& s) {
        float box[6];
        VskStyle::getDefaultFont()->getBBox(s, box);
        // Entries 0 and 3 are the left and right ends of the box. Measuring with the default font
        // keeps the expected widths free of fixed pixel numbers.
        return box[3] - box[0];
    }
    // The history's rows, oldest first.
    std::vector<VskChatMessageLine*> rows() const {
        // The history keeps its newest item first, hence the reverse walk. An item of another type
        // would come out as null.
        std::vector<VskChatMessageLine*> out;
        for (auto it = chat_->history_->items_.rbegin(); it != chat_->history_->items_.rend(); ++it)
            out.push_back(dynamic_cast<VskChatMessageLine*>(it->get()));
        return out;
    }
    NyxContext context_;
    ChatFlight flight_;
    KbxRef<VskChatWindow> chat_;
};

TEST(VskChatWindow, StampIsTheTimeOfDayCutToTheSecond) {
    struct Case {
        std::uint32_t ms;
        char const* stamp;
    };
    // The first case is 13 h 5 min 9 s = 47109 s, or 47109250 ms with the 250 that the stamp
    // drops.
    for (Case c : {Case{((13 * 60 + 5) * 60 + 9) * 1000 + 250, "13:05:09"}, Case{999, "00:00:00"},
                   Case{86399999, "23:59:59"}, Case{60000, "00:01:00"}})
        EXPECT_EQ(VskChatWindow::timeStamp(c.ms), c.stamp) << c.ms;
}

TEST_F(VskChatWindowGLTest, LongMessageWrapsEachRowWithStampAndSender) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "ridge" + std::to_string(i) + " ";
    text.pop_back();
    chat_->addMessageAt(47109250, "<Heidi>", text.c_str(), NyxColor4f(1, 1, 1, 1));
    auto const r = rows();
    ASSERT_GT(r.size(), 2u);
    // Wrapping sets aside 8 after the stamp and 8 after the sender, and repeats both on each row.
    float const prefix = textWidth("13:05:09") + 8 + textWidth("<Heidi>") + 8;
    float const room = 240 - 10 - 24;
    std::string joined;
    for (auto* row : r) {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->time_stamp_, "13:05:09");
        EXPECT_EQ(row->sender_, "<Heidi>");
        EXPECT_LE(prefix + row->width_, room) << row->text_;
        joined += row->text_;
    }
    // Each word keeps the space after it and the last one gains one, so the rows join up without a
    // lost or doubled word.
    EXPECT_EQ(joined, text + " ");
    // Without the prefix the first row would have held another word.
    std::string const next = r[1]->text_.substr(0, r[1]->text_.find(' ') + 1);
    // Together these two show that the stamp and sender count towards the width: the next word
    // fits the bare row but not the row with its prefix.
    EXPECT_GT(prefix + textWidth(r[0]->text_ + next), room);
    EXPECT_LT(textWidth(r[0]->text_ + next), room);
}

TEST_F(VskChatWindowGLTest, MessageWhileClosedPopsUpAtPointEightThenFadesAway) {
    chat_->addMessage("<Ann>", "thermal at the quarry");
    EXPECT_TRUE(chat_->isVisible());
    for (double t = 100.1; t < 100.45; t += 0.1) redrawAt(t);
    EXPECT_NEAR(chat_->fade_, 0.8, 1e-4);
    redrawAt(100.5);
    EXPECT_TRUE(chat_->isFadeOut());
    EXPECT_LT(chat_->fade_, 0.8f);
    redrawAt(112.5);
    // The fade falls by 1/30 a second, so 0.8 lasts 24 s. From the last redraw at full pop-up,
    // 100.4, to 112.5 are 12.1 s, and one late redraw must cover them all.
    EXPECT_NEAR(chat_->fade_, (24 - 12.1) / 30, 1e-3);
    // A further message brings it back up.
    chat_->addMessage("<Ann>", "still there");
    for (double t = 112.6; t < 113.3; t += 0.1) redrawAt(t);
    EXPECT_NEAR(chat_->fade_, 0.8, 0.02);
    EXPECT_TRUE(chat_->isFadeOut());
    double const popped = now_;
    // One second short of the 24 the window is still faintly there; two seconds later it has
    // closed itself.
    redrawAt(popped + 23);
    EXPECT_TRUE(chat_->isVisible());
    redrawAt(popped + 25);
    EXPECT_FALSE(chat_->isVisible());
    EXPECT_TRUE(flight_.log_.empty());
}

TEST_F(VskChatWindowGLTest, TypingHoldsTheGliderOnTheAutopilot) {
    flight_.options_.chat_autopilot = true;
    flight_.speed_ = true;  // on before: left on throughout
    EXPECT_FALSE(chat_->keyPressEvent(0, 0, return_key));  // hidden: no keys
    chat_->show();
    EXPECT_FALSE(chat_->keyPressEvent(0, 0, 'a'));  // not typing
    EXPECT_TRUE(chat_->keyPressEvent(0, 0, return_key));
    EXPECT_TRUE(chat_->input_mode_);
    // Only the bank hold is switched, because the speed hold was on already.
    EXPECT_EQ(flight_.log_, (std::vector<std::string>{"bank on"}));
    keys("hello");
    EXPECT_EQ(chat_->input_->text_, "hello");
    // A message while typing leaves the opacity alone.
    for (double t = 100.2; t < 101.5; t += 0.2) redrawAt(t);
    chat_->addMessage("<Bo>", "hi");
    redrawAt(101.7);
    EXPECT_FLOAT_EQ(chat_->fade_, 1);
    EXPECT_TRUE(chat_->keyPressEvent(0, 0, return_key));
    // The hold taken for typing is given back before the message goes out, and the speed hold,
    // which typing did not take, stays on.
    EXPECT_EQ(flight_.log_, (std::vector<std::string>{"bank on", "bank off", "send hello"}));
    EXPECT_FALSE(chat_->input_mode_);
    // Sending drops the opacity from 1 to 0.8 at once, where the slow fade of a pop-up begins.
    EXPECT_FLOAT_EQ(chat_->fade_, 0.8f);
    EXPECT_TRUE(chat_->isFadeOut());
    EXPECT_EQ(chat_->input_->text_, "");

    // Escape while typing closes quickly and leaves the holds on.
    flight_.log_.clear();
    // With both holds off, typing now has to take both.
    flight_.speed_ = flight_.bank_ = false;
    EXPECT_TRUE(chat_->keyPressEvent(0, 0, return_key));
    keys("abc");
    EXPECT_TRUE(chat_->keyPressEvent(0, 0, escape));
    EXPECT_FALSE(chat_->input_mode_);
    EXPECT_EQ(flight_.log_, (std::vector<std::string>{"speed on", "bank on"}));
    EXPECT_TRUE(flight_.speed_ && flight_.bank_);
    // One second is enough here, against the 24 of the slow fade.
    redrawAt(now_ + 1);
    EXPECT_FALSE(chat_->isVisible());

    // Without the option the holds are never touched. The line left by
    // Escape is still there to send; an empty line sends nothing.
    flight_.log_.clear();
    flight_.options_.chat_autopilot = false;
    chat_->show();
    chat_->keyPressEvent(0, 0, return_key);
    EXPECT_EQ(chat_->input_->text_, "abc");
    // Return opens and closes the line in turn: this one sends "abc", the next opens an empty line
    // and the last closes it with nothing to send.
    chat_->keyPressEvent(0, 0, return_key);
    chat_->keyPressEvent(0, 0, return_key);
    chat_->keyPressEvent(0, 0, return_key);
    EXPECT_EQ(flight_.log_, (std::vector<std::string>{"send abc"}));
}

TEST_F(VskChatWindowGLTest, TheWheelIsNeverTaken) {
    for (int i = 0; i < 30; ++i) chat_->addMessage("<Cy>", "line");
    // Makes sure the history overflows; with all rows in view the offset would stay 0 whatever the
    // wheel did.
    ASSERT_LT(chat_->history_->slider_->slider_size_, 1);
    // False leaves the wheel to others, even with the pointer over the window.
    EXPECT_FALSE(chat_->mouseWheelEvent(1, 128, 100, 0));
    EXPECT_FLOAT_EQ(chat_->history_->scrollOffset(), 0);
}

TEST_F(VskChatWindowGLTest, PeersTextIsShownAsDataAndNeverRunAsACommand) {
    // Conversions in both sender and text, plus a leading slash: each must come out letter for
    // letter, and nothing may reach the flight.
    chat_->addMessageAt(0, "<%s%n%x>", "/debug %s%s%n %99999d", NyxColor4f(1, 1, 1, 1));
    std::string joined;
    for (auto* row : rows()) {
        EXPECT_EQ(row->sender_, "<%s%n%x>");
        joined += row->text_;
    }
    EXPECT_EQ(joined, "/debug %s%s%n %99999d ");
    EXPECT_TRUE(flight_.log_.empty());
    size_t const before = rows().size();
    chat_->addMessage(nullptr, nullptr);  // nothing to show still takes a row
    EXPECT_EQ(rows().size(), before + 1);
}

TEST_F(VskChatWindowGLTest, RowDrawsAYellowStampAndSenderBeforeTheText) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    chat_->show();
    redrawAt(101);
    chat_->addMessageAt(0, "<Al>", "WWWW", NyxColor4f(1, 1, 1, 1));
    // Wipes the earlier redraw, so the pixels counted below come from the frame with the message.
    glClear(GL_COLOR_BUFFER_BIT);
    redrawAt(101.1);
    // The row's baseline 4 + 5 up from the history's bottom (window bottom
    // 25, plus 32), its text 5 in from the window's left edge (8).
    int const y0 = 25 + 32 + 9, x0 = 8 + 5;
    // Rows are drawn with gaps of 5, narrower than the 8 that wrapping reserves, so the text
    // starts a little before the reserved width ends.
    int const text_x = x0 + int(textWidth("00:00:00") + 5 + textWidth("<Al>") + 5);
    int yellow = 0, white = 0;
    for (int y = y0; y < y0 + 10; ++y) {
        // Stops 2 pixels short of the text, to keep the edge of its first letter out of the yellow
        // count.
        for (int x = x0; x < text_x - 2; ++x) {
            auto const p = readPixel(x, y);
            // Yellow is strong red and green with weak blue; the white test below differs only in
            // asking for strong blue.
            if (p[0] > 150 && p[1] > 150 && p[2] < 120) ++yellow;
        }
        for (int x = text_x; x < text_x + int(textWidth("WWWW")); ++x) {
            auto const p = readPixel(x, y);
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++white;
        }
    }
    EXPECT_GT(yellow, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
