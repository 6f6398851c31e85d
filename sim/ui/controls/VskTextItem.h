#pragma once
// One drawn line of text with its own font, colour and place: the left end
// of its baseline relative to the owning widget's lower-left corner.

#include <string>

#include "KbxObject.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxFont.h"

class VskWidget;

class VskTextItem : public KbxObject {
public:
    enum Justify { Left = 0, Center = 1, Right = 2 };

    // Measured in the font: at least one capital letter high, so an empty
    // text still takes a row. An unloaded or missing font measures 0 x 0.
    VskTextItem(VskWidget* widget, std::string text, NyxFont* font, NyxColor4f const& color, Justify justify);

    virtual void redraw();

    // The owning widget's lower-left corner on screen, (0, 0) without one.
    float originX() const;
    float originY() const;
    // The widget's fade, 1 without one.
    float fade() const;
    // Text at a screen point in a colour, its alpha times the fade; nothing
    // without a loaded font.
    void drawString(float x, float y, std::string const& text, NyxColor4f const& color) const;

    NyxColor4f color_;
    KbxRef<NyxFont> font_;
    std::string text_;
    float width_ = 0, height_ = 0;
    float x_ = 0, y_ = 0;
    Justify justify_;
    VskWidget* widget_;
    int column_ = 0;
};
