#pragma once
// The strip along the top 30 pixels of a screen with a row of buttons, each
// opening its popup menu below it. It fades in while the pointer is in the
// strip or over a button or an open menu, and while the flight is held
// (paused or asking whether to quit); otherwise it fades out. It takes no
// keys, so its menus are worked with the pointer only. Its entries are
// usually VskMenuBarItems, which act as if their key had been typed.
//
// The bar is a widget at (0, 0) of height 30: its children's y is measured
// from 15 pixels below the screen's bottom, x from its left edge.

#include "KbxRef.h"
#include "controls/VskPushButton.h"
#include "menus/VskPopupMenu.h"
#include "widgets/VskWidget.h"

class VskScreen;

class VskMenuBar : public VskWidget {
public:
    static constexpr float bar_height = 30;
    static constexpr float button_width = 110;

    // The button that opens one menu; a second click closes it.
    class MenuButton : public VskPushButton {
    public:
        MenuButton(VskMenuBar* bar, char const* label, VskPopupMenu* menu);
        void clicked(float x, float y, int button) override;
        // On the strip's middle whatever the screen's height.
        bool redrawEvent() override;

        KbxRef<VskPopupMenu> menu_;
        VskMenuBar* bar_;
    };

    explicit VskMenuBar(VskScreen* screen);

    // A button 110 pixels wide in the next slot (centres at 70, 190, 310
    // ...) and its menu, which becomes the bar's child and stops being
    // movable. A null menu is refused.
    void addMenu(char const* label, VskPopupMenu* menu);
    // Hides every open menu of the bar but that one.
    void hideMenus(VskPopupMenu* except);

    // Every key is refused, none reaches the menus.
    bool keyPressEvent(float x, float y, int key) override;
    bool mouseMoveEvent(float x, float y) override;
    // Advances the fade; false, drawing nothing, once faded out.
    bool redrawEvent() override;
    // Its menus open below it, never over its buttons.
    bool textOnTop() const override { return true; }

    float screenWidth() const;
    float screenHeight() const;
    // The flight behind the screen is paused or asks whether to quit.
    bool flightHeld() const;

    VskScreen* screen_;
    double fade_duration_ = 0.5;
    double redraw_timer_ = 0;  // VskWidgetClock seconds of the last redraw
    int next_x_ = 10;
};

// An entry that hands its key code to the screen as if it had been typed.
class VskMenuBarItem : public VskMenuItem {
public:
    VskMenuBarItem(VskScreen* screen, char const* text, int key);
    void select() override;

    VskScreen* screen_;
    int key_;
};
