#pragma once
// One font per file, size and mode for the whole program: every part asks
// here and shares what is already loaded. Thread safe; the fonts themselves
// draw only on the thread of the current GL context.

#include <string>
#include <vector>

#include "KbxMutex.h"
#include "KbxRef.h"
#include "NyxFont.h"

class NyxFontManager {
public:
    // The cached font of exactly this file name, size and mode, else a new
    // one: cached when it loaded, otherwise handed out uncached (isLoaded
    // false) so that the next call tries the file again. The caller takes
    // the result into a KbxRef.
    static NyxFont* getFont(std::string const& file, int size, int mode);
    // Drops the cache's references; fonts held elsewhere live on.
    static void cleanup();
    static size_t numFonts();

private:
    static std::vector<KbxRef<NyxFont>> fonts_;
    static KbxMutex mutex_;
};
