/*
 * Draws a push button with an optional toggle state and turns mouse events into calls to clicked
 * and released. Each mouse event goes to the base first, and the button acts only if the base has
 * not taken it. Hover and focus decide the rest: hover_ is refreshed on mouse moves and read when
 * drawing, while clicks and releases need the focus.
 */
#include "controls/VskPushButton.h"

#include <GL/gl.h>

#include <algorithm>
#include <iostream>

#include "NyxContext.h"
#include "NyxDraw.h"
#include "widgets/VskStyle.h"

VskPushButton::VskPushButton(VskWidget* parent, float x, float y, float w, float h, char const* label, bool toggle)
    : VskWidget(parent, x, y, w, h), toggle_(toggle) {
    if (label) setLabel(label);
}

// The button only grows: with margin_ 5, a text 70 wide turns a width of 60 into 80, and a shorter
// label later leaves it at 80. Without a default font the label is kept but the size is not
// adjusted.
void VskPushButton::setLabel(char const* text) {
    label_ = text ? text : "";
    NyxFont* font = VskStyle::getDefaultFont();
    if (label_.empty() || !font) return;
    float box[6];
    font->getBBox(label_, box);
    int const tw = static_cast<int>(box[3] - box[0]);
    int const th = static_cast<int>(box[4] - box[1]);
    width_ = std::max(width_, tw + 2 * margin_);
    height_ = std::max(height_, th + 2 * margin_);
}

// Does nothing but write the call to the error stream.
void VskPushButton::clicked(float x, float y, int button) {
    std::cerr << "VskPushButton::clicked(" << x << ", " << y << ", " << button << ")\n";
}

void VskPushButton::released(float x, float y, int button) {
    std::cerr << "VskPushButton::released(" << x << ", " << y << ", " << button << ")\n";
}

bool VskPushButton::mouseMoveEvent(float x, float y) {
    if (VskWidget::mouseMoveEvent(x, y)) return true;
    // False lets the move go on to others, since hovering does not use it up.
    hover_ = has_focus_;
    return false;
}

bool VskPushButton::mouseClickEvent(float x, float y, int button) {
    if (VskWidget::mouseClickEvent(x, y, button)) return true;
    if (!hasFocus()) return false;
    clicked(x, y, button);
    return true;
}

bool VskPushButton::mouseReleaseEvent(float x, float y, int button) {
    if (VskWidget::mouseReleaseEvent(x, y, button)) return true;
    // Focus is tested anew: if it was lost since the press, the state does not change and released
    // is not called.
    if (!hasFocus()) return false;
    // Flipped first, so released already sees the new state.
    if (toggle_) state_ = !state_;
    released(x, y, button);
    return true;
}

bool VskPushButton::redrawEvent() {
    NyxContext* ctx = NyxContext::getCurrent();
    if (ctx) {
        // Paired with popState below; the drawing in between must not leave early, or its settings
        // would leak into what is drawn next.
        ctx->pushState();
        beginFlatDraw(*ctx);
        float const gx = getGlobalX(), gy = getGlobalY();
        float const iw = std::max(0.0f, width_ - 2 * margin_), ih = std::max(0.0f, height_ - 2 * margin_);
        // The fill goes down first, so outline, symbol and label stay visible on top of it.
        if (state_) {
            applyHiColor();
            Nyx::drawRoundedBox(gx, gy, iw, ih, margin_, 255);
        }
        applyFGColor(hover_);
        // A two-pixel stroke as a fading strip: no change of line width,
        // no switch to smoothed lines between fills (each costs the
        // software renderer as much as a large fill).
        if (hover_) Nyx::strokeRoundedOutlineBox(gx, gy, iw, ih, margin_, 2, fgColor(true));
        drawSymbol();
        NyxFont* font = VskStyle::getDefaultFont();
        if (!label_.empty() && font) {
            float box[6], xbox[6];
            font->getBBox(label_, box);
            font->getBBox("X", xbox);
            float const tw = static_cast<float>(static_cast<int>(box[3] - box[0]));
            // The height of an X rather than of the label itself, so labels with and without
            // descenders share one baseline.
            float const hx = static_cast<float>(static_cast<int>(xbox[4] - xbox[1]));
            // Cut to whole pixels to keep the glyphs sharp: a middle of 100 and a width of 35 give
            // 82.5, drawn at 82.
            font->output(static_cast<float>(static_cast<int>(gx - 0.5f * tw)), static_cast<float>(static_cast<int>(gy - 0.5f * hx)),
                         label_);
        }
        ctx->popState();
    }
    return VskWidget::redrawEvent();
}
