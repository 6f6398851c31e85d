#pragma once
// An offscreen drawing surface of a fixed size: a frame buffer of the GL
// context that is current at initialize, with a colour texture and, as the
// flags ask, depth and stencil. Drawing between enable and disable lands in
// it; a 2-D texture can take its picture from the colour texture.
//
// The surface belongs to the same GL context as the window, so it has no
// render context of its own: the current NyxContext keeps describing GL
// while the surface is the target (a second record of one GL context would
// disagree with the first as soon as either changes state).
//
//   KbxRef<NyxPBuffer> pb = new NyxPBuffer(256, 256, NyxPBuffer::DEPTH);
//   if (pb->initialize(false, true) && pb->enable()) { draw(); ... }
//   pb->disable();

#include <cstdint>

#include "KbxObject.h"
#include "NyxFramebufferBinding.h"

class NyxContext;

class NyxPBuffer : public KbxObject {
public:
    // Buffers the flags ask for; other bits have no effect.
    enum Flags : unsigned { ALPHA = 0x08, DEPTH = 0x10, STENCIL = 0x20 };

    // Creates nothing on the GL yet.
    NyxPBuffer(int width, int height, unsigned flags);
    // Leaves the surface first when it is the target; then deletes the GL
    // objects (the context that was current at initialize must be current).
    ~NyxPBuffer() override;
    NyxPBuffer(NyxPBuffer const&) = delete;
    NyxPBuffer& operator=(NyxPBuffer const&) = delete;

    // Creates the frame buffer in the current GL context. A separate
    // context cannot be had (warning, ignored); sharing with the current
    // one holds always. False, with a log line, without a current context
    // with frame buffers, for a size beyond GL's limits or an incomplete
    // frame buffer; the object then stays unusable until destroyed.
    bool initialize(bool shared_context, bool share_with_current);
    bool isInitialized() const { return fb_ != 0; }

    // Drawing goes into the surface, over its whole size. The frame buffer,
    // viewport and render context current before are saved first, also
    // when enabling fails (false, with a log line), so disable still goes
    // back to them. Pairs do not nest; a second enable changes nothing.
    bool enable();
    // Flushes, then returns to what was current before enable.
    void disable();
    bool isEnabled() const { return enabled_; }

    // Frame buffers survive display-mode changes: nothing to attach again.
    void handleModeSwitch() {}

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    unsigned getFlags() const { return flags_; }
    // GL names; 0 before a successful initialize.
    std::uint32_t getFramebuffer() const { return fb_; }
    // GL_TEXTURE_2D of the surface's size, RGBA (ALPHA) or RGB, one level.
    std::uint32_t getColorTexture() const { return color_tex_; }

private:
    void release();

    unsigned flags_;
    int width_;
    int height_;
    std::uint32_t fb_ = 0;
    std::uint32_t color_tex_ = 0;
    std::uint32_t depth_rb_ = 0;

    bool enabled_ = false;
    // What enable found; restored by disable.
    NyxFramebufferBinding prev_binding_;
    NyxContext* prev_context_ = nullptr;
};
