/*
 * Supplies the navigator's pages: each builds a list of placed texts from the navigator's fields,
 * and the shared updateGfx() draws that list. The home page adds steering bars before its texts.
 * The waypoint pages differ only in how they fill waypoint_, and share the text layout and the go
 * button, which makes that waypoint the target. The list pages sort in show() and then walk by
 * index_, so the order holds until the page is opened again.
 */
#include "glass/VskGPSNavPages.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "KbxLogger.h"
#include "NyxContext.h"
#include "NyxFont.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "glass/VskGPSNav.h"
#include "task/VskTask.h"

namespace {

std::string format(char const* fmt, double v) {
    int n = 0;
    // The format has to take an int, as n is what gets printed: 7 with "%03d" gives 007. A value
    // that yields no whole number shows as dashes.
    if (!vskWholeNumber(v, n)) return "---";
    char text[32];
    std::snprintf(text, sizeof text, fmt, n);
    return text;
}

std::string km(double v) {
    if (!std::isfinite(v)) return "---";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Bearing and distance (km) of a waypoint from the navigator's position.
void fromNav(VskGPSNav const& nav, VskWayPoint const& wp, double& dist, double& bearing) {
    wp.calcDistBearing(nav.lat_, nav.lon_, dist, bearing);
    dist /= 1000.0;
}

}  // namespace

VskTask const* vskOpenTask(VskAircraft const* aircraft) {
    // No aircraft, no task and a finished task all look the same to callers. After the finish the
    // navigator therefore goes on measuring to the target it already holds.
    if (!aircraft || !aircraft->task_ || aircraft->task_->finished_) return nullptr;
    return aircraft->task_;
}

void VskGPSNavMod::updateGfx(double, VskFlightView const& view) {
    vskDrawTexts(texts(view), nav_->fonts_.large_.font_.get(), nav_->fonts_.small_.font_.get());
}

VskGPSNavSteering VskGPSNavSteering::of(double bearing, double track) {
    VskGPSNavSteering s;
    double d = bearing - track;
    if (std::isfinite(d)) {
        // std::fmod keeps the sign of its argument, so both ends need correcting to bring the
        // angle into -180 (excluded) to 180. Bearing 10 on track 350 gives -340, then 20: side is
        // +1, and with the centre bar there are four bars and no arrow, as 20 passes the limits 5,
        // 10 and 15 but not 25.
        d = std::fmod(d, 360.0);
        if (d > 180.0) d -= 360.0;
        if (d <= -180.0) d += 360.0;
    } else {
        d = 0;
    }
    s.d = d;
    s.side = d > 0 ? 1 : d < 0 ? -1 : 0;
    float const f = static_cast<float>(s.side);
    double const a = std::fabs(d);
    s.bars.emplace_back(-2.0f, 2.0f);
    if (a > 5) s.bars.emplace_back(4 * f, 10 * f);
    if (a > 10) s.bars.emplace_back(12 * f, 20 * f);
    if (a > 15) s.bars.emplace_back(22 * f, 32 * f);
    if (a > 25) {
        s.bars.emplace_back(34 * f, 46 * f);
        s.arrow = true;
    }
    return s;
}

std::vector<VskGPSNavText> VskGPSNavHome::texts(VskFlightView const& view) {
    VskGPSNav const& nav = *nav_;
    std::vector<VskGPSNavText> out = {{"Dist", false, 2, 10}, {km(nav.target_dist_), true, 30, 5},
                                      {"Trk", false, 110, 35}};
    if (nav.hasTrack()) out.push_back({format("%03d", nav.track_), true, 70, 35});
    std::string const& name = nav.target_.name;
    auto bearing = [&] {
        out.push_back({name, true, 5, 85});
        out.push_back({"Brg", false, 2, 35});
        out.push_back({format("%03d", nav.target_bearing_), true, 25, 35});
    };
    if (mode_ == 0) {
        VskTask const* task = vskOpenTask(view.viewedAircraft());
        // Nearness goes before the task: 2.9 km from a task point the line reads "Close to", not
        // the task point's number. A distance that is not a number fails both tests and falls
        // through to the later cases.
        if (nav.target_dist_ < 0.5) {
            out.push_back({"Arrival", true, 10, 110});
        } else if (nav.target_dist_ < 3.0) {
            out.push_back({"Close to", true, 10, 110});
        } else if (task) {
            // curr_tp_ counts from 0, the display from 1.
            out.push_back({"On Task TP: " + std::to_string(task->curr_tp_ + 1), true, 2, 110});
        } else {
            out.push_back({"Navigate to", true, 10, 110});
        }
        bearing();
    } else if (mode_ == 1) {
        out.push_back({nav.target_.description, true, 10, 110});
        out.push_back({name, true, 5, 85});
        out.push_back({"V", false, 2, 35});
        if (nav.hasTrack()) out.push_back({format("%d", nav.ground_speed_), true, 25, 35});
    } else {
        int metres = 0;
        std::string elev = "Elev ---";
        if (vskWholeNumber(nav.target_.elevation, metres)) {
            double shown = metres;
            // Feet are cut, not rounded: 300 m is about 984.3 ft and shows as 984.
            if (view.options().units == 1) shown = std::trunc(metres * Vsk::meter2feet);
            elev = "Elev " + std::to_string(static_cast<long long>(shown));
        }
        out.push_back({elev, true, 10, 110});
        bearing();
    }
    return out;
}

void VskGPSNavHome::updateGfx(double elapsed, VskFlightView const& view) {
    // Without a track there is nothing to steer by: the centre bar alone.
    VskGPSNavSteering const s =
        nav_->hasTrack() ? VskGPSNavSteering::of(nav_->target_bearing_, nav_->track_) : VskGPSNavSteering::of(0, 0);
    // Logs only when the side or the number of bars changes, otherwise every update would write a
    // line.
    if (s.side != drawn_side_ || s.bars.size() != drawn_bars_) {
        drawn_side_ = s.side;
        drawn_bars_ = s.bars.size();
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskGPSNav: steering %+.0f degrees to bearing %.0f, %zu bars", s.d,
                           nav_->target_bearing_, s.bars.size());
    }
    if (NyxContext* context = NyxContext::getCurrent()) context->disableTexture(GL_TEXTURE_2D, 0);
    glPushMatrix();
    // Moves the origin to the middle of the 128 x 128 screen, so bars on either side mirror by
    // sign alone. The matrix is popped again before the texts, whose places count from the
    // screen's own origin.
    glTranslatef(64, 64, 0);
    // On the negative side x0 is greater than x1, which reverses the winding of the quads and the
    // arrow; with culling on, one of the two sides could vanish.
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    for (auto const& [x0, x1] : s.bars) {
        glVertex2f(x0, -8);
        glVertex2f(x1, -8);
        glVertex2f(x1, 8);
        glVertex2f(x0, 8);
    }
    glEnd();
    if (s.arrow) {
        float const f = static_cast<float>(s.side);
        glBegin(GL_TRIANGLES);
        glVertex2f(46 * f, -8);
        glVertex2f(48 * f, 0);
        glVertex2f(46 * f, 8);
        glEnd();
    }
    glPopMatrix();
    VskGPSNavMod::updateGfx(elapsed, view);
}

std::vector<VskGPSNavText> VskGPSNavTP::texts(VskFlightView const&) {
    double dist = 0, bearing = 0;
    // Worked out anew for each drawing from the navigator's last fix, so the figures follow the
    // aircraft while the waypoint stays the same.
    fromNav(*nav_, waypoint_, dist, bearing);
    return {{waypoint_.name, true, 5, 85},
            {"Brg", false, 2, 35},
            {format("%03d", bearing), true, 25, 35},
            {"Dist", false, 2, 10},
            {km(dist), true, 30, 5}};
}

bool VskGPSNavTP::goButton() {
    // The old target is saved before it is replaced. On the last-point page, without an open task,
    // this swaps the two, so going there again leads back.
    nav_->prev_target_ = nav_->target_;
    nav_->target_ = waypoint_;
    return true;
}

namespace {

std::vector<VskGPSNavText> titled(char const* title, std::vector<VskGPSNavText> body) {
    body.insert(body.begin(), {title, true, 10, 110});
    return body;
}

}  // namespace

std::vector<VskGPSNavText> VskGPSNavLastTP::texts(VskFlightView const& view) {
    waypoint_ = nav_->prev_target_;
    return titled("Last Point", VskGPSNavTP::texts(view));
}

std::vector<VskGPSNavText> VskGPSNavNextTP::texts(VskFlightView const& view) {
    VskTask const* task = vskOpenTask(view.viewedAircraft());
    if (!task) return {{"No Task", true, 10, 110}};
    // The leg to the finish.
    if (task->curr_tp_ < 0 || static_cast<size_t>(task->curr_tp_) + 1 >= task->tps_.size())
        return {{"Last Leg", true, 10, 110}};
    // Reached only for points before the last: with four points, indices 0 to 2 are shown as 1 to
    // 3, and index 3 is the last leg.
    waypoint_ = static_cast<VskWayPoint const&>(task->tps_[static_cast<size_t>(task->curr_tp_)]);
    std::string const title = "Task TP: " + std::to_string(task->curr_tp_ + 1);
    return titled(title.c_str(), VskGPSNavTP::texts(view));
}

VskGPSNavTPList::VskGPSNavTPList(VskGPSNav* nav) : VskGPSNavTP(nav), list_(nav->waypoints_) {}

void VskGPSNavTPList::take() {
    if (index_ >= 0 && static_cast<size_t>(index_) < list_.size()) waypoint_ = list_[static_cast<size_t>(index_)];
}

void VskGPSNavTPList::step(int by) {
    int const n = static_cast<int>(list_.size());
    if (n == 0) return;
    // The remainder of a negative number is negative in C++, hence the added n: from index 0 one
    // step back in a list of five gives -1, then 4. The empty list has to be turned away first, as
    // n is the divisor.
    index_ = ((index_ + by) % n + n) % n;
    take();
}

void VskGPSNavTPList::downButtonDbl() {
    int const n = static_cast<int>(list_.size());
    if (n == 0) return;
    int i = index_ - 7;
    // Wraps once: index 3 of 20 goes to -4, then 16. In a list shorter than seven one wrap may not
    // be enough, as 0 of 5 gives -7, then -2, and the first entry is taken.
    if (i < 0) i += n;
    if (i < 0) i = 0;
    index_ = i;
    std::fprintf(stderr, "idx = %d (%d)\n", index_, n);
    take();
}

std::vector<VskGPSNavText> VskGPSNavTPAlphaList::texts(VskFlightView const& view) {
    return titled("TP: Alphabet", VskGPSNavTP::texts(view));
}

void VskGPSNavTPAlphaList::show() {
    list_.sortByName();
    // index_ keeps its place across the sort, so the waypoint now at that place has to be fetched
    // again.
    take();
}

std::vector<VskGPSNavText> VskGPSNavTPDistList::texts(VskFlightView const& view) {
    return titled("TP: Distance", VskGPSNavTP::texts(view));
}

void VskGPSNavTPDistList::show() {
    // Sorted from the last fix at the time the page opens. The distances shown go on changing in
    // flight, but the order does not.
    list_.sortByDistance(nav_->lat_, nav_->lon_);
    take();
}

VskGPSNavThermal::VskGPSNavThermal(VskGPSNav* nav) : VskGPSNavMod(nav) { thermal_.name = "Thermal"; }

std::vector<VskGPSNavText> VskGPSNavThermal::texts(VskFlightView const&) {
    if (mode_ == 0) return {{"Mark this", true, 10, 110}, {"Thermal", true, 10, 85}};
    return {{"Select", true, 10, 110}, {"last Thermal", true, 10, 85}};
}

bool VskGPSNavThermal::goButton() {
    if (mode_ == 0) {
        // Marks the position of the last fix and leaves the target alone; choosing the mark as
        // target is the other mode's work.
        thermal_.latitude = nav_->lat_;
        thermal_.longitude = nav_->lon_;
    } else {
        nav_->prev_target_ = nav_->target_;
        nav_->target_ = thermal_;
        // Back to marking, so the next go on this page sets a new mark.
        mode_ = 0;
    }
    return true;
}
