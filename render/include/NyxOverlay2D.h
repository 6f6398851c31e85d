#pragma once
// A 2-D drawing layer over the 3-D view: between enable and disable the
// projection is orthographic over the overlay's rectangle, one unit a pixel,
// and the overlay's own render state holds (no lighting, fog or depth test;
// blending for text). Prints in its font and draws raster labels.
//
// The origin is (x, y) in window pixels for both the viewport and the
// projection, so overlay coordinates are window coordinates.

#include <cstdarg>
#include <string>
#include <vector>

#include "KbxRef.h"
#include "NyxFont.h"
#include "NyxImage.h"
#include "NyxState.h"

class NyxOverlay2D {
public:
    // An RGBA image drawn at a raster position when the overlay is enabled.
    class RasterLabel {
    public:
        // Reads the file and keeps it as RGBA_32 at (x, y). False, with the
        // label unchanged, when no reader fits or the file does not load.
        bool setImage(char const* file, int x, int y);
        // Through the current context's record: unit 0 active, 2-D texturing
        // and depth test off, then the pixels at the raster position.
        void render() const;

        KbxRef<NyxImage> image_;
        int x_ = 0;
        int y_ = 0;
    };

    // 640 x 480 at 0, 0 without a font, with a state that switches off
    // lighting, light 0, fog, blending, depth test and 2-D texturing on unit
    // 0 and draws white.
    NyxOverlay2D();
    // initialize with these; the state starts empty.
    NyxOverlay2D(int x, int y, int width, int height, char const* font_file, int font_size);
    NyxOverlay2D(NyxOverlay2D const&) = delete;
    NyxOverlay2D& operator=(NyxOverlay2D const&) = delete;

    // A null or failing font file leaves the overlay without a font.
    void initialize(int x, int y, int width, int height, char const* font_file, int font_size);
    // The manager's texture font of this file and size; on success the
    // state also gets 2-D texturing on unit 0 and alpha blending.
    bool setFont(std::string const& file, int size);

    // Pushes the context's state, the texture and viewport attributes and
    // both matrices, sets the projection and applies the overlay's state,
    // then draws the raster labels. disable undoes all of it.
    void enable() const;
    void disable() const;

    // At (x, y) in overlay units; nothing without a loaded font.
    void print(int x, int y, std::string const& text) const;
    // Formatted into 256 bytes: longer text is cut at 255 characters. The
    // format is always a literal of ours; outside text (names, chat) goes in
    // as an argument, never as the format.
    void printf(int x, int y, char const* format, ...) const __attribute__((format(printf, 4, 5)));
    // The text printf would print.
    static std::string format(char const* text_format, ...) __attribute__((format(printf, 1, 2)));
    static std::string vformat(char const* text_format, va_list args);

    bool hasFont() const { return font_loaded_; }
    NyxFont* getFont() const { return font_.get(); }
    NyxState& getState() { return state_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

    std::vector<RasterLabel> labels_;

private:
    int width_ = 640;
    int height_ = 480;
    int x_ = 0;
    int y_ = 0;
    bool font_loaded_ = false;
    KbxRef<NyxFont> font_;
    // The context applies and records it, though the overlay draws as const.
    mutable NyxState state_;
};
