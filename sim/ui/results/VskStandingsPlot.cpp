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

float VskStandingsPlot::distToPixels(float d) const {
    float const m = margin_x_, left = getGlobalX() - 0.5f * width_;
    return left + 2 * m + (d - dist_min_) / (dist_max_ - dist_min_) * (width_ - 4 * m);
}

float VskStandingsPlot::altToPixels(float a) const {
    float const m = margin_x_, bottom = getGlobalY() - 0.5f * height_;
    return bottom + 2 * m + (a - alt_min_) / (alt_max_ - alt_min_) * (height_ - 4 * m);
}

void VskStandingsPlot::applyGridColor(float f) const {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) ctx->setColor(NyxColor4f(fg_color_.r, fg_color_.g, fg_color_.b, fg_color_.a * getFade() * f));
}

void VskStandingsPlot::updateAxes(double highest, double task_length) {
    if (std::fabs(highest - (alt_max_ - 200)) > 50) {
        alt_min_ = -100;
        alt_max_ = static_cast<float>(static_cast<int>(highest / 1000) * 1000 + 1000 + 200);
    }
    dist_min_ = -10000;
    dist_max_ = static_cast<float>(task_length + 10000);
}

bool VskStandingsPlot::redrawEvent() {
    if (!VskWindow::redrawEvent()) return false;
    VskAircraft* viewed = flight_ ? flight_->viewedAircraft() : nullptr;
    VskTask* task = viewed ? viewed->task_ : nullptr;
    if (!task) return false;
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;

    double highest = 0;
    for (VskAircraft const* a : flight_->aircraftList())
        if (a && !VskAircraftMenu::isStale(*a) && a->alt_ > highest) highest = a->alt_;
    if (task->total_dist_ < 0) task->calcTotalDist();
    updateAxes(highest, task->total_dist_);

    ctx->pushState();
    ctx->disable(GL_LIGHTING);
    ctx->disable(GL_DEPTH_TEST);
    ctx->enable(GL_POINT_SMOOTH);
    ctx->enable(GL_LINE_SMOOTH);
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    // The ground.
    float const ground = altToPixels(0);
    applyGridColor(0.8f);
    glBegin(GL_LINES);
    glVertex2f(distToPixels(dist_min_), ground);
    glVertex2f(distToPixels(dist_max_), ground);
    glEnd();
    // A labelled line every 1000 m (always metres).
    NyxFont* small = VskStyle::getSmallFont();
    for (int k = 1; k <= static_cast<int>(alt_max_ / 1000); ++k) {
        float const y = altToPixels(static_cast<float>(k * 1000));
        char text[32];
        std::snprintf(text, sizeof text, "%dm", k * 1000);
        if (small) {
            ctx->enableTexture(GL_TEXTURE_2D, 0);
            applyGridColor(0.8f);
            small->output(distToPixels(dist_min_), y + margin_y_, text);
            ctx->disableTexture(GL_TEXTURE_2D, 0);
        }
        applyGridColor(0.4f);
        glBegin(GL_LINES);
        glVertex2f(distToPixels(dist_min_), y);
        glVertex2f(distToPixels(dist_max_), y);
        glEnd();
    }
    drawTask(*task);
    drawCompetitors();
    glPointSize(1);
    glLineWidth(1);
    ctx->popState();
    return true;
}

void VskStandingsPlot::drawTask(VskTask& task) {
    NyxContext* ctx = NyxContext::getCurrent();
    NyxFont* font = VskStyle::getDefaultFont();
    if (task.tps_.empty()) return;
    glLineWidth(2);
    glPointSize(8);
    float const ground = altToPixels(0);
    // A label centred on x, its top 10 pixels below the ground line.
    auto const below = [&](float x, std::string const& text) {
        if (!font) return;
        ctx->enableTexture(GL_TEXTURE_2D, 0);
        applyGridColor(0.8f);
        font->output(x - 0.5f * textWidth(font, text), ground - 10 - textHeight(font, text), text.c_str());
        ctx->disableTexture(GL_TEXTURE_2D, 0);
    };
    auto const mast = [&](float d, double elevation) {
        applyGridColor(0.8f);
        glBegin(GL_LINES);
        glVertex2f(distToPixels(d), ground);
        glVertex2f(distToPixels(d), altToPixels(static_cast<float>(elevation)));
        glEnd();
    };
    mast(0, task.tps_[0].elevation);
    below(distToPixels(0), "Start");
    double total = 0;
    std::size_t const n = task.tps_.size();
    for (std::size_t j = 1; j < n; ++j) {
        VskTaskPoint const& prev = task.tps_[j - 1];
        VskTaskPoint const& tp = task.tps_[j];
        double const leg = tp.calcDist(prev.latitude, prev.longitude);
        double const mid = total + 0.5 * leg;
        total += leg;
        mast(static_cast<float>(total), tp.elevation);
        char text[32];
        if (j + 1 == n)
            std::snprintf(text, sizeof text, "Finish");
        else
            std::snprintf(text, sizeof text, "TP %d", static_cast<int>(j));
        below(distToPixels(static_cast<float>(total)), text);
        std::snprintf(text, sizeof text, "%.1f km", leg / 1000.0);
        if (font) {
            ctx->enableTexture(GL_TEXTURE_2D, 0);
            applyGridColor(0.8f);
            font->output(distToPixels(static_cast<float>(mid)) - 0.5f * textWidth(font, text), ground + 10, text);
            ctx->disableTexture(GL_TEXTURE_2D, 0);
        }
    }
}

void VskStandingsPlot::drawCompetitors() {
    NyxContext* ctx = NyxContext::getCurrent();
    NyxFont* title = VskStyle::getTitleFont();
    glLineWidth(1);
    for (VskAircraft const* a : flight_->aircraftList()) {
        if (!a || !a->task_ || VskAircraftMenu::isStale(*a)) continue;
        float const x = distToPixels(static_cast<float>(a->task_->dist_achieved_));
        float const y = altToPixels(static_cast<float>(a->alt_));
        ctx->disableTexture(GL_TEXTURE_2D, 0);
        applyFGColor();
        glBegin(GL_POINTS);
        glVertex2f(x, y);
        glEnd();
        std::string const name = a->comp_id_.empty() ? a->pilot_name_ : a->comp_id_;
        if (!title) continue;
        ctx->enableTexture(GL_TEXTURE_2D, 0);
        applyColor(NyxColor4f(1, 0.9f, 0, 1));
        title->output(x - 0.5f * textWidth(title, name), y + margin_y_, name.c_str());
    }
    ctx->disableTexture(GL_TEXTURE_2D, 0);
}
