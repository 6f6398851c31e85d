#pragma once
// A group drawn as a picture of itself: the children are rendered into a
// texture from the current viewpoint, and the texture is drawn on a square
// facing the eye. Each camera keeps its own texture and reuses it until the
// eye has moved or the on-screen size has changed enough to make it wrong.
// An object that fills the view is rendered with the camera's own
// projection and laid over the whole screen.
//
// The render traversal drives it: isValid, updateImpostor when that fails,
// drawImpostor. Other traversals walk it as a plain group. Rendering goes
// through the scene's pixel buffer unless one is given.

#include <map>

#include "AmxTransform3.h"
#include "KbxRef.h"
#include "KbxTime.h"
#include "NyxColorAttribute.h"
#include "NyxGroup.h"
#include "NyxPBuffer.h"
#include "NyxTexture2D.h"

class NyxCamera;

class NyxImpostor : public NyxGroup {
public:
    static constexpr std::uint32_t Type() { return 0x410003; }

    struct CacheItem {
        // Columns 0..2: the square's x axis, y axis and normal.
        AmxTransform3f orientation;
        AmxPoint3f eye{0, 0, 0};
        // Where the line of sight met the sphere at the last rendering.
        AmxPoint3f near_point{0, 0, 0};
        AmxPoint3f far_point{0, 0, 0};
        // log2 of the texture size wanted.
        int level = 0;
        bool full_screen = false;
        double half_size = 0;
        KbxRef<NyxTexture2D> texture;
        bool dirty = false;
    };

    NyxImpostor(NyxScene* scene, NyxPBuffer* pbuffer = nullptr);

    void accept(NyxNodeVisitor& visitor) override;

    // Every camera renders again.
    void setDirty(bool dirty);
    // Whether the camera's texture may be drawn unchanged. eye is the
    // inverse of modelview: the camera's frame in node coordinates.
    bool isValid(NyxCamera const& camera, AmxTransform3f const& modelview, AmxTransform3f const& eye);
    // Renders the children into the camera's texture. The GL matrices,
    // viewport and frame buffer are as they were afterwards.
    void updateImpostor(NyxCamera const& camera, AmxTransform3f const& modelview, AmxTransform3f const& eye);
    // The square (or the full-screen quad) with the camera's texture, at
    // the current model-view matrix.
    void drawImpostor(NyxCamera const& camera);

    CacheItem& item(NyxCamera const& camera) { return cache_[reinterpret_cast<unsigned long>(&camera)]; }
    // log2 of the texture size for an object of radius R at distance dist
    // in a viewport of vpmax pixels; 0 below 2 pixels.
    static int textureLevel(double radius, double dist, int vpmax);

    // Keyed by the camera's address.
    std::map<unsigned long, CacheItem> cache_;
    KbxRef<NyxPBuffer> pbuffer_;
    // 1: the render traversal draws the children, never the picture.
    int draw_mode_ = 0;
    // 1: the children are drawn while the eye is inside the sphere.
    int inside_rule_ = 1;
    int max_texture_size_ = 1024;
    // Cosine of the largest change in the line of sight that keeps the
    // texture; 1 keeps it only for an unchanged line of sight.
    double angle_tolerance_ = 1.0;
    NyxState render_state_;
    // Inside render_state_; all four channels are the node's visibility.
    KbxRef<NyxColorAttribute> color_;
    // Set by the owner: 0 no fade, > 0 fade in, < 0 fade out (ms).
    KbxTime fade_start_;
    int fade_duration_ = 0;

private:
    bool pbuffer_missing_logged_ = false;
};
