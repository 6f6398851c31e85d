#include "NyxFont.h"

#include <FTGL/ftgl.h>
#include <GL/gl.h>

#include <cstdio>

#include "NyxTextureFont.h"

namespace {

// FTGL reads text as UTF-8 and runs past the end of a broken sequence, so
// text from files and peers goes in as valid UTF-8: each byte that starts
// no valid sequence becomes a '?'. Valid text (nearly all) is handed on
// as it is; a repaired copy goes into scratch.
char const* validUtf8(std::string const& in, std::string& scratch) {
    std::string& out = scratch;
    size_t const n = in.size();
    size_t i = 0, copied = 0;
    while (i < n) {
        unsigned char const c = static_cast<unsigned char>(in[i]);
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c < 0x80)
            len = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        }
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned const b = static_cast<unsigned char>(in[i + k]);
            ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        }
        if (ok) {
            i += len;
            continue;
        }
        out.append(in, copied, i - copied);
        out += '?';
        copied = ++i;
    }
    if (copied == 0) return in.c_str();
    out.append(in, copied, std::string::npos);
    return out.c_str();
}

}  // namespace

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
        font_ = std::make_unique<NyxTextureFont>(name);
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
    std::string scratch;  // only for broken text
    if (!font_ || !loaded_) return;
    if (mode_ == BITMAP || mode_ == PIXMAP) {
        GLfloat saved[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, saved);
        glRasterPos2f(x, y);
        font_->Render(validUtf8(text, scratch));
        // Back where it was, whatever the text advanced it by; exact where
        // one unit is one pixel, as in the overlay.
        glRasterPos2fv(saved);
        return;
    }
    if (mode_ == TEXTURE) {
        // Placed by the glyphs themselves: no matrix change, which would
        // end the driver's run of quads at every string.
        static_cast<NyxTextureFont*>(font_.get())->draw(validUtf8(text, scratch), x, y);
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x, y, 0);
    font_->Render(validUtf8(text, scratch));
    glPopMatrix();
}

void NyxFont::getWidthHeight(std::string const& text, int& width, int& height) const {
    std::string scratch;  // only for broken text
    width = height = 0;
    if (!font_ || !loaded_) return;
    FTBBox const b = font_->BBox(validUtf8(text, scratch));
    width = static_cast<int>(b.Upper().Xf() - b.Lower().Xf());
    height = static_cast<int>(b.Upper().Yf() - b.Lower().Yf());
}

void NyxFont::getBBox(std::string const& text, float box[6]) const {
    std::string scratch;  // only for broken text
    for (int i = 0; i < 6; ++i) box[i] = 0;
    if (!loaded_) return;
    FTBBox const b = font_->BBox(validUtf8(text, scratch));
    box[0] = b.Lower().Xf(), box[1] = b.Lower().Yf(), box[2] = b.Lower().Zf();
    box[3] = b.Upper().Xf(), box[4] = b.Upper().Yf(), box[5] = b.Upper().Zf();
}

float NyxFont::ascender() const { return loaded_ ? font_->Ascender() : 0.0f; }

float NyxFont::descender() const { return loaded_ ? font_->Descender() : 0.0f; }

void NyxFont::render(std::string const& text) const {
    std::string scratch;
    if (!loaded_) return;
    if (mode_ == TEXTURE)
        static_cast<NyxTextureFont*>(font_.get())->draw(validUtf8(text, scratch), 0, 0);
    else
        font_->Render(validUtf8(text, scratch));
}
