#pragma once
// The sun as one textured square facing along the sun direction, at a fixed
// distance from the origin of the sky's frame (north-east-down around the
// viewer) and tinted with the sun's colour. It draws with additive-looking
// blending (premultiplied alpha), without depth writes, fog or lighting, so
// that terrain and clouds in front hide it.
//
//   KbxRef<VskSun> sun = new VskSun(&scene);
//   sun->init((data + "/textures/sun.tif").c_str(), 18900, 8000);
//   sun->update(direction, VskSun::spriteColor(sky.calculateSunColor()));

#include <array>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxRenderNode.h"
#include "NyxTexture2D.h"

class VskSun : public NyxRenderNode {
public:
    explicit VskSun(NyxScene* scene);

    // Builds the state and the texture of the file, whose pixels are read
    // when it is first drawn. False, with a line on standard error, when no
    // reader takes the file or its header cannot be read: such a sprite
    // would be a plain square, and its owner leaves it out.
    bool init(char const* texture_path, float distance, float size);
    // Places the square for a unit direction towards the sun and tints it.
    // The square's side is size times the cosine of the sun's elevation: it
    // shrinks as the sun climbs and collapses at the zenith.
    void update(AmxVector3f const& direction, NyxColor4f const& colour);

    // Centre the mean of the corners; radius the size, not half of it.
    void recalcBSphere() override;
    // Picks bilinear or mipmapped filtering by the square's size on screen.
    bool traverse(NyxCamera const& camera, AmxTransform3f const& modelview) override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    // The sky's sun colour brightened by 0.5 a channel (alpha kept), each
    // held to 0..1: what the sprite and the lens flare are tinted with, so
    // that even a dark red evening sun shows bright.
    static NyxColor4f spriteColor(NyxColor4f const& sky_colour);

    std::array<AmxPoint3f, 4> corners_{};
    float distance_ = 0.0f;
    float size_ = 0.0f;

private:
    KbxRef<NyxTexture2D> texture_;
    int texture_width_ = 0;
    // Where the image's glow ends, in half sides; above 1 it fills corners.
    float glow_radius_ = 2.0f;
    bool magnified_ = false;
};
