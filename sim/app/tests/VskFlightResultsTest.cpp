// The flight's aircraft menus, results menu and standings plot: opened by
// their keys and remote words, what their entries do, and results menus
// that never keep a row of an aircraft that has left, wherever they are
// held.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FlightUITest.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskMPAircraft.h"
#include "flight/VskFlightModule.h"
#include "menus/VskAircraftMenu.h"
#include "results/VskResultsMenu.h"
#include "results/VskStandingsPlot.h"
#include "task/VskTask.h"

namespace {

using F = VskKeyboard::Function;

// Opens a flight's menus and standings plot by key events and remote words, then looks at the
// window list, the menu entries and the cameras for the result. SetUp() binds the keys and fills
// the flight with the player, a second aircraft and a peer gone silent. Tests pick entries with
// select(), and move now_ on before drawing where a fade or a refresh needs time to pass.
// windows() and top() find windows by their dynamic type; the pointers they return belong to the
// flight's list and are good only while the window stays in it.
class VskFlightResultsTest : public FlightUITest {
protected:
    void SetUp() override {
        FlightUITest::SetUp();
        // The web output checks count on this interval: 10 when the menu is opened by key, 8.5 by
        // remote.
        VskApplication::opts_.web_output_interval = 10.0;
        // The same codes are sent through keyPressEvent() and compared with close_key_, so a
        // window closes with the key bound to open it.
        for (auto [f, key] : {std::pair{F::select_aircraft, 9}, std::pair{F::select_padlock, 100009},
                              std::pair{F::results_menu, int('o')}, std::pair{F::standings_plot, 100111}})
            app_.keyboard_.setBinding(f, key);
        flight_.resizeEvent(1024, 768);
        player_ = add("PL", "Std Cirrus");
        flight_.player_aircraft_ = player_;
        // Added second, so it is items_[1] in the aircraft menus; the tests pick it by that index.
        a_ = add("A", "LS 8");
        auto peer = new VskMPAircraft;
        peer->type_ = "Ventus 2";
        peer->last_fix_.time_ = 100;
        peer->curr_time_ = 125;  // silent for 25 s
        flight_.addAircraft(peer);
        flight_.setCurrentAircraft(player_);
    }
    void TearDown() override {
        // The pointer is static and app_ is a member that dies with the fixture, so it is cleared
        // before it could dangle into the next test.
        VskApplication::s_app_ptr_ = nullptr;
        FlightUITest::TearDown();
    }
    // The flight owns the result until removeAircraft() takes it out; after that the test has to
    // delete it.
    VskAircraft* add(char const* comp, char const* type) {
        auto* a = new VskAircraft;  // the flight deletes it
        a->comp_id_ = comp;
        a->type_ = type;
        flight_.addAircraft(a);
        return a;
    }
    template <class W>
    std::vector<W*> windows() {
        std::vector<W*> out;
        for (auto const& w : flight_.windows_.windows_)
            if (auto* x = dynamic_cast<W*>(w.get())) out.push_back(x);
        return out;
    }
    template <class W>
    W* top() {
        // Null both for an empty list and for a last window of another type, so one ASSERT_NE
        // checks that a window opened and that it is the right kind.
        return flight_.windows_.windows_.empty() ? nullptr : dynamic_cast<W*>(flight_.windows_.windows_.back().get());
    }
    static std::vector<std::string> rows(VskResultsMenu const& m) {
        std::vector<std::string> out;
        // Reads through each row's aircraft pointer, so every row must belong to a living aircraft
        // when this is called.
        for (VskMenuItem const* it : m.items_) out.push_back(static_cast<VskResultsMenuItem const*>(it)->aircraft_->comp_id_);
        return out;
    }

    VskApplication app_;
    // Takes the address of app_, which is therefore declared first and destroyed last.
    VskFlightModule flight_{&app_};
    VskAircraft* player_ = nullptr;
    VskAircraft* a_ = nullptr;
};

TEST_F(VskFlightResultsTest, AircraftMenusByTheirKeys) {
    struct Case {
        int key;
        char const* title;
        bool padlock;
    };
    for (Case c : {Case{9, "Select Aircraft", false}, Case{100009, "Select Target Aircraft", true}}) {
        SCOPED_TRACE(c.title);
        // Reset in each round so that the check below shows the selection itself turned following
        // on.
        flight_.overview_cam_.following_ = false;
        flight_.keyPressEvent(0, 0, c.key);
        auto* menu = top<VskPopupMenu>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title_, c.title);
        EXPECT_EQ(menu->close_key_, c.key);
        EXPECT_TRUE(menu->isVisible());
        std::vector<std::string> texts;
        for (VskMenuItem* it : menu->items_) texts.push_back(it->text_);
        // The silent peer is left out.
        EXPECT_EQ(texts, (std::vector<std::string>{"Std Cirrus (PL)", "LS 8 (A)"}));
        menu->items_[1]->select();
        if (c.padlock) {
            // The end of the aircraft list means no padlock target. Choosing a target must leave
            // the viewed aircraft as it was.
            ASSERT_NE(flight_.padlock_it_, flight_.aircraft_list_.end());
            EXPECT_EQ(*flight_.padlock_it_, a_);
            EXPECT_EQ(flight_.curr_aircraft_, player_);
        } else {
            EXPECT_EQ(flight_.curr_aircraft_, a_);
            EXPECT_TRUE(flight_.overview_cam_.following_);
        }
        flight_.setCurrentAircraft(player_);
    }
}

TEST_F(VskFlightResultsTest, AnEntryWhoseAircraftLeftDoesNothing) {
    flight_.keyPressEvent(0, 0, 9);
    auto* views = top<VskPopupMenu>();
    flight_.keyPressEvent(0, 0, 100009);
    auto* padlocks = top<VskPopupMenu>();
    ASSERT_TRUE(views && padlocks && views != padlocks);
    // Removed from the flight first and deleted after, so the flight never lists a dead aircraft.
    // Both menus stay open with their old entries.
    flight_.removeAircraft(a_);
    delete a_;
    // Still the entry for the deleted aircraft: selecting it must find out that the aircraft is
    // gone without reading from it.
    views->items_[1]->select();
    padlocks->items_[1]->select();
    EXPECT_EQ(flight_.curr_aircraft_, player_);
    EXPECT_EQ(flight_.padlock_it_, flight_.aircraft_list_.end());
    EXPECT_FALSE(flight_.overview_cam_.following_);
}

TEST_F(VskFlightResultsTest, ResultsKeyAndRemoteWords) {
    EXPECT_FALSE(flight_.isResultsMenuOpen());
    app_.web_output_time_ = 0;
    flight_.keyPressEvent(0, 0, 'o');
    auto* menu = top<VskResultsMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->close_key_, 'o');
    EXPECT_TRUE(flight_.isResultsMenuOpen());
    EXPECT_DOUBLE_EQ(app_.web_output_time_, 10.0);  // the web image at the next frame
    // A second by the remote: not while one is open.
    flight_.parseRemoteControl("RSLT 1\n");
    EXPECT_EQ(windows<VskResultsMenu>().size(), 1u);
    flight_.parseRemoteControl("RSLT 0\n");
    // Closing only starts the fade; the window leaves the list when it is drawn after time has
    // passed. From there on the test looks menus up afresh instead of using this pointer.
    EXPECT_TRUE(menu->isFadeOut());
    now_ += 1;
    flight_.drawWindows();
    EXPECT_FALSE(flight_.isResultsMenuOpen());
    flight_.parseRemoteControl("RSLT 1\n");
    ASSERT_EQ(windows<VskResultsMenu>().size(), 1u);
    EXPECT_EQ(windows<VskResultsMenu>()[0]->close_key_, 'o');
    // Opened by the remote, the counter is left 1.5 short of the interval, where the key set it to
    // the full 10.
    EXPECT_DOUBLE_EQ(app_.web_output_time_, 10.0 - 1.5);
    // A bad argument does nothing.
    flight_.parseRemoteControl("RSLT x\n");
    EXPECT_EQ(windows<VskResultsMenu>().size(), 1u);
}

TEST_F(VskFlightResultsTest, StandingsPlotOnlyWithATask) {
    // No task: the key is taken, nothing opens; neither by the remote.
    std::size_t const before = flight_.windows_.windows_.size();
    flight_.keyPressEvent(0, 0, 100111);
    flight_.parseRemoteControl("SPLT 1\n");
    EXPECT_EQ(flight_.windows_.windows_.size(), before);

    player_->task_ = new VskTask;
    flight_.keyPressEvent(0, 0, 100111);
    auto* plot = top<VskStandingsPlot>();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->close_key_, 100111);
    EXPECT_FLOAT_EQ(plot->width_, 800);
    EXPECT_FLOAT_EQ(plot->height_, 600);
    // The plot is placed by its centre: half of 1024 by 768 is 512, 384.
    EXPECT_FLOAT_EQ(plot->x_, 512);
    EXPECT_FLOAT_EQ(plot->y_, 384);
    flight_.parseRemoteControl("SPLT 1\n");  // no check for one open
    ASSERT_EQ(windows<VskStandingsPlot>().size(), 2u);
    EXPECT_EQ(windows<VskStandingsPlot>()[1]->close_key_, 100111);
    flight_.parseRemoteControl("SPLT 0\n");
    // One word closes both plots, not just the newest.
    for (auto* p : windows<VskStandingsPlot>()) EXPECT_TRUE(p->isFadeOut());
}

TEST_F(VskFlightResultsTest, ALeavingAircraftLeavesEveryResultsMenu) {
    VskAircraft* b = add("B", "LS 8");
    // All three get a task; the silent peer has none and no row in the counts below.
    for (VskAircraft* x : {player_, a_, b}) x->task_ = new VskTask;
    flight_.keyPressEvent(0, 0, 'o');
    auto* listed = top<VskResultsMenu>();
    ASSERT_NE(listed, nullptr);
    // Held outside the flight's windows, as the map holds its window.
    KbxRef<VskResultsMenu> held = new VskResultsMenu(512, 384, &flight_);
    held->show();
    now_ += 1;
    flight_.drawWindows();
    // drawWindows() does not reach a menu outside the flight's list, so this one is redrawn by
    // hand to fill its rows.
    held->redrawEvent();
    EXPECT_EQ(rows(*listed).size(), 3u);
    EXPECT_EQ(rows(*held).size(), 3u);
    flight_.removeAircraft(b);
    delete b;
    // Checked before any redraw: removeAircraft() itself must drop the rows, in the held menu too.
    // A row left behind would make rows() read a deleted aircraft.
    EXPECT_EQ(rows(*listed).size(), 2u);
    EXPECT_EQ(rows(*held).size(), 2u);
    for (auto const& r : {rows(*listed), rows(*held)})
        EXPECT_EQ(std::count(r.begin(), r.end(), std::string("B")), 0);
    // Drawn again without touching the one that went.
    now_ += 1;
    flight_.drawWindows();
    EXPECT_TRUE(held->redrawEvent());
}

}  // namespace
