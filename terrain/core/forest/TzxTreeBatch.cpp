/*
 * Flattens a tile's trees into one vertex and one index array and draws runs of levels from them.
 * build copies the model vertices and the current matrices on the CPU side, bind uploads them if
 * they are new and sets the array pointers, and draw issues an index range; that is the order the
 * calls need. A matrix changed after build shows up only once the batch is invalidated and built
 * again.
 */
#define GL_GLEXT_PROTOTYPES
#include "forest/TzxTreeBatch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "forest/TzxForestGen.h"
#include "forest/TzxTreeTile.h"

TzxTreeBatch::~TzxTreeBatch() {
    if (gen_ && (vbo_ || ibo_)) gen_->releaseBuffers(vbo_, ibo_);
}

void TzxTreeBatch::build(std::vector<TzxTreeLevel> const& levels, int count, TzxForestGen& gen) {
    gen_ = &gen;
    vertices_.clear();
    indices_.clear();
    // Holds one entry more than there are levels, so level l covers the indices from entry l up to
    // entry l + 1.
    level_start_.assign(1, 0);
    billboards_.clear();
    models_.clear();
    // Each model's vertices lie in one range of the shared arrays (a model
    // file's vertices are appended whole): a tree copies that range.
    struct Span {
        int first = -1, last = -1;
    };
    std::vector<Span> spans[2];
    auto spanOf = [&](bool billboard, std::size_t model) -> Span const& {
        auto const& list = billboard ? gen.bb_models_ : gen.models_;
        std::vector<Span>& cache = spans[billboard ? 1 : 0];
        if (cache.size() < list.size()) cache.resize(list.size());
        Span& s = cache[model];
        // A missing or empty model keeps first at -1, which makes the loop below skip its trees.
        if (s.first < 0 && list[model] && !list[model]->indices().empty()) {
            auto const [lo, hi] = std::minmax_element(list[model]->indices().begin(), list[model]->indices().end());
            s.first = *lo;
            s.last = *hi;
        }
        return s;
    };
    auto const& positions = gen.vertices_->points();
    auto const& coords = gen.tex_coords_->coords();
    count = std::min(count, static_cast<int>(levels.size()));
    for (int l = 0; l < count; ++l) {
        int billboards = 0, models = 0;
        for (TzxTree const& tree : levels[l].trees) {
            // Counted before the checks that may skip the tree, so the totals agree with
            // tree-by-tree drawing, which also counts trees without a model.
            ++(tree.billboard ? billboards : models);
            auto const& list = tree.billboard ? gen.bb_models_ : gen.models_;
            if (tree.model >= list.size()) continue;
            Span const& s = spanOf(tree.billboard, tree.model);
            if (s.first < 0 || s.last >= static_cast<int>(positions.size()) ||
                s.last >= static_cast<int>(coords.size()))
                continue;
            auto const base = static_cast<std::uint32_t>(vertices_.size() / vertex_floats);
            for (int v = s.first; v <= s.last; ++v) {
                vertices_.insert(vertices_.end(), {positions[v].x, positions[v].y, positions[v].z, coords[v].x, coords[v].y});
                vertices_.insert(vertices_.end(), tree.matrix, tree.matrix + 12);
            }
            // Indices move from the shared arrays to this tree's copy: with a span starting at 100
            // and a base of 40, index 105 becomes 45.
            for (std::uint16_t i : list[tree.model]->indices()) indices_.push_back(base + (i - s.first));
        }
        billboards_.push_back(billboards);
        models_.push_back(models);
        level_start_.push_back(indices_.size());
    }
    // The next bind uploads again. The CPU arrays stay after the upload because draw takes the
    // vertex count from them.
    uploaded_ = false;
    stale_ = false;
}

void TzxTreeBatch::bind() {
    if (vbo_ == 0) glGenBuffers(1, &vbo_);
    if (ibo_ == 0) glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    if (!uploaded_) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                     indices_.data(), GL_STATIC_DRAW);
        uploaded_ = true;
    }
    GLsizei const stride = vertex_floats * sizeof(float);
    // With a buffer bound, GL reads these pointers as byte offsets into it.
    auto at = [](int floats) { return reinterpret_cast<void const*>(static_cast<std::uintptr_t>(floats * sizeof(float))); };
    glVertexPointer(3, GL_FLOAT, stride, at(0));
    // Counting down leaves unit 0 as the active client unit. The matrix rows of units 1, 2 and 3
    // start at floats 5, 9 and 13 of the 17.
    for (int unit = 3; unit >= 0; --unit) {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        if (unit > 0) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(unit == 0 ? 2 : 4, GL_FLOAT, stride, at(unit == 0 ? 3 : 5 + 4 * (unit - 1)));
    }
}

void TzxTreeBatch::draw(int first, int last) const {
    // last may equal the number of levels held: three levels give four entries, so 3 passes and 4
    // is refused.
    if (first < 0 || last <= first || last >= static_cast<int>(level_start_.size())) return;
    std::size_t const begin = level_start_[first], end = level_start_[last];
    if (end <= begin) return;
    // Indices exist at this point, hence vertices too, and vertexCount() - 1 cannot go negative.
    glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(vertexCount() - 1), static_cast<GLsizei>(end - begin),
                        GL_UNSIGNED_INT, reinterpret_cast<void const*>(begin * sizeof(std::uint32_t)));
}

void TzxTreeBatch::unbind() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Pointed away from the buffer too, so that no array keeps a released
    // buffer alive.
    for (int unit = 3; unit >= 1; --unit) {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
}
