/*
 * Keeps a group's matrix, its bounding sphere and its stored record in step. Setting or loading a
 * matrix invalidates the sphere, and recalcBSphere carries the children's sphere through the
 * matrix. Saving and loading must keep one order: node part, flags, sixteen elements, children.
 */
#include "NyxTransform.h"

#include <algorithm>
#include <cmath>

#include "NyxNativeIO.h"
#include "NyxNodeVisitor.h"
#include "NyxObjectIO.h"

NyxTransform::NyxTransform(NyxScene* scene) : NyxGroup(scene) {
    type_ = Type();
    name_ = "(Transform)";
}

NyxTransform::NyxTransform(NyxScene* scene, AmxTransform3f const& matrix) : NyxGroup(scene), matrix_(matrix) {
    type_ = Type();
}

void NyxTransform::accept(NyxNodeVisitor& visitor) { visitor.visitTransform(*this); }

void NyxTransform::setTransMatrix(AmxTransform3f const& matrix) {
    matrix_ = matrix;
    invalidateBSphere();
}

void NyxTransform::recalcBSphere() {
    NyxGroup::recalcBSphere();
    float const* m = matrix_.m_;
    AmxPoint3f const c = bs_center_;
    // Dividing by w covers projective matrices. With a bottom row of 0 0 0 1, w is 1 and the
    // division changes nothing.
    float const w = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
    bs_center_ = AmxPoint3f((m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12]) / w,
                            (m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13]) / w,
                            (m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]) / w);
    float scale = 0;
    for (int col = 0; col < 3; ++col) {
        float const* v = m + 4 * col;
        // The longest column sets the radius: a scale of (1, 2, 3) turns radius 4 into 12.
        scale = std::max(scale, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    bs_radius_ *= scale;
}

void NyxTransform::saveMatrix(NyxObjectIO& stream) const {
    stream.write(static_cast<std::uint32_t>(matrix_.flags_));
    // Memory is column by column, the record row by row, so the x translation, m_[12], is the
    // fourth element written.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) stream.write(matrix_.m_[row + 4 * col]);
}

bool NyxTransform::loadMatrix(NyxNativeIO& io) {
    NyxObjectIO& stream = io.stream();
    std::uint32_t flags;
    if (!stream.read(flags)) return io.fail("transform record cut short");
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (!stream.read(matrix_.m_[row + 4 * col])) return io.fail("transform record cut short");
    matrix_.flags_ = static_cast<int>(flags);
    invalidateBSphere();
    return true;
}

bool NyxTransform::save(NyxObjectIO& stream) const {
    NyxNode::save(stream);
    saveMatrix(stream);
    saveChildren(stream);
    return true;
}

bool NyxTransform::load(NyxNativeIO& io) { return NyxNode::load(io) && loadMatrix(io) && loadChildren(io); }
