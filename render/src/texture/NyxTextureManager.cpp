#include "NyxTextureManager.h"

#include <mutex>

#include "NyxTexture2D.h"

// Textures register themselves in NyxTexture's constructor and leave in its
// destructor (NyxTexture.cpp).

NyxTextureManager::NyxTextureManager() : mutex_(KbxMutex::RECURSIVE) {}

NyxTextureManager::~NyxTextureManager() {
    for (NyxTexture* texture : lru_) texture->setTextureManager(nullptr);
    lru_.clear();
    names_.clear();
}

void NyxTextureManager::setMaxMemUsage(int bytes, float factor) {
    std::lock_guard<KbxMutex> lock(mutex_);
    budget_ = bytes;
    factor_ = factor;
}

KbxRef<NyxTexture2D> NyxTextureManager::findTexture(std::string const& path) {
    std::lock_guard<KbxMutex> lock(mutex_);
    auto const it = names_.find(path);
    return it == names_.end() ? KbxRef<NyxTexture2D>() : it->second;
}

void NyxTextureManager::addTexture(std::string const& path, NyxTexture2D* texture) {
    std::lock_guard<KbxMutex> lock(mutex_);
    names_[path] = texture;
}

void NyxTextureManager::touch(NyxTexture* texture) {
    std::lock_guard<KbxMutex> lock(mutex_);
    if (texture->manager_ == this) lru_.splice(lru_.begin(), lru_, texture->lru_pos_);
}
