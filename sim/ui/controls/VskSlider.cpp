/*
 * Places, moves and draws a slider knob. The fraction slider_val_ is the state that counts, and
 * slider_pos_ follows from it and track(). A drag works the other way round: setSliderPos takes
 * the position from the pointer and reads the fraction from that. A click that leaves the widget
 * with the focus starts a drag, drag events move the knob, and the release ends it.
 */
#include "controls/VskSlider.h"

#include <GL/gl.h>

#include <algorithm>

#include "NyxContext.h"
#include "NyxDraw.h"

VskSlider::VskSlider(VskWidget* parent, float x, float y, float w, float h, Orientation o)
    : VskWidget(parent, x, y, w, h), orientation_(o) {
    fade_ = 1;
    setSliderVal(0.5f);
}

// At global x = 200 with width 100, inset 2 and knob size 0.1: s = 152, e = 248, k = 4.8 and the
// travel is 86.4, so a fraction of 0.5 puts the knob's centre at 152 + 4.8 + 43.2 = 200.
VskSlider::Track VskSlider::track() const {
    bool const horizontal = orientation_ != Vertical;
    float const p = horizontal ? getGlobalX() : getGlobalY();
    float const len = horizontal ? width_ : height_;
    Track t;
    t.s = p - 0.5f * len + inset_;
    t.e = p + 0.5f * len - inset_;
    t.k = slider_size_ * 0.5f * (t.e - t.s);
    return t;
}

void VskSlider::setSliderVal(float v) {
    slider_val_ = std::clamp(v, 0.0f, 1.0f);
    Track const t = track();
    // Without travel the knob covers the track: it sits in the middle.
    if (t.travel() <= 0) {
        slider_pos_ = 0.5f * (t.s + t.e);
        return;
    }
    slider_pos_ = (t.s + t.k) + t.travel() * slider_val_;
}

// An empty range would divide by zero, so it maps to fraction 0.
void VskSlider::setVal(float v) {
    float const range = max_val_ - min_val_;
    setSliderVal(range != 0 ? (v - min_val_) / range : 0.0f);
}

// The knob's centre depends on its size, so the fraction is applied again.
void VskSlider::setSliderSize(float f) {
    slider_size_ = f;
    setSliderVal(slider_val_);
}

void VskSlider::setSliderPos(float x, float y) {
    Track const t = track();
    // No travel, no position to read a value from: the value stays.
    if (t.travel() <= 0) {
        slider_pos_ = 0.5f * (t.s + t.e);
        return;
    }
    slider_pos_ = std::min(std::max(orientation_ != Vertical ? x : y, t.s + t.k), t.e - t.k);
    slider_val_ = (slider_pos_ - t.s - t.k) / t.travel();
}

bool VskSlider::mouseMoveEvent(float x, float y) {
    if (VskWidget::mouseMoveEvent(x, y)) return true;
    hover_ = has_focus_;
    return false;
}

bool VskSlider::mouseClickEvent(float x, float y, int button) {
    if (VskWidget::mouseClickEvent(x, y, button)) return true;
    dragging_ = hasFocus();
    return dragging_;
}

bool VskSlider::mouseDragEvent(float x, float y) {
    if (!dragging_) return false;
    setSliderPos(x, y);
    return true;
}

bool VskSlider::mouseReleaseEvent(float x, float y, int button) {
    if (VskWidget::mouseReleaseEvent(x, y, button)) return true;
    if (!dragging_) return false;
    dragging_ = false;
    return true;
}

bool VskSlider::redrawEvent() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        ctx->pushState();
        beginFlatDraw(*ctx);
        applyFGColor(hover_);
        // The track is in global coordinates, so the position is worked out anew in case the
        // widget has moved or changed size.
        setSliderVal(slider_val_);
        float const k = track().k;
        float const gx = getGlobalX(), gy = getGlobalY();
        if (orientation_ != Vertical) {
            float const r = 0.5f * height_ - inset_;
            Nyx::strokeRoundedOutlineBox(gx, gy, width_ - height_, 0, 0.5f * height_, 1, fgColor(hover_));
            // The round ends add r on each side; a knob shorter than 2 * r comes out as a circle.
            Nyx::drawRoundedBox(slider_pos_, gy, std::max(0.0f, 2 * k - 2 * r), 0, r, 255);
        } else {
            float const r = 0.5f * width_ - inset_;
            Nyx::strokeRoundedOutlineBox(gx, gy, 0, height_ - width_, 0.5f * width_, 1, fgColor(hover_));
            Nyx::drawRoundedBox(gx, slider_pos_, 0, std::max(0.0f, 2 * k - 2 * r), r, 255);
        }
        ctx->popState();
    }
    VskWidget::redrawEvent();
    return true;
}
