#pragma once
// Base of the textures a unit binds: a GL texture object and what is needed
// to (re)create it. Textures registered with a manager are counted against
// its byte budget and kept in its least-recently-used list.
//
// Every GL call of a texture is made on the thread that owns the context;
// other threads may create, share and release textures. A managed texture
// released on another thread hands its GL name to the manager, which deletes
// it on the GL thread at its next cleanup.

#include <atomic>
#include <cstdint>
#include <list>

#include <mutex>

#include "KbxMutex.h"
#include "NyxImage.h"
#include "NyxTextureAttribute.h"

class NyxTextureManager;

class NyxTexture : public NyxTextureAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x1021; }

    explicit NyxTexture(NyxTextureManager* manager = nullptr);
    // Unloads (a pinned texture too) and leaves its manager's list; the
    // manager's name table is not touched.
    ~NyxTexture() override;

    // Internal format, pixel format and pixel type of an image format; false,
    // with a line on standard error, for a format textures do not take.
    static bool getGLFormat(NyxImage::Format format, unsigned long& internal_format, unsigned long& pixel_format,
                            unsigned long& pixel_type);
    // Size a level-0 image of w x h is uploaded at: the nearest powers of two
    // (the larger at equal distance) without npot, then at most max_size.
    static void uploadSize(int w, int h, bool npot, int max_size, int& out_w, int& out_h);

    // Wrap, filters and anisotropy to the texture bound on the texture's own
    // target (the argument is not used).
    void applyTexParameters(std::uint32_t target = 0);
    // Wrap S and T and the filters as a model loader sets them on a texture
    // that may be shared and drawn meanwhile: written under the manager's
    // mutex, which applyTexParameters holds while it reads them; sent at
    // the next bind.
    void setParameters(std::uint32_t wrap_s, std::uint32_t wrap_t, std::uint32_t mag_filter,
                       std::uint32_t min_filter);
    // The same for the wrap modes alone, and for the minification filter.
    void setWrap(std::uint32_t wrap_s, std::uint32_t wrap_t);
    void setMinFilter(std::uint32_t min_filter);
    // Uploads the image (format UNDEF: its own) to the texture object bound
    // on target and counts its bytes.
    void applyTexImage2D(std::uint32_t target, NyxImage const& image, NyxImage::Format format);
    // Replaces a rectangle of level 0 (every level of a compressed image);
    // counts nothing.
    void applyTexSubImage2D(std::uint32_t target, int x, int y, NyxImage const& image, NyxImage::Format format);
    // Fills the bound texture object from a frame-buffer rectangle (format
    // UNDEF: RGBA_32) and counts its bytes.
    void copyTexImage2D(std::uint32_t target, int x, int y, int w, int h, NyxImage::Format format);

    // Off the card; false, changing nothing, when pinned.
    virtual bool unload();
    // Reads and uploads the texture now if it is not on the card, leaving the
    // binding of the active unit as it was. A display list is compiled only
    // after its textures were prepared: an upload inside the compile would be
    // recorded into the list instead of reaching the card. True when the
    // texture is on the card afterwards.
    virtual bool prepare() { return gl_name_ != 0; }

    // To the front of the manager's LRU list.
    NyxTexture* updateCachePtr();

    // With a manager, the texture goes to the front of its LRU list; with
    // none (the manager is going away) the manager is only forgotten.
    void setTextureManager(NyxTextureManager* manager);
    NyxTextureManager* getTextureManager() const { return manager_; }

    // Wrap, filter and anisotropy must be sent at the next bind. Loader
    // threads raise it (setParameters) while the GL thread reads it.
    std::atomic<bool> params_changed_{true};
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

protected:
    // Deletes the GL texture (if any) and gives its bytes back; the texture
    // may then be uploaded again.
    void dropFromCard();
    // The texture's byte count becomes bytes (replace) or grows by them, and
    // the manager's count follows.
    void countBytes(std::int64_t bytes, bool replace);
    // Marks the calling thread as the manager's GL thread.
    void noteGLThread();
    // Whether a display list is being compiled on the current context.
    static bool compilingList();
    // The manager's mutex (none without a manager): loader threads write
    // the parameters under it.
    std::unique_lock<KbxMutex> lockParameters() const;
    std::uint32_t minFilter() const;

private:
    friend class NyxTextureManager;
    NyxTextureManager* manager_ = nullptr;
    std::list<NyxTexture*>::iterator lru_pos_;
};
