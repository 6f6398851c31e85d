#pragma once
// A leaf that draws itself: the drawing traversal calls redraw in place, or
// later from a render bin.

#include "NyxNode.h"

class NyxRenderNode : public NyxNode {
public:
    static constexpr std::uint32_t Type() { return 0x1003; }

    explicit NyxRenderNode(NyxScene* scene);

    void accept(NyxNodeVisitor& visitor) override;
    void setHighlighting(bool on) override { highlighting_ = on; }
    virtual void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) = 0;
    // True when redraw only draws under the state, arrays and model-view
    // matrix it finds, and changes none of GL's state: such a node may be
    // drawn later among others of its state (NyxRenderVisitor).
    virtual bool isSortable() const { return false; }

    bool highlighting_ = false;
    bool show_normals_ = false;
    double normal_length_ = 1.0;
    // Drawn after all render bins (blended parts).
    bool render_last_ = false;
    // Drawn from render bin i for each set bit i; 0 draws in place.
    int render_bin_mask_ = 0;
};
