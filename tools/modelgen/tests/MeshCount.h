#pragma once
// What a generated model's level of detail costs to draw: its triangles,
// its parts (a draw and a state each), its nodes, and the box its meshes
// span (every control at rest).

#include <algorithm>
#include <vector>

#include "AmxPoint.h"
#include "NyxIndexRender.h"
#include "NyxNode.h"
#include "NyxVertexArrayGroup.h"

namespace modelgen_test {

struct Extent {
    AmxPoint3d lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
};

struct Count {
    int triangles = 0;
    int parts = 0;  // index render nodes: a draw and a state each
    int nodes = 0;
    Extent extent;
};

inline Count count(NyxNode& level) {
    Count c;
    std::vector<KbxRef<NyxNode>> all, meshes;
    level.findNodeSubstr("", all);
    c.nodes = static_cast<int>(all.size());
    level.findType(NyxVertexArrayGroup::Type(), meshes);
    for (auto const& node : meshes) {
        auto const& mesh = static_cast<NyxVertexArrayGroup const&>(*node);
        for (auto const& child : mesh.getChildren()) {
            auto const* part = dynamic_cast<NyxIndexRender const*>(child.get());
            if (!part) continue;
            ++c.parts;
            for (auto const& array : part->getIndexArrays()) {
                c.triangles += array->getSize() / 3;
                for (int i = 0; i < array->getSize(); ++i) {
                    AmxPoint3d const p = mesh.vertex_array_->getPoint3d(array->getIndex(i));
                    c.extent.lo = {std::min(c.extent.lo.x, p.x), std::min(c.extent.lo.y, p.y),
                                   std::min(c.extent.lo.z, p.z)};
                    c.extent.hi = {std::max(c.extent.hi.x, p.x), std::max(c.extent.hi.y, p.y),
                                   std::max(c.extent.hi.z, p.z)};
                }
            }
        }
    }
    return c;
}

}  // namespace modelgen_test
