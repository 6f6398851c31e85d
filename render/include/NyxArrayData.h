#pragma once
// The storage shared by the geometry arrays: the elements in memory and,
// once drawn with buffer objects on, a copy in a GL buffer that is replaced
// whole on the first draw after a change.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Nyx {
// Buffer objects in use at all; the simulator sets it from its options.
extern bool use_vbo;
// An array goes to a buffer only with more elements than its kind's minimum.
extern int min_vtx_vbo_size;
extern int min_nrm_vbo_size;
extern int min_col_vbo_size;
extern int min_texc_vbo_size;
extern int min_idx_vbo_size;
// Buffer uploads since the program started, for tests and benchmarks.
extern std::uint64_t vbo_uploads;
}  // namespace Nyx

// GL buffer name, size and staleness of one array.
struct NyxBufferData {
    unsigned name = 0;
    int size = 0;
    bool dirty = false;
    // Names the elements as they are: a new one at every change, none given
    // twice in the process (a copy shares it with the elements it copied).
    std::uint64_t stamp = nextStamp();

    // The elements changed: the buffer is stale and they have a new stamp.
    void changed() {
        dirty = true;
        stamp = nextStamp();
    }
    static std::uint64_t nextStamp();

    // Whether an array of count elements draws from a buffer.
    static bool wanted(bool allowed, int count, int minimum);
    // Binds the buffer to target, uploading bytes first when there is none
    // or it is stale; the caller unbinds.
    void bind(unsigned target, void const* data, int bytes);
    // Deletes the buffer when there is one.
    void clear();
};

// Elements of one array with their buffer.
template <class T>
struct NyxArrayData {
    std::vector<T> elements;
    NyxBufferData buffer;

    void grow(unsigned n) {
        if (n <= elements.size()) return;
        elements.resize(n, T{});
        buffer.changed();
    }
    // n elements of from's, its first on, over this one's from index at;
    // both hold them.
    void copy(int at, NyxArrayData const& from, int n) {
        std::copy_n(from.elements.begin(), n, elements.begin() + at);
        buffer.changed();
    }
    T* ptr() { return elements.empty() ? nullptr : elements.data(); }
    T const* ptr() const { return elements.empty() ? nullptr : elements.data(); }
    int size() const { return static_cast<int>(elements.size()); }
    int bytes() const { return static_cast<int>(elements.size() * sizeof(T)); }
};
