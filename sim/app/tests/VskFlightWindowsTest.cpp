// The flight's chat and help windows: set up from the data directory, the
// chat's own lines echoed or run as "/" commands, keys reaching the open
// chat before any binding, and the windows drawn over the frame.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FlightUITest.h"
#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "TestSupport.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"

namespace {

using ::testing::Contains;

class VskFlightWindowsTest : public FlightUITest {
protected:
    void SetUp() override {
        FlightUITest::SetUp();
        VskApplication::opts_.screen_width = 1024;
        VskApplication::opts_.screen_height = 768;
        VskApplication::opts_.show_help_on_startup = false;
        VskApplication::opts_.debug_mode = false;
        // Wide enough for the whole chat window from the left edge on.
        flight_.resizeEvent(400, height);
    }
    std::vector<std::string> chatRows() const { return FlightUITest::chatRows(flight_); }
    VskFlightModule flight_{nullptr};
};

TEST_F(VskFlightWindowsTest, HelpFileReadOrTheFlightGoesWithoutHelp) {
    VskApplication::opts_.show_help_on_startup = true;
    flight_.initWindows();
    ASSERT_TRUE(flight_.chat_window_);
    EXPECT_FLOAT_EQ(flight_.chat_window_->x_, 200);
    flight_.resizeEvent(600, height);  // kept at the middle
    EXPECT_FLOAT_EQ(flight_.chat_window_->x_, 300);
    flight_.resizeEvent(400, height);
    EXPECT_FLOAT_EQ(flight_.chat_window_->y_, 100);
    ASSERT_TRUE(flight_.help_window_);
    EXPECT_FLOAT_EQ(flight_.help_window_->x_, 512);
    EXPECT_FLOAT_EQ(flight_.help_window_->y_, 384);
    EXPECT_GT(flight_.help_window_->text_widget_->items_.size(), 20u);
    ASSERT_EQ(flight_.windows_.windows_.size(), 1u);  // shown at the start
    EXPECT_EQ(flight_.windows_.windows_[0].get(), flight_.help_window_.get());

    vttest::TempDir empty;
    Vsk::data_dir = empty.path();
    VskFlightModule bare(nullptr);  // never resized: the options' screen

    LogCapture log;
    bare.initWindows();
    EXPECT_THAT(log.texts(), Contains("Failed to open help file!"));
    EXPECT_FALSE(bare.help_window_);
    ASSERT_TRUE(bare.chat_window_);
    EXPECT_FLOAT_EQ(bare.chat_window_->x_, 512);
    EXPECT_TRUE(bare.windows_.windows_.empty());
}

TEST_F(VskFlightWindowsTest, OwnLinesAreEchoedAndSlashLinesRunLocally) {
    flight_.initWindows();
    flight_.nick_ = "Heidi";
    EXPECT_TRUE(flight_.sendChatMessage("wave at %s the ridge"));
    EXPECT_TRUE(flight_.sendChatMessage("/debug"));
    EXPECT_TRUE(VskApplication::opts_.debug_mode);
    EXPECT_TRUE(flight_.sendChatMessage("/debug"));
    EXPECT_FALSE(VskApplication::opts_.debug_mode);
    EXPECT_TRUE(flight_.sendChatMessage("/nonsense"));
    EXPECT_EQ(chatRows(), (std::vector<std::string>{"<Heidi> wave at %s the ridge ", "<system> Debug mode on ",
                                                    "<system> Debug mode off "}));
    EXPECT_TRUE(flight_.sendChatMessage("/cpu"));
    EXPECT_EQ(chatRows().back().substr(0, 28), "<system> Current CPU Speed: ");
    // A peer's line is shown, never run.
    flight_.chat_window_->addMessage("<Bo>", "/debug");
    EXPECT_FALSE(VskApplication::opts_.debug_mode);
}

TEST_F(VskFlightWindowsTest, TypingGoesToTheChatBeforeAnyBindingThenShowsTheLine) {
    flight_.initWindows();
    flight_.nick_ = "Ann";
    VskChatWindow& chat = *flight_.chat_window_;
    chat.show();
    chat.enterInputMode();
    for (char c : std::string("hi p")) flight_.keyPressEvent(10, 10, c);
    EXPECT_EQ(chat.input_->text_, "hi p");
    flight_.keyPressEvent(10, 10, 13);
    EXPECT_EQ(chatRows(), (std::vector<std::string>{"<Ann> hi p "}));
    EXPECT_FALSE(chat.input_mode_);

    // Drawn over the frame: the row's yellow stamp on the screen, and the
    // help window leaves the stack once hidden.
    flight_.help_window_->show();
    flight_.windows_.add(flight_.help_window_.get());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    now_ += 0.3;
    flight_.drawWindows();
    int yellow = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < width; ++x) {
            auto const p = readPixel(x, y);
            if (p[0] > 120 && p[1] > 120 && p[2] < 100) ++yellow;
        }
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(flight_.windows_.windows_.size(), 1u);
    flight_.help_window_->hide();
    now_ += 1;
    flight_.drawWindows();
    flight_.drawWindows();
    EXPECT_TRUE(flight_.windows_.windows_.empty());
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
