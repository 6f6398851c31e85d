/*
 * Ranks the flight's aircraft and draws them as a table. update copies each aircraft's task
 * figures into a new row, ranks the rows and hands them to the base class; redrawEvent calls it
 * when the timer runs out and then draws the current page. Speed, distance and race state are thus
 * as old as the last update, while altitude and names are read from the aircraft at each draw.
 * Because rows hold plain pointers to aircraft, a list of live menus lets aircraftLeft rebuild
 * them and flightGone empty them.
 */
#include "results/VskResultsMenu.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "NyxContext.h"
#include "NyxFont.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "hooks/VskPeerAircraft.h"
#include "menus/VskAircraftMenu.h"
#include "task/VskTask.h"
#include "widgets/VskStyle.h"

namespace {

constexpr double meter2feet = 3.2808399;
constexpr double kmh2ms = 0.2777778;
constexpr double ms2kts = 1.9438446603753485;

// The live menus, so that a leaving aircraft reaches every one of them
// (the flight's windows, the map's window, any other holder).
std::vector<VskResultsMenu*>& liveMenus() {
    // Holds plain pointers and owns nothing: the constructor adds a menu and the destructor takes
    // it out, so no entry outlives its menu.
    static std::vector<VskResultsMenu*> menus;
    return menus;
}

}  // namespace

VskResultsMenuItem::VskResultsMenuItem(VskFlightView* flight, VskAircraft* aircraft)
    : aircraft_(aircraft), flight_(flight) {
    VskTask const* task = aircraft ? aircraft->task_ : nullptr;
    if (!task) return;
    outlanded_ = task->outlanded_;
    distance_ = task->dist_achieved_;
    // Up to a centimetre of task distance the speed stays at -1, which cells shows as N/A and rank
    // puts below a speed of 0 or more.
    if (distance_ > 0.01) speed_ = task->speed_;
    finished_ = task->finished_;
}

void VskResultsMenuItem::select() {
    if (flight_ && aircraft_) flight_->chooseAircraft(aircraft_);
}

VskResultsMenu::VskResultsMenu(float x, float y, VskFlightView* flight)
    : VskPopupMenu(x, y, 10, 1, "Current Standings", 7), flight_(flight) {
    item_width_ = menu_width;
    width_ = menu_width;
    height_ = menu_height;
    liveMenus().push_back(this);
}

VskResultsMenu::~VskResultsMenu() {
    auto& menus = liveMenus();
    menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
}

// The aircraft must be out of aircraftList() before this call, or update could give it a row
// again.
void VskResultsMenu::aircraftLeft(VskFlightView const* flight) {
    for (VskResultsMenu* m : liveMenus())
        if (m->flight_ == flight) m->update();
}

void VskResultsMenu::flightGone(VskFlightView const* flight) {
    for (VskResultsMenu* m : liveMenus()) {
        if (m->flight_ != flight) continue;
        // Emptied as well as cut off, because the rows carry the flight pointer too; with flight_
        // null, a later update gives an empty table.
        m->clear();
        m->flight_ = nullptr;
    }
}

// Splits off those outlanded without finishing, then sorts each part by its own measure: speeds
// 95, -1 and 88 with one outlanded at 120 km give 95, 88, -1 and then the outlanded, whatever its
// speed. Equal values come in no set order.
void VskResultsMenu::rank(std::vector<VskResultsMenuItem*>& items) {
    auto const out = [](VskResultsMenuItem const* i) { return i->outlanded_ && !i->finished_; };
    auto const b = std::stable_partition(items.begin(), items.end(), [&](auto* i) { return !out(i); });
    std::sort(items.begin(), b, [](auto* x, auto* y) { return x->speed_ > y->speed_; });
    std::sort(b, items.end(), [](auto* x, auto* y) { return x->distance_ > y->distance_; });
}

void VskResultsMenu::update() {
    std::vector<VskResultsMenuItem*> rows;
    if (flight_) {
        for (VskAircraft* a : flight_->aircraftList()) {
            if (!a || flight_->isTowPlane(a) || VskAircraftMenu::isStale(*a)) continue;
            rows.push_back(new VskResultsMenuItem(flight_, a));
        }
    }
    rank(rows);
    clear();
    // Ownership of the rows passes to the menu here, in ranked order, so that redrawEvent can take
    // an item's index plus one as its rank.
    for (VskResultsMenuItem* r : rows) addItem(std::unique_ptr<VskMenuItem>(r));
    if (current_ >= itemCount()) current_ = -1;
    if (page_ > 0 && page_ >= pageCount()) page_ = std::max(0, pageCount() - 1);
    // Adding measures the entries and resizes: the table keeps its size.
    item_width_ = menu_width;
    width_ = menu_width;
    height_ = menu_height;
    items_top_ = gridTop();
}

float VskResultsMenu::gridTop() const { return getGlobalY() + 0.5f * height_ - 52; }

// A window 450 high with items of 15 and a margin of 5 gives 398 / 20, cut to 19, less one: 18
// rows. The result is at least 1 because redrawEvent takes a remainder by rows_.
int VskResultsMenu::rowsFor(float window_height, float item_height, float margin_y) {
    float const pitch = item_height + margin_y;
    if (!(pitch > 0)) return 1;
    return std::max(1, static_cast<int>((window_height - 52) / pitch) - 1);
}

std::array<std::string, 7> VskResultsMenu::cells(VskResultsMenuItem const& item, int rank, bool imperial) {
    std::array<std::string, 7> c;
    char text[64];
    std::snprintf(text, sizeof text, "%d", rank);
    c[0] = text;
    VskAircraft const* a = item.aircraft_;
    if (a) {
        c[1] = a->comp_id_;
        c[2] = a->pilot_name_;
        if (c[2] == "Unknown Pilot")
            if (VskPeerAircraft const* peer = a->asPeerAircraft()) c[2] = peer->playerName();
        c[3] = a->type_;
        double const alt = imperial ? a->alt_ * meter2feet : a->alt_;
        // Cuts off the fraction: 1000 m is 3280.8 ft and shows as 3280.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(alt));
        c[4] = text;
    }
    if (item.speed_ < 0) {
        c[5] = "N/A";
    } else {
        std::snprintf(text, sizeof text, "%.1f", imperial ? item.speed_ * kmh2ms * ms2kts : item.speed_);
        c[5] = text;
    }
    std::snprintf(text, sizeof text, "%.1f", item.distance_ / 1000.0);
    c[6] = text;
    return c;
}

bool VskResultsMenu::redrawEvent() {
    NyxFont* font = VskStyle::getDefaultFont();
    if (font) {
        float box[6];
        font->getBBox("hg", box);
        // The two letters reach above and below the line, so their box covers a full text height;
        // a quarter is added as spacing, a height of 12.6 giving 12 and then 15.
        item_height_ = std::trunc(box[4] - box[1]) * 1.25f;
    }
    rows_ = rowsFor(height_, item_height_, margin_y_);
    if (!VskWindow::redrawEvent()) return false;
    // Starts at 0, so the first frame fills the table; it stands still while the base class
    // returns false.
    refresh_timer_ -= frame_time_;
    if (refresh_timer_ <= 0) {
        update();
        refresh_timer_ = refresh_period;
    }
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;
    bool const imperial = flight_ && flight_->options().units == 1;
    float const W = width_, H = height_, m = margin_x_, s = margin_y_;
    float const left = getGlobalX() - 0.5f * W, bottom = getGlobalY() - 0.5f * H;
    beginTable(*ctx, left, bottom);
    float x[7];
    x[0] = left + m + 5;
    x[1] = x[0] + 0.04f * W;
    x[2] = x[1] + 0.06f * W;
    x[3] = x[2] + 0.35f * W;
    x[4] = x[3] + 0.25f * W;
    x[5] = x[4] + 0.1f * W;
    x[6] = x[5] + 0.1f * W;
    items_top_ = gridTop();
    float const p = item_height_ + s;
    int const n = perPage(), first = page_ * n, end = std::min((page_ + 1) * n, itemCount());
    // Counts on first being a multiple of rows_: with 18 rows, item 20 is in row 2 of its page,
    // its lower edge three pitches below items_top_.
    auto rowY = [&](int i) { return items_top_ - static_cast<float>(i % rows_) * p - p; };
    if (current_ >= first && current_ < end) drawHighlight(current_, left - m, rowY(current_));
    drawArrows();
    float const head_y = bottom + H - 40;
    drawText(x[0], head_y, "#");
    drawText(x[1], head_y, "ID");
    drawText(x[2], head_y, "Pilot");
    drawText(x[3], head_y, "Aircraft");
    drawText(x[4], head_y + 15, "Alt");
    drawText(x[4], head_y, imperial ? "(ft)" : "(m)");
    drawText(x[5], head_y + 15, "Avg");
    if (imperial)
        drawText(x[5] - 2, head_y, "(kts)");
    else
        drawText(x[5] - 5, head_y, "(km/h)");
    drawText(x[6], head_y, "Dist.");

    NyxColor4f const green(0.3f, 1, 0.3f, 1), red(1, 0.3f, 0.3f, 1);
    for (int i = first; i < end; ++i) {
        float const y = rowY(i);
        auto const* row = dynamic_cast<VskResultsMenuItem const*>(items_[static_cast<std::size_t>(i)]);
        if (!row) continue;
        // Finished wins over outlanded, as it does in rank.
        NyxColor4f const c = row->finished_ ? green : row->outlanded_ ? red : fg_color_;
        std::array<std::string, 7> const text = cells(*row, i + 1, imperial);
        for (std::size_t k = 0; k < text.size(); ++k) drawText(x[k], y + 5, text[k].c_str(), c);
    }
    drawPageLabel();
    ctx->popState();
    return true;
}
