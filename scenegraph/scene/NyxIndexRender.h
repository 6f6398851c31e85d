#pragma once
// One part of a mesh: index arrays into the vertex arrays of the group above
// it, drawn with the node's own render state.

#include <vector>

#include "NyxIndexArray.h"
#include "NyxRenderNode.h"

class NyxVertexArrayGroup;

class NyxIndexRender : public NyxRenderNode {
public:
    static constexpr std::uint32_t Type() { return 0x5003; }

    explicit NyxIndexRender(NyxScene* scene);

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    // The box of the indexed points of the current vertex array.
    void recalcBSphere() override;
    using NyxRenderNode::load;
    // Refuses indices beyond the vertices of the group it is read into.
    bool load(NyxNativeIO& io) override;
    // Draws the arrays against the current ones; an array whose indices
    // reach beyond them is skipped.
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;
    // The plain draw of the arrays; not the overlays, and not a subclass,
    // whose redraw may do more.
    bool isSortable() const override;

    // Null is kept as an empty entry.
    void addIndexArray(NyxIndexArray* array) { index_arrays_.emplace_back(array); }
    std::vector<KbxRef<NyxIndexArray>> const& getIndexArrays() const { return index_arrays_; }

    // Smooth normals split at creaseAngle degrees, one triangle array, and
    // lighting on in the node's state. False without a vertex array group
    // above the node.
    bool calcLighting(double creaseAngle);

    // The vertex array group on the path of first parents, or null.
    NyxVertexArrayGroup* findArrayGroup() const;

private:
    void drawArrays(int drawable) const;

    std::vector<KbxRef<NyxIndexArray>> index_arrays_;
};
