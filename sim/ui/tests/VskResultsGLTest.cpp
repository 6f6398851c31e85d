// The competition displays and the aircraft menus: the results table's
// ranking, cells, units, paging, colours on llvmpipe and its rows dropped
// when an aircraft leaves wherever the menu is held; the standings plot's
// axes and drawing; the select-aircraft and padlock menus.

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "KbxRef.h"
#include "NyxContext.h"
#include "VskAircraft.h"
#include "VskMPAircraft.h"
#include "WidgetGLFixture.h"
#include "menus/VskAircraftMenu.h"
#include "results/VskResultsMenu.h"
#include "results/VskStandingsPlot.h"
#include "task/VskTask.h"

namespace {

using Cells = std::array<std::string, 7>;

// The tests below build their menus and plots on flight_, whose list holds plain pointers, while
// owned_ keeps the aircraft themselves alive. An aircraft can so be taken out of the flight in the
// middle of a test and put back later without being deleted. Frames are separated by moving now_
// forward by hand.
class VskResultsGLTest : public uitest::WidgetGLFixture {
protected:
    VskResultsGLTest() : WidgetGLFixture(30.0) {}
    void SetUp() override {
        WidgetGLFixture::SetUp();
        glEnable(GL_BLEND);
        // Source alpha weighs the new colour against what is there already. The mast test further
        // down counts on this when it measures 0.8 white over the window's colour.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so owned_ deletes the aircraft before flight_
        // goes. Emptying the list first means that flight_ holds no pointers to them by then.
        flight_.aircraft_.clear();
        WidgetGLFixture::TearDown();
    }
    // A competitor with a task at that state (speed km/h, distance m).
    VskAircraft* competitor(char const* comp, double speed, double dist, bool finished = false,
                            bool outlanded = false, double alt = 1000) {
        auto a = std::make_unique<VskAircraft>();
        a->comp_id_ = comp;
        a->pilot_name_ = std::string("Pilot ") + comp;
        a->type_ = "LS 8";
        a->alt_ = alt;
        a->task_ = new VskTask;
        a->task_->speed_ = speed;
        a->task_->dist_achieved_ = dist;
        a->task_->finished_ = finished;
        a->task_->outlanded_ = outlanded;
        return add(std::move(a));
    }
    // The plain pointer is taken before the move, which leaves a null. The aircraft is stored in
    // owned_ before the flight learns of it, and the caller gets a pointer that it must not
    // delete.
    VskAircraft* add(std::unique_ptr<VskAircraft> a) {
        VskAircraft* raw = a.get();
        owned_.push_back(std::move(a));
        flight_.addAircraft(raw);
        return raw;
    }
    // Reads the ranking back as competition ids in item order. An entry that is no results row, or
    // a row without an aircraft, gives "?", so it fails a comparison instead of crashing the test.
    static std::vector<std::string> order(VskPopupMenu const& m) {
        std::vector<std::string> out;
        for (VskMenuItem const* it : m.items_) {
            auto const* row = dynamic_cast<VskResultsMenuItem const*>(it);
            out.push_back(row && row->aircraft_ ? row->aircraft_->comp_id_ : "?");
        }
        return out;
    }
    // Ink of one colour class along row k (0 at the top) of a menu whose
    // grid top lands at window y top.
    int ink(float top, int row, float pitch, bool (*is)(std::array<unsigned char, 4> const&)) {
        int n = 0;
        // Window y grows upwards, so this is the row's bottom edge. Two pixels are left out at
        // both ends to keep a neighbour's text out of the count: with top 200, pitch 25 and row 0,
        // y0 is 175 and the pixels read are 177 to 197.
        int const y0 = static_cast<int>(top - (row + 1) * pitch);
        for (int x = 5; x < 250; ++x)
            for (int dy = 2; dy < static_cast<int>(pitch) - 2; ++dy)
                if (is(readPixel(x, y0 + dy))) ++n;
        return n;
    }

    NyxContext context_;
    vttest::FakeFlightView flight_;
    std::vector<std::unique_ptr<VskAircraft>> owned_;  // after flight_: outlives its list
};

// Green must lead both other channels by more than 80: (60, 200, 60) passes, as 60 is below 120,
// and white fails. The bytes are promoted to int, so subtracting 80 from a dark channel goes
// negative and does not wrap.
bool greenInk(std::array<unsigned char, 4> const& p) { return p[1] > 150 && p[0] < p[1] - 80 && p[2] < p[1] - 80; }
bool redInk(std::array<unsigned char, 4> const& p) { return p[0] > 150 && p[1] < p[0] - 80; }
bool whiteInk(std::array<unsigned char, 4> const& p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; }

// The aircraft are added out of ranking order, so the result cannot come from the order of adding.
// OUT's 70 km/h would beat PLY's 40 if speed counted after an outlanding; instead it follows all
// who are ranked by speed, and its 143.5 km put it before OUT2's 20 km.
TEST_F(VskResultsGLTest, RankedBySpeedThenOutlandedByDistance) {
    competitor("PLY", 40.0, 5000);
    competitor("OUT", 70.0, 143500, false, true);
    competitor("FLY", 88.0, 120000);
    competitor("FIN", 95.3, 300000, true);
    competitor("ZERO", 60.0, 0);  // a speed without distance is none
    competitor("OUT2", 50.0, 20000, false, true);
    competitor("DONE", 80.0, 300000, true, true);  // finished, then landed: still ranked by speed
    KbxRef<VskResultsMenu> m = new VskResultsMenu(512, 384, &flight_);
    m->update();
    EXPECT_EQ(order(*m), (std::vector<std::string>{"FIN", "FLY", "DONE", "PLY", "ZERO", "OUT", "OUT2"}));
    EXPECT_FLOAT_EQ(m->width_, 700);
    EXPECT_FLOAT_EQ(m->height_, 450);
    EXPECT_EQ(m->title_, "Current Standings");

    struct Row {
        int index;
        Cells cells;
    };
    // The index counts from 0 and the rank shown from 1. Distances are given in metres and shown
    // in kilometres, so 143500 becomes 143.5. ZERO has 60 km/h set, but its distance of 0 turns
    // the speed cell into N/A.
    Row const rows[] = {
        {0, {"1", "FIN", "Pilot FIN", "LS 8", "1000", "95.3", "300.0"}},
        {1, {"2", "FLY", "Pilot FLY", "LS 8", "1000", "88.0", "120.0"}},
        {4, {"5", "ZERO", "Pilot ZERO", "LS 8", "1000", "N/A", "0.0"}},
        {5, {"6", "OUT", "Pilot OUT", "LS 8", "1000", "70.0", "143.5"}},
    };
    for (Row const& r : rows) {
        auto const& item = *static_cast<VskResultsMenuItem*>(m->items_[static_cast<std::size_t>(r.index)]);
        EXPECT_EQ(VskResultsMenu::cells(item, r.index + 1, false), r.cells) << r.index;
    }
}

TEST_F(VskResultsGLTest, CellsInBothUnitsAndThePeersName) {
    VskAircraft* a = competitor("X", 100.0, 5000, false, false, 1000.0);
    VskResultsMenuItem const item(&flight_, a);
    // With true the cells are in feet and knots: 1000 m is 3280.8 ft, shown as 3280, and 100 km/h
    // is 53.996 knots, shown as 54.0.
    Cells c = VskResultsMenu::cells(item, 3, true);
    EXPECT_EQ(c[4], "3280");
    EXPECT_EQ(c[5], "54.0");
    EXPECT_EQ(c[6], "5.0");  // kilometres in both
    c = VskResultsMenu::cells(item, 3, false);
    EXPECT_EQ(c[4], "1000");
    EXPECT_EQ(c[5], "100.0");

    auto peer = std::make_unique<VskMPAircraft>();
    // With only a nickname set, the nickname fills the pilot column; once pilot_name_ is set it
    // takes precedence. A new item is built for each check, and the last fix is 5 s old.
    peer->nickname_ = "skyhawk";
    peer->last_fix_.time_ = 100;
    peer->curr_time_ = 105;
    VskAircraft* p = add(std::move(peer));
    EXPECT_EQ(VskResultsMenu::cells(VskResultsMenuItem(&flight_, p), 1, false)[2], "skyhawk");
    p->pilot_name_ = "Named";
    EXPECT_EQ(VskResultsMenu::cells(VskResultsMenuItem(&flight_, p), 1, false)[2], "Named");
}

TEST_F(VskResultsGLTest, TowPlanesAndSilentPeersAreNoCompetitors) {
    competitor("A", 80, 1000);
    VskAircraft* tug = competitor("TUG", -1, 0);
    // Being in tow_planes_ is what keeps the tug out of the ranking. The aircraft menu made below
    // does not leave it out.
    flight_.tow_planes_ = {tug};
    auto fresh = std::make_unique<VskMPAircraft>();
    fresh->comp_id_ = "FRESH";
    fresh->last_fix_.time_ = 1000;
    // The two peers stand on either side of the limit for silence: a fix 19 s old still counts and
    // one 21 s old does not. The stale peer is missing from the results and from the aircraft menu
    // alike.
    fresh->curr_time_ = 1019;
    add(std::move(fresh));
    auto stale = std::make_unique<VskMPAircraft>();
    stale->comp_id_ = "STALE";
    stale->last_fix_.time_ = 1000;
    stale->curr_time_ = 1021;
    add(std::move(stale));
    KbxRef<VskResultsMenu> m = new VskResultsMenu(512, 384, &flight_);
    m->update();
    EXPECT_EQ(order(*m), (std::vector<std::string>{"A", "FRESH"}));
    KbxRef<VskPopupMenu> pick = VskAircraftMenu::create(&flight_, 512, 384, false);
    std::vector<std::string> texts;
    for (VskMenuItem* it : pick->items_) texts.push_back(it->text_);
    // The menu of aircraft lists the tug; "type (comp)" or the type alone.
    EXPECT_EQ(texts, (std::vector<std::string>{"LS 8 (A)", "LS 8 (TUG)", "not set (FRESH)"}));
}

TEST_F(VskResultsGLTest, PageRowsFromTheFontsHeight) {
    struct Case {
        float height, item_height, margin;
        int rows;
    };
    // A row takes the item height plus the margin: 16 rows of 22.5 fill 360 of the 450 pixels, and
    // a 17th would need 382.5, more than is left beside the header and the bottom. The last case
    // holds the lower limit: even a height of 50 gives one row, not none.
    for (Case c : {Case{450, 17.5f, 5, 16}, Case{450, 20, 5, 14}, Case{100, 17.5f, 5, 1}, Case{50, 17.5f, 5, 1}})
        EXPECT_EQ(VskResultsMenu::rowsFor(c.height, c.item_height, c.margin), c.rows) << c.height << " " << c.item_height;

    // Speeds run from 80 down to 41, so the last aircraft in the list is also the last in the
    // ranking, and pop_back below takes away the slowest.
    for (int i = 0; i < 40; ++i) competitor(std::to_string(i).c_str(), 80 - i, 1000);
    KbxRef<VskResultsMenu> m = new VskResultsMenu(512, 384, &flight_);
    m->show();
    ASSERT_TRUE(m->redrawEvent());
    int const rows = m->rows_;
    ASSERT_GT(rows, 1);
    EXPECT_EQ(rows, VskResultsMenu::rowsFor(450, m->item_height_, 5));
    // The menu's middle is at 384 and half its height is 225, so the grid starts 52 pixels under
    // the top edge.
    EXPECT_FLOAT_EQ(m->gridTop(), 384 + 225 - 52);
    // As many competitors as rows: one page, no page number.
    while (m->itemCount() > rows) {
        flight_.aircraft_.pop_back();
        m->update();
    }
    EXPECT_EQ(m->pageCount(), 1);
    EXPECT_EQ(m->itemCount(), rows);
    // One competitor more than there are rows is the smallest number that needs a second page.
    competitor("EXTRA", 1, 1000);
    m->update();
    EXPECT_EQ(m->pageCount(), 2);
    EXPECT_FLOAT_EQ(m->height_, 450);  // paging never grows the table
}

TEST_F(VskResultsGLTest, RowsDrawnGreenPlainAndRed) {
    competitor("OUT", 70.0, 143500, false, true);
    competitor("FLY", 88.0, 120000);
    competitor("FIN", 95.3, 300000, true);
    KbxRef<VskResultsMenu> m = new VskResultsMenu(512, 384, &flight_);
    m->show();
    now_ += 1;
    // The first frame fills the table, as no update() is called here. Row positions are read from
    // the menu only after it.
    ASSERT_TRUE(m->redrawEvent());
    now_ += 1;
    // The table's left part and its first rows on the test window.
    float const x0 = 512 - 350, y0 = 384 + 225 - 52 - 200;
    // Screen x 162 is the table's left edge, and y 357 lies 200 pixels under the grid's top at
    // 557. In the test window the rows therefore hang down from y 200.
    showScreenFrom(x0, y0);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(m->redrawEvent());
    float const top = m->gridTop() - y0, pitch = m->item_height_ + m->margin_y_;
    // Ranking gives FIN, FLY, OUT: finished in green, still flying in white, outlanded in red.
    // Each row is also checked for the colours it must not contain.
    EXPECT_GT(ink(top, 0, pitch, greenInk), 20);
    EXPECT_EQ(ink(top, 0, pitch, redInk), 0);
    EXPECT_GT(ink(top, 1, pitch, whiteInk), 20);
    EXPECT_EQ(ink(top, 1, pitch, greenInk) + ink(top, 1, pitch, redInk), 0);
    EXPECT_GT(ink(top, 2, pitch, redInk), 20);
    EXPECT_EQ(ink(top, 2, pitch, greenInk), 0);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskResultsGLTest, ReSortedAtTheFirstFrameAndEveryMinute) {
    competitor("A", 80, 1000);
    KbxRef<VskResultsMenu> m = new VskResultsMenu(512, 384, &flight_);
    // The constructor fills in nothing; rows come with the first frame or an explicit update().
    EXPECT_EQ(m->itemCount(), 0);
    m->show();
    m->redrawEvent();
    EXPECT_EQ(order(*m), (std::vector<std::string>{"A"}));
    competitor("B", 90, 1000);
    // B joins right after the first frame. At 59 s the old rows still stand, and at 61 s the
    // refill is due and ranks B first.
    now_ += 59;
    m->redrawEvent();
    EXPECT_EQ(m->itemCount(), 1);
    now_ += 2;
    m->redrawEvent();
    EXPECT_EQ(order(*m), (std::vector<std::string>{"B", "A"}));
}

TEST_F(VskResultsGLTest, ALeavingAircraftLeavesEveryOpenMenu) {
    competitor("A", 80, 1000);
    VskAircraft* b = competitor("B", 90, 1000);
    // One in a window list, one held alone as the map holds its window,
    // and one of another flight.
    KbxRef<VskResultsMenu> listed = new VskResultsMenu(512, 384, &flight_);
    KbxRef<VskResultsMenu> alone = new VskResultsMenu(512, 384, &flight_);
    vttest::FakeFlightView other;
    other.addAircraft(b);
    KbxRef<VskResultsMenu> elsewhere = new VskResultsMenu(512, 384, &other);
    for (auto* m : {listed.get(), alone.get(), elsewhere.get()}) m->update();
    // The aircraft has to leave the flight's list before the call, because the menus of that
    // flight are brought into line with the list. No menu is passed in: the static call reaches
    // both of this flight's menus by itself, and the third keeps B because its own flight still
    // lists it.
    flight_.aircraft_.remove(b);
    VskResultsMenu::aircraftLeft(&flight_);
    EXPECT_EQ(order(*listed), (std::vector<std::string>{"A"}));
    EXPECT_EQ(order(*alone), (std::vector<std::string>{"A"}));
    EXPECT_EQ(order(*elsewhere), (std::vector<std::string>{"B"}));
    other.aircraft_.clear();

    // A flight that goes takes its rows along; the menu draws empty.
    VskResultsMenu::flightGone(&flight_);
    EXPECT_EQ(alone->itemCount(), 0);
    EXPECT_EQ(alone->flight_, nullptr);
    alone->show();
    // More than a minute passes, so that a refill falls due while the menu has no flight. It has
    // to get through that and still draw its window.
    now_ += 61;
    EXPECT_TRUE(alone->redrawEvent());
    EXPECT_EQ(alone->itemCount(), 0);
}

TEST_F(VskResultsGLTest, ChoosingARowOrMenuEntryViewsOrPadlocksThatAircraft) {
    competitor("A", 80, 1000);
    VskAircraft* b = competitor("B", 90, 1000);
    KbxRef<VskResultsMenu> m = new VskResultsMenu(512, 384, &flight_);
    m->update();
    m->show();
    m->current_ = 0;  // B ranks first
    EXPECT_TRUE(m->keyPressEvent(0, 0, 13));
    EXPECT_EQ(flight_.viewed_, b);
    EXPECT_TRUE(flight_.following_);

    struct Case {
        bool padlock;
    };
    for (Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.padlock);
        // The round before has changed the view, the padlock and the following, so each round
        // starts from the same state.
        flight_.viewed_ = flight_.player_;
        flight_.padlocked_ = nullptr;
        flight_.following_ = false;
        KbxRef<VskPopupMenu> pick = VskAircraftMenu::create(&flight_, 512, 384, c.padlock);
        EXPECT_EQ(pick->title_, c.padlock ? "Select Target Aircraft" : "Select Aircraft");
        EXPECT_EQ(pick->rows_, 12);
        EXPECT_EQ(pick->columns_, 2);
        ASSERT_EQ(pick->itemCount(), 2);
        // B leaves before its entry is chosen: nothing happens.
        flight_.aircraft_.remove(b);
        // The entry still points to B, but the choice looks at the flight's present list, so an
        // aircraft that has left is ignored. The same entry works again once B is back. As B is
        // put back at the end, it is entry 1 in the second round too.
        pick->items_[1]->select();
        EXPECT_EQ(flight_.viewed_, flight_.player_);
        EXPECT_EQ(flight_.padlocked_, nullptr);
        EXPECT_FALSE(flight_.following_);
        flight_.aircraft_.push_back(b);
        pick->items_[1]->select();
        EXPECT_EQ(flight_.viewed_, c.padlock ? flight_.player_ : b);
        EXPECT_EQ(flight_.padlocked_, c.padlock ? b : nullptr);
        EXPECT_EQ(flight_.following_, !c.padlock);
    }
}

TEST_F(VskResultsGLTest, StandingsAxes) {
    VskStandingsPlot plot(512, 384, 800, 600, &flight_);
    EXPECT_EQ(plot.title_, "Task Progress");
    struct Case {
        double highest, task;
        float alt_min, alt_max, dist_min, dist_max;
    };
    // Kept while the top stays within 50 m of the axis' top less 200.
    Case const cases[] = {
        {1530, 300000, -100, 2200, -10000, 310000},
        {2040, 300000, -100, 2200, -10000, 310000},
        {2060, 300000, -100, 3200, -10000, 310000},
        {0, 0, -100, 1200, -10000, 10000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.highest);
        plot.updateAxes(c.highest, c.task);
        EXPECT_FLOAT_EQ(plot.alt_min_, c.alt_min);
        EXPECT_FLOAT_EQ(plot.alt_max_, c.alt_max);
        EXPECT_FLOAT_EQ(plot.dist_min_, c.dist_min);
        EXPECT_FLOAT_EQ(plot.dist_max_, c.dist_max);
    }
    // The last case left short axes, so the first one's are set again before the conversion to
    // pixels is checked.
    plot.updateAxes(1530, 300000);
    // The axes' ends two margins inside the window.
    EXPECT_FLOAT_EQ(plot.distToPixels(-10000), 512 - 400 + 10);
    EXPECT_FLOAT_EQ(plot.distToPixels(310000), 512 + 400 - 10);
    EXPECT_FLOAT_EQ(plot.altToPixels(-100), 384 - 300 + 10);
    EXPECT_FLOAT_EQ(plot.altToPixels(2200), 384 + 300 - 10);
}

TEST_F(VskResultsGLTest, StandingsPlotDrawsEachCompetitorOverTheTask) {
    VskAircraft* player = competitor("ME", 80, 0);
    // Without a competition id the plot has only the pilot's name to write at the point.
    competitor("", 80, 10000, false, false, 1500)->pilot_name_ = "Anna";
    VskTaskPoint start, finish;
    start.latitude = 44.0;
    start.longitude = 6.0;
    finish.latitude = 44.0 + 20000.0 / 1852.0 / 60.0;  // 20 km north
    finish.longitude = 6.0;
    player->task_->tps_ = {start, finish};
    // A negative total stands for a length not yet worked out; the first frame has to replace it
    // with the 20 km between the two points.
    player->task_->total_dist_ = -1;
    KbxRef<VskStandingsPlot> plot = new VskStandingsPlot(512, 384, 800, 600, &flight_);
    plot->show();
    now_ += 1;
    ASSERT_TRUE(plot->redrawEvent());
    EXPECT_NEAR(player->task_->total_dist_, 20000, 50);
    EXPECT_FLOAT_EQ(plot->alt_max_, 2200);
    // Anna's point and her name above it on the test window.
    float const px = plot->distToPixels(10000), py = plot->altToPixels(1500);
    showScreenFrom(px - 128, py - 128);
    glClear(GL_COLOR_BUFFER_BIT);
    now_ += 1;
    ASSERT_TRUE(plot->redrawEvent());
    EXPECT_TRUE(whiteInk(readPixel(128, 128)));
    int yellow = 0;
    // The strip starts 3 pixels above the point's centre. White pixels of the point itself do not
    // count, as yellow needs a blue below 80.
    for (int x = 100; x < 156; ++x)
        for (int y = 131; y < 160; ++y) {
            auto const p = readPixel(x, y);
            if (p[0] > 150 && p[1] > 120 && p[2] < 80) ++yellow;
        }
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);

    // Without a task on the viewed aircraft: the window alone.
    flight_.viewed_ = flight_.aircraft_.back();
    delete flight_.viewed_->task_;
    // The fixture still owns this aircraft, so the pointer must not be left dangling after the
    // delete.
    flight_.viewed_->task_ = nullptr;
    now_ += 1;
    // The early way out must also leave the context's stack as it found it, which the next check
    // holds.
    EXPECT_FALSE(plot->redrawEvent());
    EXPECT_EQ(context_.stackDepth(), 0u);
}

TEST_F(VskResultsGLTest, StandingsMastsTwoPixelsWideAndNamesOverEveryPoint) {
    VskAircraft* player = competitor("WWWW", 80, 10000, false, false, 1500);
    VskTaskPoint start, finish;
    start.latitude = 44.0;
    start.longitude = 6.0;
    start.elevation = 1000;
    finish.latitude = 44.0 + 20000.0 / 1852.0 / 60.0;
    finish.longitude = 6.0;
    player->task_->tps_ = {start, finish};
    KbxRef<VskStandingsPlot> plot = new VskStandingsPlot(512, 384, 800, 600, &flight_);
    plot->show();
    now_ += 1;
    ASSERT_TRUE(plot->redrawEvent());
    // A later competitor's point 10 px up, on the player's name.
    float const px = plot->distToPixels(10000), py = plot->altToPixels(1500);
    // The axes come from the frame just drawn: 580 pixels for 2300 m, so 10 pixels are about 39.7
    // m. B at some 1540 m leaves the top at 2200, and the positions px and py stay valid.
    float const up = 10 / (plot->altToPixels(1) - plot->altToPixels(0));
    competitor("B", 80, 10000, false, false, 1500 + up);

    // The test window's middle on screen pixel (x, y), the plot drawn.
    auto const look = [&](float x, float y) {
        // Rounding down keeps the window on whole screen pixels, so the point looked for falls
        // within pixel 128.
        showScreenFrom(std::floor(x) - 128, std::floor(y) - 128);
        glClear(GL_COLOR_BUFFER_BIT);
        now_ += 1;
        return plot->redrawEvent();
    };

    // The start mast halfway up: across the row, the ink above the
    // window's colour is two pixels' worth of a 0.8 white, wherever the
    // mast falls between pixels.
    ASSERT_TRUE(look(plot->distToPixels(0), 0.5f * (plot->altToPixels(0) + plot->altToPixels(1000))));
    int const bg = readPixel(100, 128)[0];
    int ink = 0;
    // Adding up the excess over the background measures width even when an edge covers only part
    // of a pixel. With a background of 55 a full mast pixel adds 0.8 * 200 = 160; two full ones,
    // or one full and two halves, both make 320, which divides to 2.
    for (int x = 120; x < 137; ++x) ink += std::max(0, readPixel(x, 128)[0] - bg);
    EXPECT_NEAR(static_cast<float>(ink) / (0.8f * static_cast<float>(255 - bg)), 2, 0.35) << ink;

    // The names go over every point: some of the player's shows inside
    // the second point's white disc (radius 4).
    ASSERT_TRUE(look(px, py + 10));
    int yellow = 0;
    // These 5 x 5 pixels lie wholly inside B's disc. B comes after the player in the list, so
    // yellow can show here only if the names are drawn after all the points, not each with its
    // own.
    for (int x = 126; x < 131; ++x)
        for (int y = 126; y < 131; ++y) {
            auto const p = readPixel(x, y);
            if (p[0] > 150 && p[1] > 120 && p[2] < 80) ++yellow;
        }
    EXPECT_GT(yellow, 0);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
