#pragma once
// Counts the bytes the textures registered with it hold on the card, keeps
// them in least-recently-used order, shares 2-D textures loaded from files
// by their path and, once per frame, unloads the least recently used ones
// when the count has reached the budget. Model-loading threads and the
// drawing thread share it: everything is guarded by one recursive mutex.
//
//   NyxTextureManager manager;            // owned by the scene
//   manager.setMaxMemUsage(64 << 20, 0.8f);
//   ... draw a frame ...
//   manager.cleanup();                    // on the GL thread

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KbxMutex.h"
#include "KbxRef.h"

class NyxTexture;
class NyxTexture2D;

class NyxTextureManager {
public:
    NyxTextureManager();
    // Lets its textures forget it, releases the name table's references and
    // deletes the GL names still queued: destroyed on the GL thread, while
    // the context its textures live in is current. Takes no lock.
    ~NyxTextureManager();
    NyxTextureManager(NyxTextureManager const&) = delete;
    NyxTextureManager& operator=(NyxTextureManager const&) = delete;

    void setMaxMemUsage(int bytes, float factor);

    // On the GL thread after a frame: deletes the GL names queued by other
    // threads, then, when the used bytes have reached the budget, unloads
    // least recently used textures that are not pinned until the count is at
    // most budget x factor. The bytes freed; 0 when nothing was to be done.
    int cleanup();

    // The texture loaded from path, or null.
    KbxRef<NyxTexture2D> findTexture(std::string const& path);
    // Enters the texture under path unless one is there already; the one the
    // table holds afterwards.
    KbxRef<NyxTexture2D> addTexture(std::string const& path, NyxTexture2D* texture);

    // Moves the texture to the front of the LRU list.
    void touch(NyxTexture* texture);

    // Queues a GL texture name for deletion on the GL thread.
    void deleteLater(std::uint32_t gl_name);
    // Records the calling thread as the one that owns the GL context; the
    // textures' uploads and cleanup call it.
    void setGLThread() { gl_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    bool onGLThread() const { return gl_thread_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    KbxMutex& mutex() { return mutex_; }
    int getUsedBytes();
    int getBudget() const { return budget_; }
    float getFactor() const { return factor_; }
    size_t numTextures();
    size_t numNamed();
    size_t numPendingDeletes();

private:
    friend class NyxTexture;

    KbxMutex mutex_;
    // Front: most recently used. Not counted references.
    std::list<NyxTexture*> lru_;
    std::map<std::string, KbxRef<NyxTexture2D>> names_;
    int used_bytes_ = 0;
    int budget_ = 16000000;
    float factor_ = 1.0f;
    // GL names of textures released off the GL thread.
    std::vector<std::uint32_t> doomed_;
    std::atomic<std::thread::id> gl_thread_{};
};
