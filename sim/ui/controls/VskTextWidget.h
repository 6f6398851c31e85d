#pragma once
// A scrolling log of text items, newest at the bottom: lines are wrapped at
// spaces to the widget's width (or, with FitWidth, kept whole and the
// widget widened), tabs start tab columns, and the oldest rows beyond
// max_lines_ are dropped. With ScrollBar a vertical slider on the right
// scrolls the rows; every addition scrolls back to the newest.

#include <list>
#include <string>

#include "KbxRef.h"
#include "controls/VskSlider.h"
#include "controls/VskTextItem.h"
#include "widgets/VskWidget.h"

class VskTextWidget : public VskWidget {
public:
    enum Flags { FitWidth = 1, ScrollBar = 2 };

    VskTextWidget(VskWidget* parent, float x, float y, float w, float h, int flags);

    // Placed by its justification (left: its tab column) and laid out.
    void addTextItem(VskTextItem* item);
    void addTextLine(char const* text, NyxFont* font, NyxColor4f const& color, VskTextItem::Justify justify);
    // In the default font and the foreground colour; nothing without a font.
    void addTextLine(char const* text, VskTextItem::Justify justify);
    void recalcLines();
    // Every line of the file, of any length, left-justified; then scrolled
    // to the first line. False when the file cannot be opened.
    bool loadTextFile(char const* path);
    // The current scroll offset in pixels (0 without a scroll bar).
    float scrollOffset() const;

    // Scrolls by 18 pixels when there is something to scroll; otherwise
    // refused, so the wheel goes on to what lies below.
    bool mouseWheelEvent(int delta, float x, float y, int button) override;
    bool redrawEvent() override;

    KbxRef<VskSlider> slider_;
    float line_spacing_ = 5;
    float margin_ = 5;
    std::list<KbxRef<VskTextItem>> items_;  // newest first
    int max_lines_ = 100;
    int tab_width_ = 50;
    int flags_;
};
