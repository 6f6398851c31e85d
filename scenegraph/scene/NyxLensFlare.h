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

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "KbxRef.h"
#include "NyxImage.h"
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

    // Where an image is not black, as an octagon in texels: bounds on the
    // texel centres' x, y, x + y and x - y. A sprite draws only that part
    // of its square; black adds nothing to what lies behind.
    struct Coverage {
        int width = 0, height = 0;
        bool empty = true;
        float x0 = 0, x1 = 0, y0 = 0, y1 = 0, s0 = 0, s1 = 0, d0 = 0, d1 = 0;
    };
    // False for an image that carries mipmaps of its own (they may show
    // more) or has no pixels.
    static bool coverage(NyxImage const& image, Coverage& out);

    explicit NyxLensFlare(NyxScene* scene);

    // The texture may be null: the sprite is then a plain square. A texture
    // without an image (its file missing or unreadable) draws nothing. The
    // image of a 2-D texture's reader is read here for its coverage.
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

    // The part of a sprite's square (texture coordinates, counter-clockwise)
    // that can show anything when it covers that many pixels across; false
    // when none can.
    static bool outline(Coverage const& c, float pixels_x, float pixels_y, std::vector<std::array<float, 2>>& shape);

private:
    // The first sprite sharing sprite i's state.
    size_t firstOfState(size_t i) const;

    std::vector<size_t> order_;
    // Held, so that no later texture takes the address of one gone.
    std::map<NyxTexture const*, std::pair<KbxRef<NyxTexture>, Coverage>> coverage_;
};
