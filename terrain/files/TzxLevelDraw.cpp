// The GL side of the levels: drawing their index arrays. Element buffers are
// made only here, on the drawing thread; the reader never calls GL.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "NyxArrayData.h"
#include "NyxGL.h"
#include "TzxLevel.h"

// Destroying an array that has an element buffer calls GL, so its last reference must be dropped
// on the GL thread.
TzxIndexArray::~TzxIndexArray() { clearBufferData(); }

void TzxIndexArray::clearBufferData() {
    if (!NyxGL::hasVBO() || vbo_id_ == 0) return;
    glDeleteBuffers(1, &vbo_id_);
    vbo_id_ = 0;
    vbo_size_ = 0;
}

namespace {

// Counts what GL is given, repeated corners included: a strip or fan of 4 indices counts 2
// triangles, a list of 7 also 2.
int trianglesOf(TzxIndexArray const& a) {
    int const n = a.getSize();
    switch (a.mode_) {
        case TzxIndexArray::triangles: return n / 3;
        case TzxIndexArray::triangle_strip:
        case TzxIndexArray::triangle_fan: return n > 2 ? n - 2 : 0;
        default: return 0;
    }
}

}  // namespace

void TzxLevel::renderStrips(TzxTriStripColl const& coll) {
    for (auto const& ref : coll.arrays_) {
        TzxIndexArray* a = ref.get();
        if (!a || a->indices_.empty()) continue;
        GLsizei const n = a->getSize();
        Tzx::triangle_count += trianglesOf(*a);
        if (Nyx::use_vbo && n > Nyx::min_idx_vbo_size && NyxGL::hasVBO()) {
            // The buffer is filled once, at the first draw. Later changes to indices_ reach it
            // only after clearBufferData() has reset the id.
            if (a->vbo_id_ == 0) {
                glGenBuffers(1, &a->vbo_id_);
                a->vbo_size_ = n * static_cast<int>(sizeof(std::uint16_t));
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a->vbo_id_);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, a->vbo_size_, a->indices_.data(), GL_STATIC_DRAW);
            } else {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, a->vbo_id_);
            }
            // The index range is a promise to GL, so calcMinMax() must have covered all indices.
            // The null pointer is offset 0 in the bound buffer.
            glDrawRangeElements(a->mode_, static_cast<GLuint>(a->min_index_), static_cast<GLuint>(a->max_index_), n,
                                GL_UNSIGNED_SHORT, nullptr);
            // With a buffer still bound, the glDrawElements call below would take its memory
            // address as an offset into that buffer.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        } else {
            glDrawElements(a->mode_, n, GL_UNSIGNED_SHORT, a->indices_.data());
        }
    }
}
