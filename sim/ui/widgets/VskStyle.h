#pragma once
// The toolkit's colours and fonts, shared by every widget. Set up once after
// the GL window is open; widgets copy the colours when they are built.

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxFont.h"

class VskStyle {
public:
    // Colours, then arial at size, the title font mapb at size and arial at
    // size - 2, each replacing the earlier one. True when all three loaded;
    // those that did stay in use.
    static bool init(int size);
    // Drops the fonts and clears the colours (all 0), as before init.
    static void cleanup();

    static NyxColor4f getFGColor() { return fg_col_; }
    static NyxColor4f getBGColor() { return bg_col_; }
    static NyxColor4f getHiColor() { return hi_col_; }
    static NyxFont* getDefaultFont() { return loaded(default_font_); }
    static NyxFont* getTitleFont() { return loaded(title_font_); }
    static NyxFont* getSmallFont() { return loaded(small_font_); }

    static NyxColor4f bg_col_;
    static NyxColor4f fg_col_;
    static NyxColor4f hi_col_;
    static KbxRef<NyxFont> default_font_;
    static KbxRef<NyxFont> title_font_;
    static KbxRef<NyxFont> small_font_;

private:
    // A font whose file did not load counts as missing.
    static NyxFont* loaded(KbxRef<NyxFont> const& f) { return f.valid() && f->isLoaded() ? f.get() : nullptr; }
};
