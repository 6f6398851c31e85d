#pragma once
// A font of a glass instrument's face, taken from the shared font cache in
// <data>/instruments the first time a face is drawn. A file that does not
// load is reported once; later frames try again without a word, so that a
// missing font neither floods the log nor stays missing once it is there.

#include <string>

#include "KbxRef.h"
#include "NyxFont.h"

class VskGlassFont {
public:
    // error: the start of the log line, followed by the font's path.
    VskGlassFont(char const* file, int size, int mode, char const* error);

    // The loaded font; null when it does not load (draw nothing with it).
    NyxFont* get();

    std::string const& file() const { return file_; }

    KbxRef<NyxFont> font_;
    // The failure has been logged.
    bool reported_ = false;

private:
    std::string file_;
    int size_;
    int mode_;
    std::string error_;
};

// The two faces of the navigation screens (the GPS navigator's and the
// L-NAV's), both from "lnav.ttf"; who: the instrument that starts a log
// line ("VskLNAV").
struct VskNavFonts {
    explicit VskNavFonts(char const* who);

    // Both loaded; false, the first failure reported, otherwise.
    bool load() { return large_.get() && small_.get(); }

    VskGlassFont large_;
    VskGlassFont small_;
};
