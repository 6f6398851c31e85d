#pragma once
// Small drawing steps the HUD's pages share. Inside the library only.

#include <GL/gl.h>

#include <string>

#include "NyxFont.h"

namespace VskHUDDraw {

// Nothing for a font that did not load.
inline void text(NyxFont const* font, float x, float y, std::string const& s) {
    if (font && font->isLoaded()) font->output(x, y, s);
}
// 0 for a font that did not load.
inline int width(NyxFont const* font, std::string const& s) {
    if (!font || !font->isLoaded()) return 0;
    int w = 0, h = 0;
    font->getWidthHeight(s, w, h);
    return w;
}
inline void fill(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

}  // namespace VskHUDDraw
