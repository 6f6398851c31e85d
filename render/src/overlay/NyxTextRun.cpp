/*
 * Opens a run on a texture font when constructed and ends it when destroyed, so strings drawn in
 * between are batched; other fonts and unloaded ones are left alone.
 */
#include "NyxTextRun.h"

#include "NyxFont.h"
#include "NyxOverlay2D.h"
#include "NyxTextureFont.h"

namespace {

NyxTextureFont* textureFont(NyxFont const* font) {
    if (!font || !font->isLoaded() || font->getRenderMode() != NyxFont::TEXTURE) return nullptr;
    // The mode check above makes this downcast valid.
    return static_cast<NyxTextureFont*>(font->getFTFont());
}

}  // namespace

NyxTextRun::NyxTextRun(NyxOverlay2D const& overlay) : font_(overlay.hasFont() ? overlay.getFont() : nullptr) {
    if (NyxTextureFont* f = textureFont(font_)) f->beginRun();
}

NyxTextRun::NyxTextRun(NyxFont const* font) : font_(font) {
    if (NyxTextureFont* f = textureFont(font_)) f->beginRun();
}

NyxTextRun::~NyxTextRun() {
    if (NyxTextureFont* f = textureFont(font_)) f->endRun();
}
