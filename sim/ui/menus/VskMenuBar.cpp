/*
 * Draws a fading strip of buttons along the top of a screen and drops a popup menu below the
 * button that is clicked. addMenu() makes both the button and its menu children of the bar.
 * Pointer moves record the position and the focus; each redraw works the focus out again, advances
 * the fade by the time passed and then draws the strip before its children. Entries made as
 * VskMenuBarItem feed a key code back into the screen.
 */
#include "menus/VskMenuBar.h"

#include <GL/gl.h>

#include <cmath>
#include <iostream>

#include "NyxContext.h"
#include "VskFlightView.h"
#include "VskScreen.h"
#include "widgets/VskWidgetClock.h"

VskMenuBar::MenuButton::MenuButton(VskMenuBar* bar, char const* label, VskPopupMenu* menu)
    : VskPushButton(bar, 0, 0, 0, 0, label, false), menu_(menu), bar_(bar) {
    width_ = button_width;
}

void VskMenuBar::MenuButton::clicked(float, float, int) {
    std::cerr << "MenuButton clicked\n";
    if (!menu_ || !bar_) return;
    // The button's own menu is spared, so that the test below still sees whether it was open.
    bar_->hideMenus(menu_.get());
    float const H = bar_->screenHeight();
    VskPopupMenu& m = *menu_;
    m.x_ = x_;
    // With H = 600 and a menu 200 high, y_ is 470. Child y counts from 15 pixels below the
    // screen's bottom, so the centre lands at 455 and the menu's top at 555, 15 pixels under the
    // strip's lower edge.
    m.y_ = H - bar_height - 0.5f * m.height_;
    std::cerr << "Menu pos y = " << H << " - " << bar_height << " - " << 0.5f * m.height_ << " - 15 = " << m.y_ << " ("
              << m.getGlobalY() << ")\n";
    // A menu that is fading out counts as closed, so a click during the fade opens it again.
    if (!m.visible_ || m.fade_out_)
        m.show();
    else
        m.hide();
}

bool VskMenuBar::MenuButton::redrawEvent() {
    // Set at every redraw, so the button follows a change of the screen's height.
    if (bar_) y_ = bar_->screenHeight();
    return VskPushButton::redrawEvent();
}

VskMenuBar::VskMenuBar(VskScreen* screen) : VskWidget(nullptr, 0, 0, 0, bar_height), screen_(screen) {}

float VskMenuBar::screenWidth() const { return screen_ ? static_cast<float>(screen_->width_) : 0.0f; }
float VskMenuBar::screenHeight() const { return screen_ ? static_cast<float>(screen_->height_) : 0.0f; }

bool VskMenuBar::flightHeld() const {
    // The cast gives null for a screen that is not a flight view, so such a screen never holds the
    // bar open.
    auto const* flight = dynamic_cast<VskFlightView const*>(screen_);
    return flight && (flight->paused() || flight->quitPending());
}

void VskMenuBar::addMenu(char const* label, VskPopupMenu* menu) {
    if (!menu) return;
    auto* button = new MenuButton(this, label, menu);
    // The label sized it; every button has the same width.
    button->width_ = button_width;
    // Half a button plus a gap of 10 leads to the centre, and the 60 added below leads to the
    // button's right edge plus 5: from 10 the first centre is 70, next_x_ becomes 130, and the
    // second centre is 190.
    next_x_ = static_cast<int>(next_x_ + (10 + button_width) / 2);
    std::cerr << "MenuBar: x = " << next_x_ << "\n";
    button->x_ = static_cast<float>(next_x_);
    next_x_ = static_cast<int>(next_x_ + 60);
    addChild(menu);
    menu->movable_ = false;
}

void VskMenuBar::hideMenus(VskPopupMenu* except) {
    for (auto const& child : children_) {
        auto* menu = dynamic_cast<VskPopupMenu*>(child.get());
        if (menu && menu != except && menu->visible_ && !menu->fade_out_) menu->hide();
    }
}

bool VskMenuBar::keyPressEvent(float, float, int) { return false; }

bool VskMenuBar::mouseMoveEvent(float x, float y) {
    mouse_x_ = x;
    mouse_y_ = y;
    // Set before the loop, which returns at the first child that takes the move.
    has_focus_ = y > screenHeight() - bar_height;
    for (auto const& child : children_)
        if (child->mouseMoveEvent(x, y)) return true;
    return false;
}

bool VskMenuBar::redrawEvent() {
    float const W = screenWidth(), H = screenHeight();
    // Worked out from the last known pointer position, so the fade goes on while the pointer
    // rests.
    has_focus_ = mouse_y_ > H - bar_height;
    for (auto const& child : children_)
        if (child->hasFocus()) has_focus_ = true;
    double const now = VskWidgetClock::now();
    double const dt = std::max(0.0, now - redraw_timer_);
    redraw_timer_ = now;
    visible_ = true;
    // With a fade of 0.5 s, a redraw 0.05 s after the last one moves fade_ by 0.1. A duration of
    // zero or less makes the whole change in one step.
    float const step = fade_duration_ > 0 ? static_cast<float>(dt / fade_duration_) : 1.0f;
    if (has_focus_ || flightHeld()) {
        fade_ = fade_ >= 1 ? 1 : fade_ + step;
    } else if (fade_ > 0) {
        fade_ -= step;
    } else {
        fade_ = 0;
        visible_ = false;
    }
    if (!visible_) return false;

    if (NyxContext* ctx = NyxContext::getCurrent()) {
        // Inside the window stack this is its pass state already.
        ctx->pushState();
        beginFlatDraw(*ctx);
        applyBGColor();
        float const y0 = std::trunc(H - bar_height), x1 = std::trunc(W), y1 = std::trunc(H);
        glBegin(GL_QUADS);
        glVertex2f(0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(0, y1);
        glEnd();
        ctx->popState();
    }
    // The base class draws after the background, so its output lands on top of the strip.
    VskWidget::redrawEvent();
    return true;
}

VskMenuBarItem::VskMenuBarItem(VskScreen* screen, char const* text, int key) : screen_(screen), key_(key) {
    if (text) text_ = text;
}

void VskMenuBarItem::select() {
    // An unbound key (-1) would match every other unbound binding.
    if (screen_ && key_ >= 0) screen_->keyPressEvent(0, 0, key_);
}
