#pragma once
// Counts the bytes the textures registered with it hold on the card, keeps
// them in least-recently-used order and shares 2-D textures loaded from
// files by their path. Model-loading threads and the drawing thread share
// it: everything is guarded by one recursive mutex.

#include <list>
#include <map>
#include <string>

#include "KbxMutex.h"
#include "KbxRef.h"

class NyxTexture;
class NyxTexture2D;

class NyxTextureManager {
public:
    NyxTextureManager();
    // Lets its textures forget it and releases the name table's references.
    ~NyxTextureManager();
    NyxTextureManager(NyxTextureManager const&) = delete;
    NyxTextureManager& operator=(NyxTextureManager const&) = delete;

    void setMaxMemUsage(int bytes, float factor);

    // The texture loaded from path, or null.
    KbxRef<NyxTexture2D> findTexture(std::string const& path);
    // Enters the texture under path, replacing an entry made meanwhile.
    void addTexture(std::string const& path, NyxTexture2D* texture);

    // Moves the texture to the front of the LRU list.
    void touch(NyxTexture* texture);

    KbxMutex& mutex() { return mutex_; }
    int getUsedBytes() const { return used_bytes_; }
    int getBudget() const { return budget_; }
    float getFactor() const { return factor_; }
    size_t numTextures() const { return lru_.size(); }
    size_t numNamed() const { return names_.size(); }

private:
    friend class NyxTexture;

    KbxMutex mutex_;
    // Front: most recently used. Not counted references.
    std::list<NyxTexture*> lru_;
    std::map<std::string, KbxRef<NyxTexture2D>> names_;
    int used_bytes_ = 0;
    int budget_ = 16000000;
    float factor_ = 1.0f;
};
