#pragma once
// The lines an overlay (or a font) prints while a run lives go out as one
// draw at its end, when the font is a texture font (others draw each line
// at once). Each line keeps the colour, model view, projection and scissor
// box it was printed with, and lands over what was drawn after it: a
// window or the HUD that mixes flat shapes and text draws the text last,
// with one switch of texturing instead of one per line. Runs may nest; the
// outermost one draws.

class NyxFont;
class NyxOverlay2D;

class NyxTextRun {
public:
    explicit NyxTextRun(NyxOverlay2D const& overlay);
    // Null or a font of another kind: no run.
    explicit NyxTextRun(NyxFont const* font);
    ~NyxTextRun();
    NyxTextRun(NyxTextRun const&) = delete;
    NyxTextRun& operator=(NyxTextRun const&) = delete;

private:
    NyxFont const* font_ = nullptr;
};
