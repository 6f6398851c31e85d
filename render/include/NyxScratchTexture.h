#pragma once
// A colour texture to draw pictures into through a frame buffer, each then
// copied into a texture of its own that is only ever sampled. The software
// renderer finishes everything queued before any draw that samples a
// texture once used as a render target; pictures drawn in place made the
// frame wait at each of them.

#include <cstdint>

class NyxScratchTexture {
public:
    NyxScratchTexture() = default;
    ~NyxScratchTexture();
    NyxScratchTexture(NyxScratchTexture const&) = delete;
    NyxScratchTexture& operator=(NyxScratchTexture const&) = delete;

    // The GL name of an RGBA texture at least size x size, made or grown
    // as needed (the 2-D binding left as found); 0, with an error line for
    // a size beyond GL's limit, when none can be made.
    std::uint32_t texture(int size);

    // Copies the lower-left size x size (or width x height) of the bound
    // read frame buffer into level 0 of target, whose storage must hold that
    // much; the 2-D binding is left as found.
    static void copyInto(std::uint32_t target, int size);
    static void copyInto(std::uint32_t target, int width, int height);
    // The same into target's texels from (x, y) on.
    static void copyInto(std::uint32_t target, int x, int y, int width, int height);

    // Drops the texture without deleting it: its name belongs to a context
    // that is gone.
    void abandon() {
        name_ = 0;
        size_ = 0;
    }

private:
    std::uint32_t name_ = 0;
    int size_ = 0;
};
