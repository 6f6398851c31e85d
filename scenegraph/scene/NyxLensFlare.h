#pragma once
// The sprites a bright light (the sun) throws across the lens: textured
// screen-space squares strung along the line from the light's projection
// through the screen centre. They fade as the light leaves the screen and
// vanish when it is behind the eye. The node tests no occlusion; its owner
// hides it when the light is covered.
//
//   KbxRef<NyxLensFlare> flare = new NyxLensFlare(&scene);
//   flare->addFlare(ring.get(), 1.0f, 0.5f, 0.6f);
//   flare->light_position_ = sun;   // node coordinates

#include <vector>

#include "KbxRef.h"
#include "NyxRenderNode.h"
#include "NyxTexture.h"

class NyxLensFlare : public NyxRenderNode {
public:
    struct Sprite {
        // Along the line from the screen centre (0) to the light (1).
        float position;
        // Half the sprite's height is 0.2 * size in device units.
        float size;
        float intensity;
        KbxRef<NyxTexture> texture;
        // Unit 0 with the texture, or without texturing when there is none.
        KbxRef<NyxState> state;
    };

    explicit NyxLensFlare(NyxScene* scene);

    // The texture may be null: the sprite is then a plain square. A texture
    // without an image (its file missing or unreadable) draws nothing.
    void addFlare(NyxTexture* texture, float size, float position, float intensity);
    // Never culled: the sprites live in screen space.
    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    // The strength the sprites are drawn with for the light seen through
    // modelview and camera: 1 within 1.2 device units of the centre, 0 at
    // 1.7 and beyond or behind the eye. Also the light's device position.
    float brightness(NyxCamera const& camera, AmxTransform3f const& modelview, float& sx, float& sy) const;

    AmxPoint3f light_position_{0, 0, 0};
    std::vector<Sprite> sprites_;
    float color_[4] = {1, 1, 1, 1};

private:
    // The first sprite sharing sprite i's state.
    size_t firstOfState(size_t i) const;

    std::vector<size_t> order_;
};
