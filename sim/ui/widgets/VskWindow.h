#pragma once
// A top-level panel: a translucent rounded box with an optional title and
// close button, dragged with the left button, fading in on show() and out on
// hide(). While hidden it draws none of its children and passes them no
// keys, clicks, releases, moves or wheel turns.

#include <cstdint>
#include <string>

#include "widgets/VskWidget.h"

class VskWindow : public VskWidget {
public:
    enum Style { TITLE = 1, CLOSE_BUTTON = 2 };

    // Hidden until show(); x, y are the screen centre.
    VskWindow(float x, float y, float w, float h, char const* title, int style);

    float getGlobalX() const override { return VskWidget::getGlobalX() + drag_dx_; }
    float getGlobalY() const override { return VskWidget::getGlobalY() + drag_dy_; }

    bool keyPressEvent(float x, float y, int key) override;
    bool mouseClickEvent(float x, float y, int button) override;
    bool mouseReleaseEvent(float x, float y, int button) override;
    bool mouseWheelEvent(int delta, float x, float y, int button) override;
    bool mouseMoveEvent(float x, float y) override;
    bool mouseDragEvent(float x, float y) override;
    // Advances the fade on every call, shown or not; a fade-out that has run
    // out hides the window here without drawing it.
    bool redrawEvent() override;
    bool textOnTop() const override { return true; }

    // Also brings the window to the top of the key order.
    virtual void show();
    // Still visible, and taking events, until the fade-out has run out.
    virtual void hide();
    // Keys reach the window before those that took the keys earlier.
    void takeKeyFocus();

    // Null changes nothing.
    void setTitle(char const* text);
    // The 16 x 16 square in the top-right corner.
    bool inCloseButton(float x, float y) const;
    void drawTitleBar();
    void drawCloseButton();

    std::int16_t style_;
    float corner_radius_ = 10;
    float title_height_ = 0;
    float margin_x_ = 5;
    float margin_y_ = 5;
    std::string title_;
    int close_key_ = -1;
    double redraw_timer_ = 0;  // VskWidgetClock seconds of the last redraw, show or hide
    double frame_time_ = 0;
    double fade_time_ = 0;
    double fade_duration_ = 0.5;
    float drag_dx_ = 0, drag_dy_ = 0;
    float drag_start_x_ = 0, drag_start_y_ = 0;
    bool dragging_ = false;
    bool moved_ = false;
    bool movable_ = true;
    bool close_hover_ = false;
    // When the window last took the keys; 0 never. Only ever grows.
    std::uint64_t key_focus_ = 0;
};
