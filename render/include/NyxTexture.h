#pragma once
// Base of the textures a unit binds: a GL texture object and what is needed
// to (re)create it. Textures registered with a manager are counted against
// its byte budget and kept in its least-recently-used list.

#include <cstdint>
#include <list>

#include "NyxTextureAttribute.h"

class NyxTextureManager;

class NyxTexture : public NyxTextureAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x1021; }

    explicit NyxTexture(NyxTextureManager* manager = nullptr);
    // Leaves its manager's list; the manager's name table is not touched.
    ~NyxTexture() override;

    // With a manager, the texture goes to the front of its LRU list; with
    // none (the manager is going away) the manager is only forgotten.
    void setTextureManager(NyxTextureManager* manager);
    NyxTextureManager* getTextureManager() const { return manager_; }

    // Wrap, filter and anisotropy must be sent at the next bind.
    bool params_changed_ = true;
    // Refuses unloading; never evicted.
    bool pinned_ = false;
    std::uint32_t wrap_s_ = 0x2901;  // GL_REPEAT
    std::uint32_t wrap_t_ = 0x2901;
    std::uint32_t wrap_r_ = 0x2901;
    std::uint32_t mag_filter_ = 0x2601;  // GL_LINEAR
    std::uint32_t min_filter_ = 0x2702;  // GL_NEAREST_MIPMAP_LINEAR
    float anisotropy_;
    // What the texture counts against its manager's budget.
    int bytes_ = 0;
    // 0 while the texture is not on the card.
    std::uint32_t gl_name_ = 0;
    std::uint32_t target_ = 0;
    int width_ = -1;
    int height_ = -1;

private:
    friend class NyxTextureManager;
    NyxTextureManager* manager_ = nullptr;
    std::list<NyxTexture*>::iterator lru_pos_;
};
