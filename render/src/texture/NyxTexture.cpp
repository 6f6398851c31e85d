#include "NyxTexture.h"

#include <GL/gl.h>

#include <mutex>

#include "NyxGL.h"
#include "NyxTextureManager.h"

NyxTexture::NyxTexture(NyxTextureManager* manager) : anisotropy_(NyxGL::getAnisotropicFilter()) {
    type_ = Type();
    setTextureManager(manager);
}

NyxTexture::~NyxTexture() {
    if (gl_name_ != 0) glDeleteTextures(1, &gl_name_);
    if (!manager_) return;
    std::lock_guard<KbxMutex> lock(manager_->mutex_);
    manager_->used_bytes_ -= bytes_;
    manager_->lru_.erase(lru_pos_);
}

void NyxTexture::setTextureManager(NyxTextureManager* manager) {
    manager_ = manager;
    if (!manager) return;
    std::lock_guard<KbxMutex> lock(manager->mutex_);
    manager->lru_.push_front(this);
    lru_pos_ = manager->lru_.begin();
}
