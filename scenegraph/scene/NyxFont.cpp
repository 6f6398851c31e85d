/*
 * Builds the FTGL font that fits the mode and settles once, in the constructor, whether it can be
 * used. Measuring and drawing look at that flag first, so a font that failed to load gives a zero
 * box and draws nothing.
 */
#include "NyxFont.h"

#include <FTGL/ftgl.h>

NyxFont::NyxFont(std::string const& path, int size, int mode) : mode_(mode) {
    char const* file = path.c_str();
    switch (mode) {
    case BITMAP:
        font_ = std::make_unique<FTGLBitmapFont>(file);
        break;
    case PIXMAP:
        font_ = std::make_unique<FTGLPixmapFont>(file);
        break;
    case OUTLINE:
        font_ = std::make_unique<FTGLOutlineFont>(file);
        break;
    case POLYGON:
        font_ = std::make_unique<FTGLPolygonFont>(file);
        break;
    case EXTRUDED:
        font_ = std::make_unique<FTGLExtrdFont>(file);
        break;
    default:
        // Stored so that getRenderMode names the mode in use, not the unknown one asked for.
        mode_ = TEXTURE;
        font_ = std::make_unique<FTGLTextureFont>(file);
        break;
    }
    // The size is tested before the cast, which would turn -1 into a huge unsigned number.
    loaded_ = font_->Error() == 0 && size > 0 && font_->FaceSize(static_cast<unsigned>(size));
}

// Defined here because unique_ptr needs the complete FTFont to delete it, and the header only
// declares that class.
NyxFont::~NyxFont() = default;

void NyxFont::getBBox(std::string const& text, float box[6]) const {
    for (int i = 0; i < 6; ++i) box[i] = 0;
    if (!loaded_) return;
    FTBBox const b = font_->BBox(text.c_str());
    box[0] = b.Lower().Xf(), box[1] = b.Lower().Yf(), box[2] = b.Lower().Zf();
    box[3] = b.Upper().Xf(), box[4] = b.Upper().Yf(), box[5] = b.Upper().Zf();
}

void NyxFont::render(std::string const& text) const {
    if (loaded_) font_->Render(text.c_str());
}
