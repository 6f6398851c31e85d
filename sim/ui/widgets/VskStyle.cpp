#include "widgets/VskStyle.h"

#include <string>

#include "NyxFontManager.h"
#include "VskDataDir.h"

NyxColor4f VskStyle::bg_col_;
NyxColor4f VskStyle::fg_col_;
NyxColor4f VskStyle::hi_col_;
KbxRef<NyxFont> VskStyle::default_font_;
KbxRef<NyxFont> VskStyle::title_font_;
KbxRef<NyxFont> VskStyle::small_font_;

namespace {

// The font of the data directory's fonts folder; null when it did not load.
NyxFont* fontFile(char const* name, int size) {
    NyxFont* f = NyxFontManager::getFont(Vsk::data_dir + "/fonts/" + name, size, NyxFont::TEXTURE);
    if (f && !f->isLoaded()) {
        KbxRef<NyxFont> drop = f;  // uncached: released here
        return nullptr;
    }
    return f;
}

}  // namespace

bool VskStyle::init(int size) {
    bg_col_ = NyxColor4f(0, 0, 1, 0.6f);
    fg_col_ = NyxColor4f(1, 1, 1, 1);
    hi_col_ = NyxColor4f(0.5f, 0.5f, 1, 0.6f);
    default_font_ = fontFile("arial.ttf", size);
    title_font_ = fontFile("mapb.ttf", size);
    small_font_ = fontFile("arial.ttf", size - 2);
    return default_font_.valid() && title_font_.valid() && small_font_.valid();
}

void VskStyle::cleanup() {
    // Back to the state before init, colours included: a style left behind
    // would colour whatever is built next as if init had run.
    bg_col_ = fg_col_ = hi_col_ = NyxColor4f();
    title_font_ = nullptr;
    default_font_ = nullptr;
    small_font_ = nullptr;
}
