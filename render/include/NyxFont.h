#pragma once
// A TrueType font for GL text through FTGL, in one of FTGL's render modes at
// one size; the texture mode keeps its glyph images in pages of its own and
// draws a string as one run of quads. Shared by reference; NyxFontManager
// hands out one per file, size and mode. Text is UTF-8: a byte that starts no valid sequence is drawn
// and measured as '?'.

#include <memory>
#include <string>

#include "KbxObject.h"

class FTFont;

class NyxFont : public KbxObject {
public:
    enum RenderMode { BITMAP = 1, PIXMAP = 2, TEXTURE = 3, OUTLINE = 4, POLYGON = 5, EXTRUDE = 6 };

    // No face until load.
    NyxFont();
    // load, then setSize when that succeeds; isLoaded says whether it did.
    NyxFont(std::string const& file, int size, int mode);
    ~NyxFont() override;

    // Any face held is released first. A mode outside 1..6 writes a line on
    // standard error; a file FTGL cannot open leaves the font without a face.
    bool load(std::string const& file, int mode);
    // Sizes the face at 72 dpi when loaded; the size is kept in any case.
    void setSize(int size);

    // Bitmap and pixmap fonts draw at raster position (x, y) and leave the
    // raster position as they found it; the others draw translated by
    // (x, y) in model-view space.
    void output(float x, float y, std::string const& text) const;
    // The text's box, each side cut toward zero; 0 x 0 without a face.
    void getWidthHeight(std::string const& text, int& width, int& height) const;

    bool isLoaded() const { return loaded_; }
    int getRenderMode() const { return mode_; }
    int getSize() const { return size_; }
    std::string const& getFile() const { return file_; }
    // left, bottom, near, right, top, far; zeros without a face.
    void getBBox(std::string const& text, float box[6]) const;
    // The face's ascender and (negative) descender; 0 without a face.
    float ascender() const;
    float descender() const;
    // At the raster position for bitmap and pixmap fonts, at the model-view
    // origin for the others.
    void render(std::string const& text) const;
    FTFont* getFTFont() const { return font_.get(); }

private:
    std::unique_ptr<FTFont> font_;
    int mode_ = TEXTURE;
    int size_ = 0;
    bool loaded_ = false;
    std::string file_;
};
