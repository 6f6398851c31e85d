#include "NyxFont.h"

#include <FTGL/ftgl.h>
#include <GL/gl.h>

#include <cstdio>

NyxFont::NyxFont() = default;

NyxFont::NyxFont(std::string const& file, int size, int mode) {
    if (load(file, mode)) setSize(size);
}

NyxFont::~NyxFont() = default;

bool NyxFont::load(std::string const& file, int mode) {
    font_.reset();
    loaded_ = false;
    char const* name = file.c_str();
    switch (mode) {
    case BITMAP:
        font_ = std::make_unique<FTGLBitmapFont>(name);
        break;
    case PIXMAP:
        font_ = std::make_unique<FTGLPixmapFont>(name);
        break;
    case TEXTURE:
        font_ = std::make_unique<FTGLTextureFont>(name);
        break;
    case OUTLINE:
        font_ = std::make_unique<FTGLOutlineFont>(name);
        break;
    case POLYGON:
        font_ = std::make_unique<FTGLPolygonFont>(name);
        break;
    case EXTRUDE:
        font_ = std::make_unique<FTGLExtrdFont>(name);
        break;
    default:
        std::fputs("NyxFont: Invalid font mode requested!\n", stderr);
        return false;
    }
    if (font_->Error() != 0) {
        font_.reset();
        return false;
    }
    mode_ = mode;
    if (size_ > 0) font_->FaceSize(static_cast<unsigned>(size_), 72);
    loaded_ = true;
    file_ = file;
    return true;
}

void NyxFont::setSize(int size) {
    if (loaded_) font_->FaceSize(static_cast<unsigned>(size), 72);
    size_ = size;
}

void NyxFont::output(float x, float y, std::string const& text) const {
    if (!font_ || !loaded_) return;
    if (mode_ == BITMAP || mode_ == PIXMAP) {
        GLfloat saved[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, saved);
        glRasterPos2f(x, y);
        font_->Render(text.c_str());
        // Back where it was, whatever the text advanced it by; exact where
        // one unit is one pixel, as in the overlay.
        glRasterPos2fv(saved);
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x, y, 0);
    font_->Render(text.c_str());
    glPopMatrix();
}

void NyxFont::getWidthHeight(std::string const& text, int& width, int& height) const {
    width = height = 0;
    if (!font_ || !loaded_) return;
    FTBBox const b = font_->BBox(text.c_str());
    width = static_cast<int>(b.Upper().Xf() - b.Lower().Xf());
    height = static_cast<int>(b.Upper().Yf() - b.Lower().Yf());
}

void NyxFont::getBBox(std::string const& text, float box[6]) const {
    for (int i = 0; i < 6; ++i) box[i] = 0;
    if (!loaded_) return;
    FTBBox const b = font_->BBox(text.c_str());
    box[0] = b.Lower().Xf(), box[1] = b.Lower().Yf(), box[2] = b.Lower().Zf();
    box[3] = b.Upper().Xf(), box[4] = b.Upper().Yf(), box[5] = b.Upper().Zf();
}

float NyxFont::ascender() const { return loaded_ ? font_->Ascender() : 0.0f; }

float NyxFont::descender() const { return loaded_ ? font_->Descender() : 0.0f; }

void NyxFont::render(std::string const& text) const {
    if (loaded_) font_->Render(text.c_str());
}
