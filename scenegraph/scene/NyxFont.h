#pragma once
// A TrueType font for GL text through FTGL, in one of FTGL's render modes.

#include <memory>
#include <string>

#include "KbxObject.h"

class FTFont;

class NyxFont : public KbxObject {
public:
    enum RenderMode { BITMAP = 1, PIXMAP = 2, TEXTURE = 3, OUTLINE = 4, POLYGON = 5, EXTRUDED = 6 };

    // An unknown mode falls back to texture-mapped text. The face may fail
    // to load: isLoaded says so.
    NyxFont(std::string const& path, int size, int mode);
    ~NyxFont() override;

    bool isLoaded() const { return loaded_; }
    int getRenderMode() const { return mode_; }
    // left, bottom, near, right, top, far; zeros without a face.
    void getBBox(std::string const& text, float box[6]) const;
    // At the raster position for bitmap and pixmap fonts, at the model-view
    // origin for the others.
    void render(std::string const& text) const;
    FTFont* getFTFont() const { return font_.get(); }

private:
    std::unique_ptr<FTFont> font_;
    int mode_;
    bool loaded_ = false;
};
