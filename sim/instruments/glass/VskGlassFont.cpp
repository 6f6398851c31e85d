/*
 * Loads a glass instrument's font on first use and hands out the held one for as long as it stays
 * loaded.
 */
#include "glass/VskGlassFont.h"

#include <string>

#include "KbxLogger.h"
#include "NyxFontManager.h"
#include "VskDataDir.h"

VskGlassFont::VskGlassFont(char const* file, int size, int mode, char const* error)
    : file_(file), size_(size), mode_(mode), error_(error) {}

NyxFont* VskGlassFont::get() {
    if (font_ && font_->isLoaded()) return font_.get();
    std::string const path = Vsk::data_dir + "/instruments/" + file_;
    font_ = NyxFontManager::getFont(path, size_, mode_);
    if (font_ && font_->isLoaded()) return font_.get();
    // Dropping the failed font makes the next call ask the manager again, while reported_ keeps
    // the log to one line.
    font_ = nullptr;
    if (!reported_) Kbx::log.logPrintf(Kbx::LOG_ERROR, "%s%s", error_.c_str(), path.c_str());
    reported_ = true;
    return nullptr;
}

VskNavFonts::VskNavFonts(char const* who)
    : large_("lnav.ttf", 16, NyxFont::TEXTURE, (std::string(who) + ": couldn't open font ").c_str()),
      small_("lnav.ttf", 9, NyxFont::TEXTURE, (std::string(who) + ": couldn't open font ").c_str()) {}
