#pragma once
// A GL light placed in the scene: its position or direction is given in
// the node's frame and goes to eye space when the drawing reaches the node.

#include "KbxRef.h"
#include "NyxLight.h"
#include "NyxNode.h"

class NyxContext;

class NyxLightSource : public NyxNode {
public:
    static constexpr std::uint32_t Type() { return 0x8001; }

    // Makes a default light when none is given.
    explicit NyxLightSource(NyxScene* scene, NyxLight* light = nullptr);

    void accept(NyxNodeVisitor& visitor) override;
    // A light has no extent.
    void recalcBSphere() override { bsphere_dirty_ = false; }

    // Writes the light's eye-space position through modelview (the point
    // (x, y, z) for w > 0, else a direction) and applies it on its light unit of the
    // context, appending it there when it has none yet.
    void place(AmxTransform3f const& modelview, NyxContext& context);

    KbxRef<NyxLight> light_;
    // The point (x, y, z) when w > 0, whatever w's value; the direction
    // (x, y, z) otherwise.
    float position_[4] = {0, 0, 0, 0};
};
