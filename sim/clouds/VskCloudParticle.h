#pragma once
// One textured square of a cumulus cloud, placed by its template and drawn
// facing the eye. Kept by value in the cloud's particle list.

#include <cstdint>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "AmxVector.h"

class VskColorTab;

class VskCloudParticle {
public:
    VskCloudParticle() = default;
    VskCloudParticle(AmxPoint3f const& position, float size, int cell)
        : position_(position), size_(size), cell_(static_cast<std::int16_t>(cell)) {}

    // One triangle strip at the current model-view matrix. rotation holds the
    // square's x axis, y axis and normal in columns 0..2; the corners are
    // shaded by the colour table at their heights and by the light, lighting
    // the cloud like a sphere around its origin. Colours are premultiplied
    // by alpha_.
    // cover, when given, is the part of the atlas cell drawn: a0, b0, a1,
    // b1 in -1..1 along x and y with b0 = -a1 and b1 = -a0, outside which
    // the texture leaves nothing that passes the alpha test. Its corners
    // (a1, b0) and (a0, b1) lie on the strip's diagonal, so colours and
    // texture coordinates stay those of the whole square. An empty part
    // (a0 >= a1) draws nothing.
    void render(AmxTransform3f const& rotation, VskColorTab const& colors, AmxVector3f const& light,
                float const* cover = nullptr) const;

    // Greater depth first: far to near.
    static bool dist_desc(VskCloudParticle const& a, VskCloudParticle const& b) { return a.depth_ > b.depth_; }

    AmxPoint3f position_{0, 0, 0};  // cloud frame: x north, y east, z down
    // The last direction from the eye to the particle, kept for when the eye
    // is inside it.
    float facing_[3] = {0, 0, 0};
    float size_ = 0;    // half the side of the square, metres
    float alpha_ = 1;   // lowered while the cloud grows
    std::int16_t cell_ = 0;  // 4 x 4 atlas: column cell % 4, row cell / 4
    float depth_ = 0;   // scratch: distance along the line of sight
};
