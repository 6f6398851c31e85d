#pragma once
// A 2-D texture the program draws into through a frame buffer of its own.
// Between enableBuffers and disableBuffers all drawing lands in the
// texture; afterwards a texture unit uses it like any other texture.
// Three set-ups: a colour target (optionally with a depth render buffer,
// mip levels rebuilt at the first use after each rendering), a multisample
// colour target, and a depth texture with depth comparison for shadow maps.
// Frame-buffer textures are pinned: the manager never evicts them.
//
//   KbxRef<NyxFBOTexture> t = new NyxFBOTexture(manager, 256, 256, 24, NyxImage::RGBA_32, GL_TEXTURE_2D);
//   if (t->initBuffers()) { t->enableBuffers(); draw(); t->disableBuffers(); }
//
// Callers choose it when NyxGL::hasFBO(); this class does not ask.

#include <cstdint>

#include "NyxFramebufferBinding.h"
#include "NyxImage.h"
#include "NyxTexture.h"

class NyxFBOTexture : public NyxTexture {
public:
    // For initDepthBuffer: RGB_24, no depth, size unset.
    explicit NyxFBOTexture(NyxTextureManager* manager);
    // For the colour set-ups. Creates nothing on the GL yet.
    NyxFBOTexture(NyxTextureManager* manager, int width, int height, int depth_bits, NyxImage::Format format,
                  unsigned long target);
    // Leaves the frame buffer first when it is enabled; deletes the render
    // buffers and frame buffers (the base deletes the texture).
    ~NyxFBOTexture() override;

    // The set-ups; one per object (a second is refused with a log line). Each leaves the frame buffer, the
    // viewport and the texture bound on the active unit as it found them.
    // Colour target; refused while a frame-buffer texture is enabled.
    bool initBuffers();
    // Refused unless NyxGL::hasMultisampleFBO(); drawing goes to samples
    // render buffers and reaches the texture at disableBuffers.
    bool initMultisampleBuffers(int samples);
    // A depth texture of 16, 24 or 32 bits with compare mode on (r <= depth
    // gives 1), clamped, linear, and no colour buffer.
    bool initDepthBuffer(int width, int height, int depth);

    // Drawing goes into the texture; the frame buffer and viewport in use
    // are saved (once, when already enabled). Viewport and matrices are the
    // caller's.
    void enableBuffers();
    // Back to the saved frame buffer and viewport; a mip-mapped texture
    // rebuilds its levels at the next apply.
    void disableBuffers();
    // Completeness of the bound frame buffer; false with two error lines.
    bool checkFBOStatus() const;

    // Binds the texture on the active unit (skipped when the unit holds it),
    // rebuilding its mip levels after a rendering.
    void apply(NyxTextureUnit& unit) override;

    // floor(log2(min(width, height))): the last mip level of a colour target.
    static int maxMipLevel(int width, int height);
    // The frame buffer enabled through enableBuffers; 0 for the window.
    static std::uint32_t currentFramebuffer() { return s_curr_fb_; }

    bool regen_mipmaps_ = false;
    int depth_bits_ = 0;
    NyxImage::Format format_ = NyxImage::RGB_24;
    std::uint32_t fb_ = 0;
    std::uint32_t depth_rb_ = 0;
    bool multisample_ = false;
    std::uint32_t tex_fb_ = 0;
    std::uint32_t ms_color_rb_ = 0;
    std::uint32_t ms_depth_rb_ = 0;

private:
    // The colour texture and its frame buffer (steps shared by both colour
    // set-ups), on fb; false when the frame buffer is not complete.
    bool initColorTexture(std::uint32_t fb, unsigned long internal_format, unsigned long pixel_format,
                          unsigned long pixel_type);
    // The refusals of the colour set-ups, logged behind what, before
    // anything is created; on success the GL formats of format_.
    bool colorSetUpAllowed(char const* what, unsigned long& internal_format, unsigned long& pixel_format,
                           unsigned long& pixel_type) const;
    bool usesMipmaps() const;
    // True, with a log line behind what, when a set-up made GL objects.
    bool setUpBefore(char const* what) const;

    bool enabled_ = false;
    NyxFramebufferBinding prev_binding_;
    std::uint32_t prev_curr_fb_ = 0;

    static inline std::uint32_t s_curr_fb_ = 0;
};
