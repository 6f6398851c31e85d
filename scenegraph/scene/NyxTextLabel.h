#pragma once
// A string drawn with a font at the node's origin, aligned by its box, and
// only while the eye is within the label's maximum distance.

#include <limits>
#include <string>

#include "KbxRef.h"
#include "NyxFont.h"
#include "NyxRenderNode.h"

class NyxTextLabel : public NyxRenderNode {
public:
    // Alignments: 1 right or top edge at the origin, 4 centred, others
    // the left or bottom edge (2 is the top edge vertically).
    NyxTextLabel(NyxScene* scene, std::string const& text, NyxFont* font);

    void accept(NyxNodeVisitor& visitor) override;
    // The text box with its lower left corner at the origin.
    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    // Whether the eye, at the origin of modelview's frame, is near enough.
    bool isWithinDistance(AmxTransform3f const& modelview) const;

    KbxRef<NyxFont> font_;
    std::string text_;
    double max_distance_ = std::numeric_limits<double>::max();
    int h_align_ = 4;
    int v_align_ = 4;
};
