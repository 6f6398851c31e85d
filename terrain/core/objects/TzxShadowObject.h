#pragma once
// The shadow an object placed on the earth (an aircraft, a winch) casts on
// the terrain: the silhouette of the geo node's children seen from the light,
// rendered black with alpha 0.5 into a small square texture, and projected
// onto the tiles by eye-linear texture-coordinate generation.
//
// Each frame the terrain updates the light view of every enabled shadow,
// asks its tiles which ones the shadow falls on, and then computes the
// projection and, unless a kept map is still valid, renders the map again.
// Main thread only, with the GL context current.

#include <cstdint>

#include "AmxTransform3.h"
#include "KbxObject.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxState.h"
#include "NyxTexture.h"
#include "NyxTextureGen.h"
#include "objects/TzxGeoGfxNode.h"

namespace Tzx {
// Shadow maps render into frame-buffer objects where GL has them; else
// into the frame buffer, copied out.
inline bool use_fbo = true;
}  // namespace Tzx

class TzxShadowObject : public KbxObject {
public:
    // map_size: width and height of the map in pixels.
    TzxShadowObject(TzxGeoGfxNode* node, int map_size);
    ~TzxShadowObject() override;

    // The light's look-at from 1.5 radii out along light_dir_ to the node,
    // and the orthographic light camera around it.
    void calcLightView();
    // The generation planes: the light view mapped onto texture 0..1.
    void calcProjection();
    // Renders the silhouette into the map; the viewport and both matrices
    // are as they were afterwards.
    void calcShadowMap();
    // The projected map on texture unit 0 of the current context.
    void applyShadowTexture();

    // Around a tile's second drawing with its shadows: blended, no depth
    // writes, pulled toward the eye so that it passes the depth test over the
    // ground just drawn, without texture coordinates (the shadows generate
    // theirs). The vertex array stays bound.
    static void beginTilePass();
    static void endTilePass();

    // Whether frame-buffer objects render the map (fixed at construction).
    bool usesFBO() const { return use_fbo_; }

    KbxRef<TzxGeoGfxNode> node_;
    KbxRef<NyxTexture> texture_;
    KbxRef<NyxTextureGen> tex_gen_;
    KbxRef<NyxState> render_state_;
    KbxRef<NyxCamera> camera_;
    float light_dir_[3] = {0.0f, 0.0f, 0.0f};  // toward the light, local north-east-down
    float up_[3] = {0.0f, 0.0f, 0.0f};         // owners set (0, 0, -1)
    AmxTransform3f tex_matrix_;
    AmxTransform3f light_view_;
    std::int32_t map_size_;
    bool map_valid_ = false;
    bool enabled_ = true;
    bool keep_map_ = false;

private:
    // The node's bounding radius, the sphere brought up to date first.
    float nodeRadius();

    bool use_fbo_ = false;
};
