#pragma once
// What the flight's window and menu tests share: a GL context, the data
// directory's fonts for the widget style, a widget clock the test moves,
// and the options put back afterwards.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"
#include "windows/VskChatWindow.h"

class FlightUITest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        ASSERT_TRUE(VskStyle::init(12));
        VskWidgetClock::setSource([this] { return now_; });
    }
    void TearDown() override {
        VskWidgetClock::setSource(nullptr);
        VskStyle::cleanup();
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        VskApplication::opts_ = saved_opts_;
        vttest::GLContextTest::TearDown();
    }
    // The chat's rows oldest first, as "sender text" (each row's text ends
    // with the blank the window adds).
    static std::vector<std::string> chatRows(VskFlightModule const& flight) {
        std::vector<std::string> out;
        auto const& items = flight.chat_window_->history_->items_;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            auto* line = dynamic_cast<VskChatMessageLine*>(it->get());
            out.push_back(line ? line->sender_ + " " + line->text_ : "?");
        }
        return out;
    }

    NyxContext context_;
    double now_ = 5.0;
    VskOptions saved_opts_;
};
