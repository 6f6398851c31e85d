/*
 * Mirrors the client arrays GL draws from, so that setting a vertex, normal or colour array whose
 * data is current already need not apply it again. The setters change GL and the record together;
 * push copies only the record, and pop goes back through the setters so that GL follows.
 */
#include "NyxVertexState.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

template <class A, class Apply>
void makeCurrent(KbxRef<A>& current, A* array, GLenum client_state, Apply apply) {
    if (!array) {
        glDisableClientState(client_state);
    } else if (current) {
        if (array->getPtr() != current->getPtr()) apply(*array);
    } else {
        glEnableClientState(client_state);
        apply(*array);
    }
    // Recorded even when the apply was skipped: drawableCount must ask the new object for its
    // size.
    current = array;
}

}  // namespace

NyxVertexState& NyxVertexState::get() {
    static NyxVertexState state;
    return state;
}

void NyxVertexState::setVertexArray(NyxVertexArray* array) {
    makeCurrent(vertex_, array, GL_VERTEX_ARRAY, [](NyxVertexArray const& a) { a.apply(); });
}

void NyxVertexState::setNormalArray(NyxNormalArray* array) {
    makeCurrent(normal_, array, GL_NORMAL_ARRAY, [](NyxNormalArray const& a) { a.apply(); });
}

void NyxVertexState::setColorArray(NyxColorArray* array) {
    makeCurrent(color_, array, GL_COLOR_ARRAY, [](NyxColorArray const& a) { a.apply(); });
}

void NyxVertexState::setTexCoordArrays(std::vector<KbxRef<NyxTexCoordArray>> const& arrays) {
    // Covers the longer of the old and new lists: going from three units to one switches units 1
    // and 2 off.
    size_t const units = std::max(arrays.size(), texcoords_.size());
    for (size_t i = 0; i < units; ++i) {
        glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        if (i < arrays.size() && arrays[i]) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            arrays[i]->apply(static_cast<int>(i));
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
    texcoords_ = arrays;
}

void NyxVertexState::push() { stack_.push_back(Saved{vertex_, normal_, color_, texcoords_}); }

void NyxVertexState::pop() {
    if (stack_.empty()) return;
    // A copy, whose references keep the arrays alive once the stack entry is gone.
    Saved const saved = stack_.back();
    stack_.pop_back();
    setVertexArray(saved.vertex.get());
    setNormalArray(saved.normal.get());
    setColorArray(saved.color.get());
    setTexCoordArrays(saved.texcoords);
}

int NyxVertexState::drawableCount() const {
    if (!vertex_) return 0;
    int n = vertex_->getSize();
    if (normal_) n = std::min(n, normal_->getSize());
    if (color_) n = std::min(n, color_->getSize());
    for (auto const& t : texcoords_)
        if (t) n = std::min(n, t->getSize());
    // With 100 vertices, 80 normals and 90 colours this is 80, so indices 0 to 79 have data in
    // each array.
    return n;
}

void NyxVertexState::reset() {
    vertex_ = nullptr;
    normal_ = nullptr;
    color_ = nullptr;
    texcoords_.clear();
    stack_.clear();
}
