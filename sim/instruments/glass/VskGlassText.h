#pragma once
// A text of a glass instrument's page at (x, y) pixels from the screen's
// lower left corner, in the large or the small font. Pages say what they
// show as such lists, so that the texts can be checked without drawing.

#include <string>
#include <vector>

class NyxFont;

struct VskGlassText {
    std::string text;
    bool large;
    int x, y;
    bool operator==(VskGlassText const&) const = default;
};

// Draws the texts into the bound screen with texture fonts: texturing on
// unit 0 for them, off again after. Nothing without both fonts.
void vskDrawTexts(std::vector<VskGlassText> const& texts, NyxFont const* large, NyxFont const* small);

// A whole number for printing; false for what has none (a waypoint left
// unset gives no number, and the cast would be undefined).
bool vskWholeNumber(double v, int& out);
