#include "NyxFontManager.h"

#include <mutex>

std::vector<KbxRef<NyxFont>> NyxFontManager::fonts_;
KbxMutex NyxFontManager::mutex_(KbxMutex::RECURSIVE);

NyxFont* NyxFontManager::getFont(std::string const& file, int size, int mode) {
    // Held over the load too, so two threads asking for one new font share it.
    std::lock_guard<KbxMutex> lock(mutex_);
    for (KbxRef<NyxFont> const& font : fonts_)
        if (font->getRenderMode() == mode && font->getSize() == size && font->getFile() == file) return font.get();
    NyxFont* font = new NyxFont(file, size, mode);
    if (font->isLoaded()) fonts_.emplace_back(font);
    return font;
}

void NyxFontManager::cleanup() {
    std::lock_guard<KbxMutex> lock(mutex_);
    fonts_.clear();
}

size_t NyxFontManager::numFonts() {
    std::lock_guard<KbxMutex> lock(mutex_);
    return fonts_.size();
}
