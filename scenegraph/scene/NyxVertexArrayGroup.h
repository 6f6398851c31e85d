#pragma once
// A mesh: the group holds the per-vertex arrays, and the index render nodes
// below it draw parts of them, each with its own render state.

#include <vector>

#include "NyxColorArray.h"
#include "NyxGroup.h"
#include "NyxNormalArray.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

class NyxVertexArrayGroup : public NyxGroup {
public:
    static constexpr std::uint32_t Type() { return 0x210003; }

    explicit NyxVertexArrayGroup(NyxScene* scene);

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    // The children's spheres, measured on the group's vertices. The render
    // context is left alone: models are also measured on loader threads,
    // and the context is the drawing thread's.
    void recalcBSphere() override;
    // While a group measures on this thread: its vertices (may be null);
    // false outside a measurement.
    static bool measuring(NyxVertexArray const*& vertices);
    using NyxGroup::load;
    bool load(NyxNativeIO& io) override;

    // Makes the group's arrays GL's current ones.
    void applyArrays() const;

    KbxRef<NyxVertexArray> vertex_array_;
    KbxRef<NyxNormalArray> normal_array_;
    KbxRef<NyxColorArray> color_array_;
    // Entry i for texture unit i; one (empty) entry at least.
    std::vector<KbxRef<NyxTexCoordArray>> texcoord_arrays_;
};
