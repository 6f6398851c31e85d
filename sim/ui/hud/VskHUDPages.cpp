// The HUD's text pages: info bar, date and time, navigation line,
// speed-to-fly bar, free-flight and competition pages.

#include <GL/gl.h>

#include <string>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "VskScriptAircraft.h"
#include "VskSimClock.h"
#include "VskTrackingAircraft.h"
#include "cameras/VskFreeFlightCam.h"
#include "hud/VskHUD.h"
#include "hud/VskHUDDraw.h"
#include "hud/VskHUDFigures.h"
#include "hud/VskHUDTexts.h"
#include "task/VskTask.h"
#include "widgets/VskStyle.h"

using VskHUDDraw::fill;
using VskHUDDraw::width;

namespace {

NyxColor4f const white{1.0f, 1.0f, 1.0f, 1.0f};
NyxColor4f const bar_blue{0.0f, 0.0f, 1.0f, 0.5f};
NyxColor4f const bar_green{0.0f, 1.0f, 0.0f, 0.6f};

// The task point flown to, null without one.
VskTaskPoint const* currentTaskPoint(VskTask const* task) {
    // The signed index is range-checked before the cast, because a negative curr_tp_ would turn
    // into a huge size_t. The pointer leads into the task's own tps_, so it must not be kept
    // across a change to that vector.
    if (!task || task->curr_tp_ < 0 || task->curr_tp_ >= static_cast<int>(task->tps_.size())) return nullptr;
    return &task->tps_[static_cast<size_t>(task->curr_tp_)];
}

// Where the navigation line and the final glide aim: the aircraft's own
// waypoint, else its task's current point.
struct Target {
    // While valid is false the other fields are only zero defaults, so a caller has to test it
    // before using any of them. dist is in metres, which is why the pages divide it by 1000 for
    // km.
    bool valid = false;
    double dist = 0.0;
    double bearing = 0.0;
    double elevation = 0.0;
    std::string name;
};
Target findTarget(VskAircraft const& ac) {
    Target t;
    // A waypoint wins over the task, even when the task has a current point. Its distance and
    // bearing are worked out here from the aircraft's position, whereas the task branch copies the
    // values the task already holds. With neither, t goes back invalid.
    if (ac.waypoint_) {
        ac.waypoint_->calcDistBearing(ac.lat_, ac.lon_, t.dist, t.bearing);
        t.elevation = ac.waypoint_->elevation;
        t.name = ac.waypoint_->name;
        t.valid = true;
    } else if (VskTaskPoint const* tp = currentTaskPoint(ac.task_)) {
        t.dist = ac.task_->dist_to_tp_;
        t.bearing = ac.task_->bearing_to_tp_;
        t.elevation = tp->elevation;
        t.name = tp->name;
        t.valid = true;
    }
    return t;
}

// The segments of a deviation bar in one batch, each shading from the
// colour before it to its own toward red; along x (navigation line) or y.
void drawBar(NyxContext& ctx, double deviation, float centre, float across0, float across1, bool along_x) {
    // Segments are measured outward from the centre, so the sign picks the side: a segment from 0
    // to 10 around a centre of 400 covers 400 to 410, or 400 down to 390 for a negative deviation.
    // Zero counts as positive.
    float const sign = deviation < 0.0 ? -1.0f : 1.0f;
    auto vertex = [&](float along, float across) {
        if (along_x)
            glVertex2f(along, across);
        else
            glVertex2f(across, along);
    };
    glBegin(GL_QUADS);
    for (auto const& s : VskHUDFigures::barSegments(deviation)) {
        float const a0 = centre + sign * static_cast<float>(s.from), a1 = centre + sign * static_cast<float>(s.to);
        // The two inner corners go out before setColor and so carry the colour left by the
        // previous segment. For the first segment that is the caller's colour, so callers set
        // bar_green beforehand, which equals the k = 0 end of the scale.
        vertex(a0, across0);
        vertex(a0, across1);
        // k is the share of the full bar reached at the segment's outer end. Halfway out it is
        // 0.5, giving equal red and green, and at bar_length it is 1, giving pure red.
        float const k = static_cast<float>(s.to) / VskHUDFigures::bar_length;
        ctx.setColor(NyxColor4f{k, 1.0f - k, 0.0f, 0.6f});
        vertex(a1, across1);
        vertex(a1, across0);
    }
    glEnd();
}

}  // namespace

std::string VskHUD::taskStatus(VskFlightView const& flight, VskAircraft const& aircraft) const {
    VskTask const* task = aircraft.task_;
    // Without a task the defaults stay, so once the gate is open the text is "Not started". The
    // gate fields come from the flight and are filled either way. race_start is in seconds but
    // sim_time_ms in milliseconds, and VskHUDTexts::taskStatus does the conversion.
    VskHUDTexts::TaskState s;
    s.race_started = flight.startGateOpen();
    s.race_start = flight.startGateTime();
    s.sim_time_ms = Vsk::sim_time;
    if (task) {
        s.race = task->start_at_gate_time_;
        s.in_start_sector = task->in_start_zone_;
        s.finished = task->finished_;
        s.curr_tp = task->curr_tp_;
    }
    return VskHUDTexts::taskStatus(s);
}

void VskHUD::drawInfoBar(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ctx || !ac) return;
    float const W = static_cast<float>(getWidth());
    bool const imperial = flight.options().units == 1;
    // The overlay's state holds; the fonts texture for themselves.
    ctx->pushState();
    VskCamera const* cam = flight.currentCamera();
    // The logo is left out of the inside view, but it is drawn when there is no current camera at
    // all. Texturing is switched off after it, so that the bar and the tab below come out in plain
    // colour.
    if (logo_.image_.valid() && !(cam && cam->mode_ == VskCamera::CAM_INSIDE)) {
        logo_.x_ = getWidth() - 220;
        logo_.y_ = getHeight() - 95;
        logo_.render();
    }
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    ctx->setColor(bar_blue);
    fill(0, 0, W, 30);
    std::string const label = VskHUDTexts::pilotLabel(ac->comp_id_, ac->pilot_name_);
    // The label starts at x = 10, so 20 extra pixels leave a margin of 10 on both sides. The tab
    // therefore grows with the pilot's name.
    int const m = width(msg_font_.get(), label) + 20;
    Nyx::drawRoundedBox(static_cast<float>(m) / 2.0f, 35.0f, static_cast<float>(m), 10.0f, 20.0f, 3);

    ctx->setColor(white);
    NyxFont const* font = msg_font_.get();
    pageText(font, 10, 40, label);
    if (VskTask const* task = ac->task_) {
        // Below 1 the task has not been started, so there is no distance or average to show and
        // the status text takes the whole left side.
        if (task->curr_tp_ < 1) {
            pageText(font, 10, 10, taskStatus(flight, *ac));
        } else {
            float x = 10;
            VskTaskPoint const* tp = currentTaskPoint(task);
            // When the task is finished, or the index lies outside the point list, the WP text is
            // skipped and x stays at 10, so "Flown" moves to the left edge. Otherwise x is set
            // past the measured WP text plus a gap.
            if (!task->finished_ && tp) {
                std::string const wp = format("WP: %s (%.1f km)", tp->name.c_str(), task->dist_to_tp_ / 1000.0);
                pageText(font, 10, 10, wp);
                x = static_cast<float>(width(font, wp) + 20);
            }
            std::string const flown = format("Flown: %.01f km", task->dist_achieved_ / 1000.0);
            pageText(font, x, 10, flown);
            pageText(font, x + static_cast<float>(width(font, flown) + 10), 10,
                     VskHUDTexts::averageSpeed("Avg: ", task->speed_, imperial));
        }
    }
    // The line is built first because its measured width sets where it starts: it is right-aligned
    // and ends 10 pixels from the edge. Speeds are held in m/s, so 30 m/s reads 108.0 km/h.
    // Altitude is held in metres and loses its fraction in the cast.
    std::string const line =
        imperial ? format("Speed: %.01f kts  Alt: %d ft  Vario: %.01f kts  Int: %.01f kts", ac->v_abs_ * Vsk::ms2kts,
                          static_cast<int>(ac->alt_ * Vsk::meter2feet), ac->te_vario_ * Vsk::ms2kts,
                          ac->te_average_ * Vsk::ms2kts)
                 : format("Speed: %.01f km/h  Alt: %d m  Vario: %.01f m/s  Int: %.01f m/s", ac->v_abs_ * 3.6,
                          static_cast<int>(ac->alt_), ac->te_vario_, ac->te_average_);
    pageText(font, W - static_cast<float>(width(font, line)) - 10, 10, line);
    // drawDateTime changes colour and texturing without saving them, so it has to run before
    // popState.
    drawDateTime(flight);
    ctx->popState();
}

void VskHUD::drawDateTime(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    // The cast gives null both for no viewed aircraft and for one that is not a VskScriptAircraft,
    // so the date and time appear for replayed aircraft only. The method relies on its callers,
    // the info bar and the competition page, to push and pop the context state around it.
    auto const* replay = dynamic_cast<VskScriptAircraft const*>(flight.viewedAircraft());
    if (!ctx || !replay) return;
    std::string s = VskHUDTexts::replayTime(replay->curr_time_, replay->utc_offset_);
    if (!replay->date_text_.empty()) s = replay->date_text_ + " " + s;
    if (auto const* tracked = dynamic_cast<VskTrackingAircraft const*>(replay)) {
        if (tracked->no_data_) s += " (NO DATA)";
        // liveTracking fills delay, and the division turns its seconds into whole minutes: 150
        // shows as "-2 min".
        if (int delay = 0; flight.liveTracking(delay)) s += format(" (Live -%d min)", delay / 60);
    }
    int w = 0, h = 0;
    // The size stays 0 by 0 when the font is missing or not loaded, so the box and text positions
    // below remain defined.
    if (large_font_.valid() && large_font_->isLoaded()) large_font_->getWidthHeight(s, w, h);
    float const W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    ctx->setColor(NyxColor4f{0.3f, 0.3f, 0.3f, 0.8f});
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    Nyx::drawRoundedBox(W - static_cast<float>(w) / 2.0f - 15.0f, H - 20.0f + static_cast<float>(h) / 2.0f,
                        static_cast<float>(w + 5), 15.0f, 5.0f, 255);
    ctx->setColor(VskStyle::getFGColor());
    pageText(large_font_.get(), W - static_cast<float>(w) - 10.0f, H - 20.0f, s);
}

void VskHUD::drawNavInfo(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ctx || !ac) return;
    // Everything on this line describes a target, so without a waypoint or a current task point
    // nothing is drawn, not even the task status.
    Target const target = findTarget(*ac);
    if (!target.valid) return;
    VskTask const* task = ac->task_;
    int const W = getWidth(), H = getHeight();
    float const y0 = static_cast<float>(H - 50), xc = static_cast<float>(W / 2);
    NyxFont const* small = getFont();
    auto centred = [&](NyxFont const* font, std::string const& s, float y) {
        pageText(font, xc - static_cast<float>(width(font, s) / 2), y, s);
    };
    std::string const status = ac->waypoint_ ? std::string("Navigate To") : taskStatus(flight, *ac);
    if (task && task->finished_) {
        // Hours, minutes and seconds come from whole seconds: 3725 gives 1, then 62 - 60 = 2, then
        // 5, shown as 01:02:05. Hours start again at 0 after 24.
        int const f = static_cast<int>(task->task_time_);
        centred(small,
                format("Time: %02d:%02d:%02d, avg speed = %.1lf km/h, dist = %.1lf", (f / 3600) % 24,
                       f / 60 - (f / 3600) * 60, f % 60, task->speed_, task->dist_achieved_ / 1000.0),
                y0 + 16);
    }
    centred(small, status, y0 + 30);
    // A finished task leaves nothing to steer to unless a waypoint is set, so only the status and
    // the result line above remain. This return comes before pushState and so needs no matching
    // pop.
    if (!ac->waypoint_ && (!task || task->finished_)) return;

    double const dev = VskHUDFigures::courseDeviation(target.bearing, VskHUDFigures::trackAngle(*ac));
    ctx->pushState();
    ctx->setColor(NyxColor4f{1.0f, 0.0f, 0.0f, 0.6f});
    std::string const bearing = format("%d", static_cast<int>(target.bearing));
    // The bearing is centred by its measured width, which also places the small "o" just to its
    // right and 10 pixels higher, where it serves as the degree sign.
    int const bw = width(large_font_.get(), bearing);
    pageText(large_font_.get(), xc - static_cast<float>(bw / 2), static_cast<float>(H - 70), bearing);
    pageText(small, xc + static_cast<float>(bw / 2) + 5, static_cast<float>(H - 60), "o");
    pageText(large_font_.get(), xc + 40, static_cast<float>(H - 70), format("%.01f km", target.dist / 1000.0));
    centred(small, "WP: " + target.name, y0 + 16);

    // The text above was red, so the colour must be set again here: it paints the centre mark and
    // is also the starting colour of the bar's first segment.
    ctx->setColor(bar_green);
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    // The centre mark runs from H - 52 to H - 38 and the bar from H - 50 to H - 40, so the mark
    // stands out by 2 pixels above and below.
    fill(xc - 2, static_cast<float>(H - 52), xc + 2, y0 + 12);
    drawBar(*ctx, dev, xc, y0, y0 + 10, true);
    ctx->popState();
}

void VskHUD::drawSTF(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ctx || !ac) return;
    Target const target = findTarget(*ac);
    // The speed over ground against the speed to fly as a true speed.
    double const v = ac->calcTrueVSTF(flight.atmosphere()), sink = ac->calcVSinkMc(), avg = ac->calcVAvgMc();
    // v_abs_ is in m/s and the factor 3.6 brings it to km/h for the comparison, so 30 m/s goes in
    // as 108.
    double const dev = VskHUDFigures::stfDeviation(ac->v_abs_ * 3.6, v);
    float const yc = static_cast<float>(getHeight() / 2);
    ctx->pushState();
    ctx->setColor(bar_green);
    pageText(large_font_.get(), 26, yc - 6, format("%.01f", ac->maccready()));
    // No speed and no sink give no height at all: nothing rather than "nan m".
    if (double g = 0.0;
        target.valid && VskHUDFigures::finalGlideHeight(ac->alt_, target.elevation, target.dist, avg, sink, g))
        pageText(large_font_.get(), 26, yc - 26, format("%.0f m", g));
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    fill(8, yc - 2, 22, yc + 2);
    // The same bar as the navigation line, turned upright: a positive deviation grows upward from
    // yc, and the strip spans x = 10 to 20 inside the centre mark's 8 to 22.
    drawBar(*ctx, dev, yc, 10, 20, false);
    ctx->popState();
}

void VskHUD::drawFreeFlightHUD(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskFreeFlightCam const* cam = flight.freeFlightCamera();
    if (!ctx) return;
    int const W = getWidth();
    ctx->pushState();
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    ctx->setColor(bar_blue);
    fill(0, 0, static_cast<float>(W), 100);
    ctx->setColor(white);
    NyxFont const* font = large_font_.get();
    pageText(font, 10, 70, "Free Flight Camera");
    // Without a free-flight camera the page still shows its bar and title, and only the position
    // column is left out.
    if (cam) {
        float const x = static_cast<float>((2 * W) / 3);
        pageText(font, x, 70, "Latitude: " + VskHUDTexts::degMinSec(cam->lat_, 'N', 'S'));
        pageText(font, x, 50, "Longitude: " + VskHUDTexts::degMinSec(cam->lon_, 'E', 'W'));
        int const alt = static_cast<int>(cam->alt_);
        pageText(font, x, 30, format("Altitude: %d m (Ground: %.2f m)", alt, alt - cam->ground_elevation_));
        pageText(font, x, 10, format("Heading: %d", static_cast<int>(cam->heading_)));
    }
    ctx->popState();
}

void VskHUD::drawCompoHUD(VskFlightView const& flight) {
    NyxContext* ctx = NyxContext::getCurrent();
    VskAircraft const* ac = flight.viewedAircraft();
    if (!ctx || !ac) return;
    int const W = getWidth();
    bool const imperial = flight.options().units == 1;
    ctx->pushState();
    VskCamera const* cam = flight.currentCamera();
    if (logo_.image_.valid() && !(cam && cam->mode_ == VskCamera::CAM_INSIDE)) {
        logo_.x_ = W - 220;
        logo_.y_ = getHeight() - 95;
        logo_.render();
    }
    ctx->disableTexture(GL_TEXTURE_2D, 0);
    ctx->setColor(bar_blue);
    fill(0, 0, static_cast<float>(W), 100);
    ctx->setColor(white);
    NyxFont const* font = large_font_.get();
    pageText(font, 10, 70, "Pilot: " + ac->pilot_name_);
    pageText(font, 10, 40, "Aircraft: " + ac->type_);
    if (!ac->comp_id_.empty()) pageText(font, 10, 10, "Comp. ID: " + ac->comp_id_);
    if (VskTask const* task = ac->task_) {
        // The page has three columns, starting at x = 10, a third and two thirds of the width.
        // Without a task the middle one stays empty.
        float const x = static_cast<float>(W / 3);
        pageText(font, x, 70, taskStatus(flight, *ac));
        // Before the start only the status is shown. After it the distance and average always
        // follow, while the next point also needs an unfinished task and an index inside the list.
        if (task->curr_tp_ >= 1) {
            if (VskTaskPoint const* tp = currentTaskPoint(task); tp && !task->finished_)
                pageText(font, x, 50, "Next WP: " + tp->name);
            pageText(font, x, 30, format("Distance flown: %.01f km", task->dist_achieved_ / 1000.0));
            pageText(font, x, 10, VskHUDTexts::averageSpeed("Average speed: ", task->speed_, imperial));
        }
    }
    float const x = static_cast<float>((2 * W) / 3);
    if (imperial) {
        // This page shows eas_, whereas the info bar shows v_abs_, so the two can give different
        // speeds for the same aircraft at the same moment.
        pageText(font, x, 70, format("Speed: %.01f kts", ac->eas_ * Vsk::ms2kts));
        pageText(font, x, 50, format("Altitude: %d ft", static_cast<int>(ac->alt_ * Vsk::meter2feet)));
    } else {
        pageText(font, x, 70, format("Speed: %.01f km/h", ac->eas_ * 3.6));
        pageText(font, x, 50, format("Altitude: %d m", static_cast<int>(ac->alt_)));
    }
    pageText(font, x, 30, format("Heading: %d", static_cast<int>(VskHUDFigures::trackAngle(*ac))));
    pageText(
        font, x, 10,
        imperial ? format("Vario: %.01f kts", ac->te_vario_ * Vsk::ms2kts) : format("Vario: %.01f m/s", ac->te_vario_));
    drawDateTime(flight);
    ctx->popState();
}
