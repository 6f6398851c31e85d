#pragma once
// The texture of one tile: its file, named from the terrain's pattern by the
// tile's level, row and column, and how far loading has come. Reading and
// uploading it is the reader's texture request; the GL texture it makes is
// held in texture_.

#include <string>

#include "KbxRef.h"
#include "NyxTexture.h"

class TzxTexture : public KbxObject {
public:
    // NOT_LOADED also after the texture manager evicted the image.
    enum State { NOT_LOADED = 0, MISSING = 1, REQUESTED = 2, LOADED = 3 };

    explicit TzxTexture(std::string file) : file_(std::move(file)) {}
    ~TzxTexture() override;

    // Whether the file is there; an empty name (a pattern refused) is not.
    bool fileExists() const;
    // A loaded texture whose GL texture the texture manager has evicted goes back
    // to NOT_LOADED, so that its tile asks for it again. True when it did.
    bool checkEvicted();
    // Drawn now: to the front of the texture manager's LRU list.
    void touch();
    // Off the card, back to NOT_LOADED; false, changing nothing, unless it is
    // loaded and on the card (or when it is resident).
    bool unload();

    std::string file_;
    int state_ = NOT_LOADED;
    // Never unloaded (the root's texture).
    bool resident_ = false;
    KbxRef<NyxTexture> texture_;
};
