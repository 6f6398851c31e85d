/*
 * Draws a side view of the viewed aircraft's task and places the flight's competitors on it.
 * redrawEvent finds the task, sets the axes from the highest aircraft and the task length, then
 * draws lines, points and text in that order. Positions go through distToPixels and altToPixels,
 * so updateAxes must run before either is used. The drawing helpers use flight_ without a test,
 * since redrawEvent goes on only once it has found a task through it.
 */
#include "results/VskStandingsPlot.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "NyxContext.h"
#include "NyxFont.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "menus/VskAircraftMenu.h"
#include "task/VskTask.h"
#include "widgets/VskStyle.h"

namespace {

float textWidth(NyxFont* font, std::string const& text) {
    if (!font) return 0;
    float box[6];
    font->getBBox(text, box);
    return box[3] - box[0];
}

float textHeight(NyxFont* font, std::string const& text) {
    if (!font) return 0;
    float box[6];
    font->getBBox(text, box);
    return box[4] - box[1];
}

}  // namespace

VskStandingsPlot::VskStandingsPlot(float x, float y, float w, float h, VskFlightView* flight)
    : VskWindow(x, y, w, h, "Task Progress", TITLE | CLOSE_BUTTON), flight_(flight) {
    margin_x_ = 5;
}

// Maps the axis onto the width less two margins at either side, without clamping. With a width of
// 420, a margin of 5 and a 100 km task, the axis runs from -10 to 110 km over 400 pixels, which
// puts the start 10 + 33.3 pixels from the left edge.
float VskStandingsPlot::distToPixels(float d) const {
    float const m = margin_x_, left = getGlobalX() - 0.5f * width_;
    return left + 2 * m + (d - dist_min_) / (dist_max_ - dist_min_) * (width_ - 4 * m);
}

float VskStandingsPlot::altToPixels(float a) const {
    float const m = margin_x_, bottom = getGlobalY() - 0.5f * height_;
    return bottom + 2 * m + (a - alt_min_) / (alt_max_ - alt_min_) * (height_ - 4 * m);
}

// Also called between glBegin and glEnd, where OpenGL accepts a colour but no state change, so it
// must do nothing beyond setting the colour.
void VskStandingsPlot::applyGridColor(float f) const {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) ctx->setColor(NyxColor4f(fg_color_.r, fg_color_.g, fg_color_.b, fg_color_.a * getFade() * f));
}

void VskStandingsPlot::updateAxes(double highest, double task_length) {
    // alt_max_ - 200 is the top full thousand. A highest aircraft at 1450 m gives 2200; climbing
    // to 2040 m keeps that, 2060 m makes it 3200, and only a drop below 2000 m brings 2200 back.
    // Without the 50 m of slack, an aircraft hovering about 2000 m would make the scale jump to
    // and fro.
    if (std::fabs(highest - (alt_max_ - 200)) > 50) {
        alt_min_ = -100;
        alt_max_ = static_cast<float>(static_cast<int>(highest / 1000) * 1000 + 1000 + 200);
    }
    dist_min_ = -10000;
    // With 10 km spare at both ends, even a task of length 0 leaves a 20 km axis, so distToPixels
    // does not divide by zero.
    dist_max_ = static_cast<float>(task_length + 10000);
}

bool VskStandingsPlot::redrawEvent() {
    if (!VskWindow::redrawEvent()) return false;
    VskAircraft* viewed = flight_ ? flight_->viewedAircraft() : nullptr;
    VskTask* task = viewed ? viewed->task_ : nullptr;
    if (!task) return false;
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;

    // Starting from 0 keeps the top of the altitude axis above ground level even with no aircraft
    // counted.
    double highest = 0;
    for (VskAircraft const* a : flight_->aircraftList())
        if (a && !VskAircraftMenu::isStale(*a) && a->alt_ > highest) highest = a->alt_;
    // A negative length counts as not yet worked out, and the axes need it on the next line.
    if (task->total_dist_ < 0) task->calcTotalDist();
    updateAxes(highest, task->total_dist_);

    // Lines, then points, then text over both: with line smoothing on,
    // each switch between lines and other primitives costs the software
    // renderer a shader change, and texturing is the font's, once per run.
    ctx->pushState();
    ctx->disable(GL_LIGHTING);
    ctx->enable(GL_POINT_SMOOTH);
    beginFlatDraw(*ctx);
    float const ground = altToPixels(0), x0 = distToPixels(dist_min_), x1 = distToPixels(dist_max_);
    // The axis ends 200 m above a full thousand, so 2200 gives two lines, the upper one 200 m
    // below the end of the axis.
    int const levels = static_cast<int>(alt_max_ / 1000);
    // One batch holds the ground, the altitude lines and the masts, so nothing up to glEnd,
    // drawMasts included, may do more than set colours and vertices.
    glBegin(GL_LINES);
    applyGridColor(0.8f);
    glVertex2f(x0, ground);
    glVertex2f(x1, ground);
    // A line every 1000 m (always metres).
    applyGridColor(0.4f);
    for (int k = 1; k <= levels; ++k) {
        float const y = altToPixels(static_cast<float>(k * 1000));
        glVertex2f(x0, y);
        glVertex2f(x1, y);
    }
    drawMasts(*task);
    glEnd();
    drawCompetitors(*task);

    if (NyxFont* small = VskStyle::getSmallFont()) {
        applyGridColor(0.8f);
        for (int k = 1; k <= levels; ++k) {
            char text[32];
            std::snprintf(text, sizeof text, "%dm", k * 1000);
            small->output(x0, altToPixels(static_cast<float>(k * 1000)) + margin_y_, text);
        }
    }
    drawTaskLabels(*task);
    drawNames();
    ctx->popState();
    return true;
}

void VskStandingsPlot::drawMasts(VskTask const& task) {
    if (task.tps_.empty()) return;
    float const ground = altToPixels(0);
    // Two pixels wide as two one-pixel lines half a pixel either side: a
    // change of line width between draws costs as much as a large fill.
    auto const mast = [&](float d, double elevation) {
        float const x = distToPixels(d), top = altToPixels(static_cast<float>(elevation));
        for (float side : {-0.5f, 0.5f}) {
            glVertex2f(x + side, ground);
            glVertex2f(x + side, top);
        }
    };
    applyGridColor(0.8f);
    mast(0, task.tps_[0].elevation);
    // Sums the legs as drawTaskLabels does, so that labels stand under their masts: legs of 30 and
    // 45 km put masts at 0, 30 and 75 km.
    double total = 0;
    for (std::size_t j = 1; j < task.tps_.size(); ++j) {
        total += task.tps_[j].calcDist(task.tps_[j - 1].latitude, task.tps_[j - 1].longitude);
        mast(static_cast<float>(total), task.tps_[j].elevation);
    }
}

void VskStandingsPlot::drawTaskLabels(VskTask const& task) {
    NyxFont* font = VskStyle::getDefaultFont();
    if (task.tps_.empty() || !font) return;
    float const ground = altToPixels(0);
    applyGridColor(0.8f);
    // A label centred on x, its top 10 pixels below the ground line.
    auto const below = [&](float x, std::string const& text) {
        font->output(x - 0.5f * textWidth(font, text), ground - 10 - textHeight(font, text), text.c_str());
    };
    below(distToPixels(0), "Start");
    double total = 0;
    std::size_t const n = task.tps_.size();
    for (std::size_t j = 1; j < n; ++j) {
        VskTaskPoint const& prev = task.tps_[j - 1];
        VskTaskPoint const& tp = task.tps_[j];
        double const leg = tp.calcDist(prev.latitude, prev.longitude);
        // Taken before the leg is added to total: after 30 km, a leg of 45 km has its length
        // written at 52.5 km.
        double const mid = total + 0.5 * leg;
        total += leg;
        char text[32];
        if (j + 1 == n)
            std::snprintf(text, sizeof text, "Finish");
        else
            std::snprintf(text, sizeof text, "TP %d", static_cast<int>(j));
        below(distToPixels(static_cast<float>(total)), text);
        std::snprintf(text, sizeof text, "%.1f km", leg / 1000.0);
        font->output(distToPixels(static_cast<float>(mid)) - 0.5f * textWidth(font, text), ground + 10, text);
    }
}

// Shared by the points and the names, so that both cover the same aircraft; the task test also
// guards their reading of dist_achieved_.
bool VskStandingsPlot::plotted(VskAircraft const* a) { return a && a->task_ && !VskAircraftMenu::isStale(*a); }

void VskStandingsPlot::drawCompetitors(VskTask const& task) {
    // Eight pixels over a task with turnpoints, one without.
    bool const big = !task.tps_.empty();
    // OpenGL takes no change of point size between glBegin and glEnd, so it is set ahead of the
    // batch and put back to 1 after it.
    if (big) glPointSize(8);
    applyFGColor();
    glBegin(GL_POINTS);
    for (VskAircraft const* a : flight_->aircraftList())
        if (plotted(a))
            glVertex2f(distToPixels(static_cast<float>(a->task_->dist_achieved_)),
                       altToPixels(static_cast<float>(a->alt_)));
    glEnd();
    if (big) glPointSize(1);
}

void VskStandingsPlot::drawNames() {
    NyxFont* title = VskStyle::getTitleFont();
    if (!title) return;
    applyColor(NyxColor4f(1, 0.9f, 0, 1));
    // A second pass over the same aircraft, working out each position again, so that the names
    // come after the points and lie over them.
    for (VskAircraft const* a : flight_->aircraftList()) {
        if (!plotted(a)) continue;
        float const x = distToPixels(static_cast<float>(a->task_->dist_achieved_));
        float const y = altToPixels(static_cast<float>(a->alt_));
        std::string const name = a->comp_id_.empty() ? a->pilot_name_ : a->comp_id_;
        title->output(x - 0.5f * textWidth(title, name), y + margin_y_, name.c_str());
    }
}
