#pragma once
// Vertex indices of one triangle strip, fan or list of a TIN tile level.

#include <cstdint>
#include <vector>

#include "KbxObject.h"

class TzxIndexArray : public KbxObject {
public:
    // GL primitive modes an array holds (the values of GL_TRIANGLES,
    // GL_TRIANGLE_STRIP and GL_TRIANGLE_FAN).
    static constexpr std::uint32_t triangles = 0x0004;
    static constexpr std::uint32_t triangle_strip = 0x0005;
    static constexpr std::uint32_t triangle_fan = 0x0006;

    TzxIndexArray() = default;
    TzxIndexArray(int n, unsigned long mode);
    ~TzxIndexArray() override;

    void setSize(int n) { indices_.resize(n > 0 ? n : 0); }
    int getSize() const { return static_cast<int>(indices_.size()); }
    // Lowers min_index_ and raises max_index_ over all indices; no reset first.
    void calcMinMax();
    // Deletes the element buffer when there is one (GL thread).
    void clearBufferData();

    std::vector<std::uint16_t> indices_;
    std::uint32_t mode_ = 0;
    std::int32_t min_index_ = 999999999;
    std::int32_t max_index_ = 0;
    std::uint32_t vbo_id_ = 0;  // element buffer, made by the drawing code
    std::int32_t vbo_size_ = 0;
};
