/*
 * Runs a top-level window by letting events set flags and offsets that the next redraw turns into
 * opacity and position. Showing and hiding pick a fade direction and restart the timer;
 * redrawEvent moves fade_time_ by the elapsed seconds, derives fade_ from it and clears visible_
 * at the end of a fade-out. A drag lives in drag_dx_ and drag_dy_, which the global position
 * includes, until the release adds them to x_ and y_.
 */
#include "widgets/VskWindow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "widgets/VskStyle.h"
#include "widgets/VskWidgetClock.h"

namespace {

constexpr int escape_key = 27;
constexpr float close_half = 8;  // half side of the close square, radius of its ring

}  // namespace

VskWindow::VskWindow(float x, float y, float w, float h, char const* title, int style)
    : VskWidget(nullptr, x, y, w, h), style_(static_cast<std::int16_t>(style)) {
    fade_ = 0;
    setTitle(title);
}

// Without a title font the text is stored but title_height_ keeps its former value.
void VskWindow::setTitle(char const* text) {
    if (!text) return;
    title_ = text;
    if (NyxFont* font = VskStyle::getTitleFont()) {
        float box[6];
        font->getBBox(title_, box);
        title_height_ = box[4] - box[1];
    }
}

// fade_time_ is left alone, so showing a window halfway through its fade-out brightens it from
// there instead of from nothing. The timer restarts because a window that was not being redrawn
// would otherwise count the whole gap as one frame.
void VskWindow::show() {
    takeKeyFocus();
    visible_ = true;
    fade_in_ = true;
    fade_out_ = false;
    frame_time_ = 0;
    redraw_timer_ = VskWidgetClock::now();
}

void VskWindow::takeKeyFocus() {
    // The UI runs on one thread.
    static std::uint64_t last = 0;
    // Counting up before storing makes the first value 1, which keeps 0 free for windows that
    // never took the keys.
    key_focus_ = ++last;
}

void VskWindow::hide() {
    fade_out_ = true;
    fade_in_ = false;
    frame_time_ = 0;
    redraw_timer_ = VskWidgetClock::now();
}

// The square is found from the global centre, so it follows a drag. A 200 x 100 window centred on
// (100, 100) has it centred on (192, 142); the comparisons are strict, so x = 184 and x = 200 are
// outside.
bool VskWindow::inCloseButton(float x, float y) const {
    double const cx = double(getGlobalX()) + 0.5 * width_ - close_half;
    double const cy = double(getGlobalY()) + 0.5 * height_ - close_half;
    return std::fabs(x - cx) < close_half && std::fabs(y - cy) < close_half;
}

bool VskWindow::keyPressEvent(float x, float y, int key) {
    if (!isVisible()) return false;
    // The children come first, so one that takes Escape keeps the window open.
    if (VskWidget::keyPressEvent(x, y, key)) return true;
    if (key == close_key_ || key == escape_key) {
        hide();
        return true;
    }
    return false;
}

bool VskWindow::mouseMoveEvent(float x, float y) {
    if (!isVisible()) return false;
    if (VskWidget::mouseMoveEvent(x, y)) return true;
    if (style_ & CLOSE_BUTTON) close_hover_ = inCloseButton(x, y);
    return false;
}

bool VskWindow::mouseClickEvent(float x, float y, int button) {
    if (!isVisible()) return false;
    if (VskWidget::mouseClickEvent(x, y, button)) return true;
    // Consumed; the release decides whether it closes.
    if ((style_ & CLOSE_BUTTON) && inCloseButton(x, y)) return true;
    if (hasFocus() && button == 1) {
        drag_start_x_ = x;
        drag_start_y_ = y;
        dragging_ = true;
    }
    // Not consumed, so the screen may still use the click.
    return false;
}

bool VskWindow::mouseDragEvent(float x, float y) {
    if (dragging_ && movable_) {
        // Measured from the click, not from the last move, because x_ and y_ stay put during the
        // drag: a click at 50 and a pointer at 70 give an offset of 20.
        drag_dx_ = x - drag_start_x_;
        drag_dy_ = y - drag_start_y_;
        return true;
    }
    return VskWidget::mouseDragEvent(x, y);
}

bool VskWindow::mouseReleaseEvent(float x, float y, int button) {
    // Tested before visibility, so a drag also ends when the window has faded out under it.
    if (dragging_) {
        dragging_ = false;
        moved_ = true;
        x_ += drag_dx_;
        y_ += drag_dy_;
        drag_dx_ = drag_dy_ = 0;
        return true;
    }
    if (!isVisible()) return false;
    if (VskWidget::mouseReleaseEvent(x, y, button)) return true;
    if ((style_ & CLOSE_BUTTON) && inCloseButton(x, y)) {
        hide();
        return true;
    }
    return false;
}

bool VskWindow::mouseWheelEvent(int delta, float x, float y, int button) {
    if (!isVisible()) return false;
    return VskWidget::mouseWheelEvent(delta, x, y, button);
}

bool VskWindow::redrawEvent() {
    double const now = VskWidgetClock::now();
    // A caller's clock may step backwards; the fade then stands still for that frame.
    frame_time_ = std::max(0.0, now - redraw_timer_);
    // Must come before the visibility test, so that hidden time does not build up into one long
    // frame.
    redraw_timer_ = now;
    if (!visible_) return false;
    if (fade_in_) {
        fade_time_ += frame_time_;
        if (fade_time_ > fade_duration_) {
            fade_time_ = fade_duration_;
            fade_in_ = false;
        }
    } else if (fade_out_) {
        fade_time_ -= frame_time_;
        if (fade_time_ < 0) {
            fade_out_ = false;
            fade_time_ = 0;
            visible_ = false;
            has_focus_ = false;
            fade_ = 0;
            return false;
        }
    } else {
        fade_time_ = fade_duration_;
    }
    // With the default 0.5 s, a fade_time_ of 0.125 gives 0.25. A duration of zero or less would
    // make the division meaningless and counts as opaque.
    fade_ = fade_duration_ > 0 ? static_cast<float>(std::clamp(fade_time_ / fade_duration_, 0.0, 1.0)) : 1.0f;

    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        ctx->pushState();
        ctx->disable(GL_DEPTH_TEST);
        ctx->enable(GL_LINE_SMOOTH);
        applyBGColor();
        ctx->disableTexture(GL_TEXTURE_2D, 0);
        Nyx::drawRoundedBox(getGlobalX(), getGlobalY(), width_, height_, corner_radius_, 255);
        if (style_ & CLOSE_BUTTON) drawCloseButton();
        // The font switches texturing on for its own draw.
        if (style_ & TITLE) drawTitleBar();
        ctx->popState();
    }
    // The children draw after the box, so they lie on top of it, and after popState, so they do
    // not inherit its settings.
    VskWidget::redrawEvent();
    return true;
}

void VskWindow::drawTitleBar() {
    NyxFont* font = VskStyle::getTitleFont();
    if (title_.empty() || !font) return;
    applyFGColor();
    float box[6];
    font->getBBox(title_, box);
    float const ht = box[4] - box[1];
    font->output(getGlobalX() - 0.5f * width_ + margin_x_, getGlobalY() + 0.5f * height_ - ht - margin_y_, title_);
}

void VskWindow::drawCloseButton() {
    float const cx = getGlobalX() + 0.5f * width_ - close_half;
    float const cy = getGlobalY() + 0.5f * height_ - close_half;
    applyFGColor(close_hover_);
    // Two-pixel strokes as fading strips, not smoothed lines: between the
    // window's fills, each switch to smoothed lines costs the software
    // renderer a shader change. 24 segments keep the ring within 0.07 px
    // of a circle.
    NyxColor4f const c = fgColor(close_hover_);
    Nyx::strokeRing(cx, cy, close_half, 2, c, 24);
    Nyx::strokeSegment(cx - 3, cy - 3, cx + 3, cy + 3, 2, c);
    Nyx::strokeSegment(cx - 3, cy + 3, cx + 3, cy - 3, 2, c);
}
