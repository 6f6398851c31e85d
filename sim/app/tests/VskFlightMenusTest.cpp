// The flight's menus: the menu bar's entries acting as their keys through
// the window stack, the waypoint menus and the radio frequency dialog
// opened by keys.

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FlightUITest.h"
#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "flight/VskFlightModule.h"
#include "menus/VskFrqDialog.h"
#include "menus/VskWaypointMenu.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"

namespace {

using F = VskKeyboard::Function;

class VskFlightMenusTest : public FlightUITest {
protected:
    void SetUp() override {
        FlightUITest::SetUp();
        for (auto [f, key] : {std::pair{F::pause, int('p')}, std::pair{F::nav_menu, int('n')},
                              std::pair{F::nav_alpha_menu, int('N')}, std::pair{F::set_comm_frq_key, 100063},
                              std::pair{F::inside_view, 1002}})
            app_.keyboard_.setBinding(f, key);
        flight_.resizeEvent(1024, 768);
        flight_.initMenuBar();
    }
    void TearDown() override {
        VskApplication::s_app_ptr_ = nullptr;
        FlightUITest::TearDown();
    }
    // A frame of the windows (fades advance a second).
    void frame() {
        now_ += 1;
        flight_.drawWindows();
    }
    // Move, press and release at window pixels (y down), as the window
    // delivers them.
    void click(int x, int y) {
        flight_.mouseMoveEvent(x, y);
        flight_.mouseClickEvent(x, y, 1);
        flight_.mouseReleaseEvent(x, y, 1);
    }
    VskPopupMenu* menu(int i) {
        int n = 0;
        for (auto const& c : flight_.menu_bar_->children_)
            if (auto* m = dynamic_cast<VskPopupMenu*>(c.get()); m && n++ == i) return m;
        return nullptr;
    }
    template <class W>
    W* topWindow() {
        return flight_.windows_.windows_.empty() ? nullptr : dynamic_cast<W*>(flight_.windows_.windows_.back().get());
    }
    VskApplication app_;
    VskFlightModule flight_{&app_};
};

TEST_F(VskFlightMenusTest, ApplicationPauseActsAsItsKeyThroughTheBar) {
    ASSERT_TRUE(flight_.menu_bar_);
    EXPECT_EQ(flight_.windows_.windows_.back().get(), flight_.menu_bar_.get());
    VskPopupMenu* app_menu = menu(0);
    VskPopupMenu* camera = menu(1);
    ASSERT_NE(camera, nullptr);
    std::vector<std::string> texts;
    for (VskPopupMenu* m : {app_menu, camera})
        for (VskMenuItem* it : m->items_) texts.push_back(it->text_);
    EXPECT_EQ(texts, (std::vector<std::string>{"Screenshot", "Pause", "Exit", "Cockpit", "External", "Fixed", "Flyby",
                                               "Chase", "Overview", "Screensaver"}));
    EXPECT_EQ(static_cast<VskMenuBarItem*>(app_menu->items_[1])->key_, 'p');
    EXPECT_EQ(static_cast<VskMenuBarItem*>(camera->items_[0])->key_, 1002);
    EXPECT_FLOAT_EQ(app_menu->item_width_, 100);

    // Held at the start: the bar shows with the pointer at the bottom.
    flight_.mouseMoveEvent(500, 760);
    frame();
    EXPECT_TRUE(flight_.menu_bar_->visible_);
    flight_.pause(false);
    frame();
    frame();
    EXPECT_FALSE(flight_.menu_bar_->visible_);

    // The pointer at the top: the bar; a click on Application opens its
    // menu; a click on its second row pauses as the key does.
    flight_.mouseMoveEvent(70, 15);
    frame();
    click(70, 15);
    ASSERT_TRUE(app_menu->isVisible());
    frame();
    int const pause_y = static_cast<int>(768 - (app_menu->gridTop() - 1.5f * app_menu->rowPitch()));
    click(70, pause_y);
    EXPECT_TRUE(flight_.paused_);
    EXPECT_TRUE(app_menu->isFadeOut());
    VskFlightModule by_key(&app_);
    by_key.pause(false);
    by_key.keyPressEvent(0, 0, 'p');
    EXPECT_TRUE(by_key.paused_);
    auto texts_of = [](VskFlightModule const& f) {
        std::vector<std::string> out;
        for (auto const& n : f.notices()) out.push_back(n.text);
        return out;
    };
    EXPECT_EQ(texts_of(flight_), texts_of(by_key));
    EXPECT_TRUE(std::ranges::count(texts_of(flight_), VskFlightModule::pause_text) == 1);

    // Keys pass the bar: escape leaves its menu open (it is still fading
    // here, so shown again first).
    click(70, 15);
    ASSERT_FALSE(app_menu->isFadeOut());
    flight_.keyPressEvent(0, 0, 27);
    EXPECT_FALSE(app_menu->isFadeOut());
}

TEST_F(VskFlightMenusTest, AnEntryOfAnUnboundKeyDoesNothing) {
    // "Screenshot" and "Exit" unbound (-1): sent, -1 would match "quit".
    ASSERT_EQ(app_.keyboard_.binding(F::quit), VskKeyboard::unbound_code);
    menu(0)->items_[0]->select();
    menu(0)->items_[2]->select();
    EXPECT_FALSE(flight_.quit_pending_);
    EXPECT_FALSE(flight_.screenshot_pending_);
}

TEST_F(VskFlightMenusTest, NavigationKeysOpenTheWaypointMenusInTheirOrder) {
    VskAircraft glider;
    glider.lat_ = 44.2;
    glider.lon_ = 5.9;
    glider.alt_ = 1200;
    flight_.player_aircraft_ = &glider;
    auto wp = [](char const* name, double lat, double elev) {
        VskWayPoint p;
        p.name = name;
        p.latitude = lat;
        p.longitude = 5.9;
        p.elevation = elev;
        return p;
    };
    app_.waypoints_.wps_ = {wp("Summit", 44.31, 2100), wp("Airfield", 44.2, 540), wp("Lake", 44.16, 0)};

    flight_.keyPressEvent(0, 0, 'n');
    auto* by_distance = topWindow<VskWaypointMenu>();
    ASSERT_NE(by_distance, nullptr);
    EXPECT_EQ(by_distance->title_, "Navigate To: (sorted by distance)");
    EXPECT_FLOAT_EQ(by_distance->x_, 512);
    EXPECT_FLOAT_EQ(by_distance->y_, 384);
    std::vector<std::string> rows;
    for (VskMenuItem* it : by_distance->items_) rows.push_back(it->text_);
    EXPECT_EQ(rows, (std::vector<std::string>{"Airfield", "Lake", "Summit"}));
    auto* lake = static_cast<VskWaypointMenuItem*>(by_distance->items_[1]);
    EXPECT_NEAR(lake->distance_, 0.04 * 60 * 1852, 1);
    EXPECT_FALSE(lake->reachable());  // elevation unknown (0)

    // Down to the second row, Return: the player's waypoint.
    flight_.keyPressEvent(0, 0, 1103);
    flight_.keyPressEvent(0, 0, 1103);
    flight_.keyPressEvent(0, 0, 13);
    ASSERT_NE(glider.waypoint_, nullptr);
    EXPECT_EQ(glider.waypoint_->name, "Lake");
    EXPECT_TRUE(by_distance->isFadeOut());

    flight_.keyPressEvent(0, 0, 'N');
    auto* by_name = topWindow<VskWaypointMenu>();
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name->title_, "Navigate To: (sorted alphabetically)");
    EXPECT_EQ(by_name->items_.front()->text_, "Airfield");
    EXPECT_EQ(by_name->items_.back()->text_, "Summit");
    // Its own key closes it.
    flight_.keyPressEvent(0, 0, 'N');
    EXPECT_TRUE(by_name->isFadeOut());
    flight_.player_aircraft_ = nullptr;
}

TEST_F(VskFlightMenusTest, TheFrequencyDialogTunesTheRadio) {
    EXPECT_EQ(flight_.comm_channel_, 188);
    flight_.keyPressEvent(0, 0, 100063);
    auto* dialog = topWindow<VskFrqDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->edit_->text_, "122.70");
    for (int i = 0; i < 6; ++i) flight_.keyPressEvent(0, 0, 8);
    for (char c : std::string("118.05")) flight_.keyPressEvent(0, 0, c);
    flight_.keyPressEvent(0, 0, 13);
    EXPECT_EQ(flight_.comm_channel_, 2);
    EXPECT_TRUE(dialog->isFadeOut());
}

TEST_F(VskFlightMenusTest, TheFrequencyDialogTakesReturnFromAChatBelowIt) {
    // Return and the typing reach the dialog opened last, whether a peer's
    // line popped the chat up or the chat was opened for typing before.
    app_.keyboard_.setBinding(F::chat, int('t'));
    struct Case {
        bool typing;
        char const* typed;
    };
    for (Case const c : {Case{false, ""}, Case{true, "hel"}}) {
        SCOPED_TRACE(c.typed);
        flight_.comm_channel_ = 188;
        flight_.initWindows();
        flight_.nick_ = "Ann";
        VskChatWindow& chat = *flight_.chat_window_;
        if (c.typing) {
            flight_.keyPressEvent(0, 0, 't');
            for (char const* k = c.typed; *k; ++k) flight_.keyPressEvent(0, 0, *k);
        }
        chat.addMessage("<Bo>", "thermal over the quarry");  // as a peer's line arrives
        ASSERT_TRUE(chat.isVisible());
        ASSERT_EQ(chat.input_mode_, c.typing);

        flight_.keyPressEvent(0, 0, 100063);
        auto* dialog = topWindow<VskFrqDialog>();
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < 6; ++i) flight_.keyPressEvent(0, 0, 8);
        for (char k : std::string("118.05")) flight_.keyPressEvent(0, 0, k);
        flight_.keyPressEvent(0, 0, 13);
        EXPECT_EQ(flight_.comm_channel_, 2);
        EXPECT_TRUE(dialog->isFadeOut());
        EXPECT_EQ(chat.input_mode_, c.typing);
        EXPECT_EQ(chat.input_->text_, c.typed);
        EXPECT_EQ(chatRows(flight_), (std::vector<std::string>{"<Bo> thermal over the quarry "}));

        // With the dialog gone, Return is the chat's again.
        frame();
        frame();
        flight_.keyPressEvent(0, 0, 13);
        EXPECT_EQ(chat.input_mode_, !c.typing);
        if (c.typing) {
            EXPECT_EQ(chatRows(flight_).back(), "<Ann> hel ");
        }
        chat.hide();
        frame();
    }
}

}  // namespace
