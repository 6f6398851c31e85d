/*
 * Draws a page's texts in a single pass with texturing on, and turns doubles into whole numbers.
 */
#include "glass/VskGlassText.h"

#include <GL/gl.h>

#include <cmath>

#include "NyxContext.h"
#include "NyxFont.h"

void vskDrawTexts(std::vector<VskGlassText> const& texts, NyxFont const* large, NyxFont const* small) {
    if (!large || !small) return;
    NyxContext* context = NyxContext::getCurrent();
    if (context) context->enableTexture(GL_TEXTURE_2D, 0);
    for (VskGlassText const& t : texts)
        (t.large ? large : small)->output(static_cast<float>(t.x), static_cast<float>(t.y), t.text);
    if (context) context->disableTexture(GL_TEXTURE_2D, 0);
}

// Truncates towards zero: 12.9 gives 12, -12.9 gives -12. On false, out keeps its old value, so
// callers set a default first.
bool vskWholeNumber(double v, int& out) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
    out = static_cast<int>(std::trunc(v));
    return true;
}
