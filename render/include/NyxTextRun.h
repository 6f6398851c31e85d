#pragma once
// The lines an overlay prints while a run lives go out as one draw at its
// end, in the colour of that time, when the overlay's font is a texture
// font (others draw each line at once): for pages of text with nothing
// else drawn between the lines. Runs may nest; the outermost one draws.

class NyxFont;
class NyxOverlay2D;

class NyxTextRun {
public:
    explicit NyxTextRun(NyxOverlay2D const& overlay);
    ~NyxTextRun();
    NyxTextRun(NyxTextRun const&) = delete;
    NyxTextRun& operator=(NyxTextRun const&) = delete;

private:
    NyxFont const* font_ = nullptr;
};
