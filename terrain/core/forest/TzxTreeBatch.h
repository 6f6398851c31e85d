#pragma once
// The trees of one tree tile in one buffer, for the instancing program: each
// tree's model vertices copied with the three rows of its placement matrix
// beside them as texture coordinates 1-3, level after level and tree after
// tree in drawing order. A run of whole levels then goes out as one draw
// whose triangles are those of the trees one by one, in the same order and
// with the same numbers the program would have seen from the shared arrays
// and the current texture coordinates: the same picture from one draw
// instead of one per tree.
//
// Built and drawn on the drawing thread. Its GL buffers are handed to the
// generator for deletion when the batch goes (tiles may be released by the
// reader thread).

#include <cstddef>
#include <cstdint>
#include <vector>

class TzxForestGen;
struct TzxTreeLevel;

class TzxTreeBatch {
public:
    // Floats a vertex takes: position, unit-0 coordinates, three matrix rows.
    static constexpr int vertex_floats = 3 + 2 + 3 * 4;

    TzxTreeBatch() = default;
    ~TzxTreeBatch();
    TzxTreeBatch(TzxTreeBatch const&) = delete;
    TzxTreeBatch& operator=(TzxTreeBatch const&) = delete;

    // Levels 0..count-1 of the tile (their matrices as the program takes
    // them, row by row) against the generator's shared model arrays.
    void build(std::vector<TzxTreeLevel> const& levels, int count, TzxForestGen& gen);
    // Levels held, -1 when it must be built again.
    int levels() const { return stale_ ? -1 : static_cast<int>(level_start_.size()) - 1; }
    void invalidate() { stale_ = true; }

    // Points the vertex and texture-coordinate arrays 0-3 at the buffer; the
    // arrays of units 1-3 on. Uploads what was built since.
    void bind();
    // One draw of levels first..last-1 (held ones), with the arrays bound.
    void draw(int first, int last) const;
    // Billboards and full models among the trees of a level.
    int billboards(int level) const { return billboards_[level]; }
    int models(int level) const { return models_[level]; }
    int vertexCount() const { return static_cast<int>(vertices_.size() / vertex_floats); }

    // Undoes bind's arrays of units 1-3 and the buffer binding; the caller
    // puts its own vertex and unit-0 arrays back.
    static void unbind();

private:
    std::vector<float> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<std::size_t> level_start_;  // first index of each level, then the end
    std::vector<int> billboards_;
    std::vector<int> models_;
    TzxForestGen* gen_ = nullptr;
    unsigned vbo_ = 0;
    unsigned ibo_ = 0;
    bool uploaded_ = false;
    bool stale_ = true;
};
