#pragma once
// A window of unwrapped lines stacked down from its top in the order
// added; it widens itself to the longest line and never drops a line.

#include <vector>

#include "KbxRef.h"
#include "controls/VskTextItem.h"
#include "widgets/VskWindow.h"

class VskTextWindow : public VskWindow {
public:
    VskTextWindow(float x, float y, float w, float h, char const* title, int style);

    void addTextLine(char const* text, NyxFont* font, NyxColor4f const& color, VskTextItem::Justify justify);
    // Default font and foreground colour; nothing without a font.
    void addTextLine(char const* text, VskTextItem::Justify justify);
    void recalcLines();
    // The window, then the lines, unclipped.
    bool redrawEvent() override;

    float line_spacing_ = 5;
    float margin_ = 5;
    std::vector<KbxRef<VskTextItem>> items_;
};
