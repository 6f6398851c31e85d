/*
 * Draws and runs the replay's transport bar. Each frame update() has calcLimits() fit the slider
 * to the loaded tracks and set its knob to the viewed replay's time, so the slider normally
 * follows the replays. A drag, or the latest-time button, turns that round and writes the slider's
 * time into every replay. The speed buttons change the global time scale, and the play button
 * pauses or resumes the module. Without a module the time and pause calls do nothing.
 */
#include "VskPlaybackControls.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "KbxLogger.h"
#include "VskPlaybackAircraft.h"
#include "VskReplayTime.h"
#include "flight/VskFlightModule.h"

namespace {

// Two triangles pointing the same way, each c wide and c high, about (x, y);
// dir 1 points right, -1 left.
void drawDoubleTriangle(float x, float y, float c, float dir) {
    // With c = 10 and x = 100 the right-pointing pair spans 90 to 99.5 and 100.5 to 110, leaving a
    // gap of a tenth of c.
    float const h = 0.5f * c;
    glBegin(GL_TRIANGLES);
    // Base at x - c (right-pointing), tip at x - 0.05c; then base at x +
    // 0.05c, tip at x + c. Mirrored for the left-pointing pair.
    glVertex2f(x - dir * c, y - h);
    glVertex2f(x - dir * 0.05f * c, y);
    glVertex2f(x - dir * c, y + h);
    glVertex2f(x + dir * 0.05f * c, y - h);
    glVertex2f(x + dir * c, y);
    glVertex2f(x + dir * 0.05f * c, y + h);
    glEnd();
}

void drawBar(float x0, float x1, float y0, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

}  // namespace

VskPlaybackControls::ControlButton::ControlButton(VskPlaybackControls* parent, Kind kind, float x, float y, float w,
                                                  float h)
    : VskPushButton(parent, x, y, w, h, "", kind == Play), kind_(kind) {
    // For Play, state_ true means running: drawSymbol() then shows the pause bars, and released()
    // passes it to play().
    if (kind == Play) state_ = true;
}

void VskPlaybackControls::ControlButton::released(float /*x*/, float /*y*/, int /*button*/) {
    auto* controls = dynamic_cast<VskPlaybackControls*>(parent_);
    if (!controls) return;
    switch (kind_) {
        case Slower: slower(); break;
        case Play: controls->play(state_); break;
        case Faster: faster(); break;
        case Last: controls->last(); break;
    }
}

void VskPlaybackControls::ControlButton::drawSymbol() {
    float const x = getGlobalX(), y = getGlobalY();
    float const c = height_ - 6.0f;
    switch (kind_) {
        case Slower: drawDoubleTriangle(x, y, c, -1.0f); break;
        case Faster: drawDoubleTriangle(x, y, c, 1.0f); break;
        case Last:
            drawDoubleTriangle(x, y, c, 1.0f);
            drawBar(x + c, x + 1.2f * c, y - 0.5f * c, y + 0.5f * c);
            break;
        case Play:
            if (state_) {
                // At a width of 20, b is 14: the bars run from x - 7 to x - 0.7 and from x + 0.7
                // to x + 7.
                float const b = width_ - 6.0f;
                drawBar(x - 0.5f * b, x - 0.05f * b, y - 0.5f * c, y + 0.5f * c);
                drawBar(x + 0.05f * b, x + 0.5f * b, y - 0.5f * c, y + 0.5f * c);
            } else {
                glBegin(GL_TRIANGLES);
                glVertex2f(x - 0.5f * c, y - 0.5f * c);
                glVertex2f(x + 0.5f * c, y);
                glVertex2f(x - 0.5f * c, y + 0.5f * c);
                glEnd();
            }
            break;
    }
}

VskPlaybackControls::VskPlaybackControls(VskFlightModule* module, float x, float y, float w, float h,
                                         char const* title)
    : VskWindow(x, y, w, h, title, 2), module_(module) {
    // Cut to a whole number so the buttons sit at whole positions: a width of 301 gives 150.
    float const m = static_cast<float>(static_cast<int>(w * 0.5f));
    slider_ = new VskSlider(this, w * 0.5f, 30.0f, w - 40.0f, 12.0f, VskSlider::Horizontal);
    slider_->setSliderSize(0.05f);
    slower_button_ = new ControlButton(this, ControlButton::Slower, m - 29.0f, 52.0f, 30.0f, 16.0f);
    play_button_ = new ControlButton(this, ControlButton::Play, m, 52.0f, 20.0f, 16.0f);
    faster_button_ = new ControlButton(this, ControlButton::Faster, m + 29.0f, 52.0f, 30.0f, 16.0f);
    last_button_ = new ControlButton(this, ControlButton::Last, m + 67.0f, 52.0f, 36.0f, 16.0f);
    speed_label_ = new VskTextLabel(this, m + 130.0f, 52.0f, "x1", false);
}

void VskPlaybackControls::faster() {
    Vsk::time_scale = std::min(2.0 * Vsk::time_scale, Vsk::viewer_time_scale.max);
}

void VskPlaybackControls::slower() {
    Vsk::time_scale = std::max(0.5 * Vsk::time_scale, Vsk::viewer_time_scale.min);
}

void VskPlaybackControls::play(bool on) {
    if (module_) module_->pause(!on);
}

void VskPlaybackControls::last() {
    // max_val_ is the end calcLimits() last found, live edge included, so the jump keeps to the
    // tracking delay.
    slider_->setVal(slider_->max_val_);
    setCurrentTime(slider_->max_val_);
}

void VskPlaybackControls::setCurrentTime(double t) {
    if (!module_) return;
    for (VskAircraft* a : module_->aircraftList())
        if (auto* replay = dynamic_cast<VskPlaybackAircraft*>(a)) replay->curr_time_ = t;
}

void VskPlaybackControls::calcLimits() {
    if (!module_) return;
    // The ends start crossed, so the first track replaces both; if no track counts, lo stays above
    // hi and the old range is kept.
    double lo = 9999999.0, hi = -9999999.0;
    bool viewed_time = false;
    double t = 0.0;
    for (VskAircraft* a : module_->aircraftList()) {
        auto* replay = dynamic_cast<VskPlaybackAircraft*>(a);
        if (!replay || replay->pos_fixes_.empty()) continue;
        if (a == module_->viewedAircraft() && a->active_) {
            viewed_time = true;
            t = replay->curr_time_;
        }
        lo = std::min(lo, replay->getMinTime());
        hi = std::max(hi, replay->getMaxTime());
    }
    double edge = 0.0;
    // A track from 0 to 7200 with the edge at 5100 gives 0 to 5100; one that starts at 6000 leaves
    // lo above hi.
    if (VskReplayTime::liveEdge(*module_, edge)) hi = std::min(hi, edge);
    // No track (or none yet inside the delay): an empty span would put the
    // slider's ends the wrong way round; the old range stays.
    if (lo > hi) return;
    // The new ends go in before the knob is set, since its place is held as a fraction of the
    // range.
    slider_->min_val_ = static_cast<float>(lo);
    slider_->max_val_ = static_cast<float>(hi);
    if (viewed_time) slider_->setVal(static_cast<float>(t));
}

void VskPlaybackControls::update(double /*dt*/) {
    calcLimits();
    char text[32];
    std::snprintf(text, sizeof text, "x%.1f", Vsk::time_scale);
    speed_label_->text_ = text;
    speed_label_->recalcWidthHeight();
}

bool VskPlaybackControls::keyPressEvent(float x, float y, int key) {
    if (!isVisible()) return false;
    // The key goes to VskWidget's handler, past VskWindow's own, and the close key is tested only
    // when that did not take it.
    if (VskWidget::keyPressEvent(x, y, key)) return true;
    if (key == close_key_) {
        hide();
        return true;
    }
    return false;
}

bool VskPlaybackControls::mouseDragEvent(float x, float y) {
    // The base class handles the drag first, so the knob read below has already moved. At 0.25 on
    // a range of 1000 to 5000 it gives 2000.
    if (!VskWindow::mouseDragEvent(x, y)) return false;
    // Only the slider's knob sets the time: a drag of the window by its
    // frame would throw every replay to where the knob happens to stand.
    if (slider_->dragging_) setCurrentTime(slider_->min_val_ + (slider_->max_val_ - slider_->min_val_) * slider_->slider_val_);
    return true;
}

bool VskPlaybackControls::mouseReleaseEvent(float x, float y, int button) {
    // Read before the base class handles the release, which ends the drag; afterwards there would
    // be nothing to tell a scrub from a plain click.
    bool const scrubbing = slider_->dragging_;
    bool const taken = VskWindow::mouseReleaseEvent(x, y, button);
    if (scrubbing && !slider_->dragging_)
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Replay time set to %.0f s", static_cast<double>(slider_->getVal()));
    return taken;
}
