/*
 * Keeps account of the textures and their bytes, and frees the least recently used ones when the
 * budget is reached. touch() moves a texture to the front of lru_, and cleanup() works from the
 * back. GL names that die on other threads collect in doomed_ until cleanup() runs, so it belongs
 * on the GL thread.
 */
#include "NyxTextureManager.h"

#include <GL/gl.h>

#include <mutex>

#include "KbxLogger.h"
#include "NyxTexture2D.h"

// Textures register themselves in NyxTexture's constructor and leave in its
// destructor (NyxTexture.cpp).

NyxTextureManager::NyxTextureManager() : mutex_(KbxMutex::RECURSIVE) {}

NyxTextureManager::~NyxTextureManager() {
    // Detached first, so that a texture outliving the manager does not erase its place in a list
    // already gone.
    for (NyxTexture* texture : lru_) texture->setTextureManager(nullptr);
    lru_.clear();
    names_.clear();
    if (!doomed_.empty()) glDeleteTextures(GLsizei(doomed_.size()), doomed_.data());
}

void NyxTextureManager::setMaxMemUsage(int bytes, float factor) {
    std::lock_guard<KbxMutex> lock(mutex_);
    budget_ = bytes;
    factor_ = factor;
}

// With a budget of 1000 and a factor of 0.75, nothing is unloaded at 900 bytes; at 1200, textures
// go until 750 or less remain.
int NyxTextureManager::cleanup() {
    std::lock_guard<KbxMutex> lock(mutex_);
    setGLThread();
    if (!doomed_.empty()) {
        glDeleteTextures(GLsizei(doomed_.size()), doomed_.data());
        doomed_.clear();
    }
    if (used_bytes_ < budget_) return 0;
    int const target = int(float(budget_) * factor_);
    if (target >= used_bytes_) return 0;
    int freed = 0;
    // unload() takes the mutex again and leaves the texture in the list.
    for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
        NyxTexture* texture = *it;
        if (texture->bytes_ > 0 && !texture->pinned_) {
            // Counted first, because unload() sets bytes_ to 0.
            freed += texture->bytes_;
            texture->unload();
        }
        if (used_bytes_ <= target) return freed;
    }
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "warning: NyxTextureManager: couldn't free sufficient texture memory!");
    return freed;
}

KbxRef<NyxTexture2D> NyxTextureManager::findTexture(std::string const& path) {
    std::lock_guard<KbxMutex> lock(mutex_);
    auto const it = names_.find(path);
    return it == names_.end() ? KbxRef<NyxTexture2D>() : it->second;
}

KbxRef<NyxTexture2D> NyxTextureManager::addTexture(std::string const& path, NyxTexture2D* texture) {
    std::lock_guard<KbxMutex> lock(mutex_);
    // If the path is taken, the texture there stays and is returned, so callers must use the
    // result and not their argument.
    return names_.try_emplace(path, texture).first->second;
}

void NyxTextureManager::touch(NyxTexture* texture) {
    std::lock_guard<KbxMutex> lock(mutex_);
    // splice() moves the node without invalidating lru_pos_, but the position has to belong to
    // this list.
    if (texture->manager_ == this) lru_.splice(lru_.begin(), lru_, texture->lru_pos_);
}

void NyxTextureManager::deleteLater(std::uint32_t gl_name) {
    if (gl_name == 0) return;
    std::lock_guard<KbxMutex> lock(mutex_);
    doomed_.push_back(gl_name);
}

int NyxTextureManager::getUsedBytes() {
    std::lock_guard<KbxMutex> lock(mutex_);
    return used_bytes_;
}

size_t NyxTextureManager::numTextures() {
    std::lock_guard<KbxMutex> lock(mutex_);
    return lru_.size();
}

size_t NyxTextureManager::numNamed() {
    std::lock_guard<KbxMutex> lock(mutex_);
    return names_.size();
}

size_t NyxTextureManager::numPendingDeletes() {
    std::lock_guard<KbxMutex> lock(mutex_);
    return doomed_.size();
}
