#pragma once
// Texture-coordinate generation of a unit: the mode and, for the linear
// modes, the object or eye planes of S, T, R and Q. Switching generation on
// and off is up to the unit's mode sets, not to this attribute.

#include <cstdint>

#include "AmxVector.h"
#include "NyxTextureAttribute.h"

class NyxTextureGen : public NyxTextureAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x20021; }

    NyxTextureGen() { type_ = Type(); }

    void setMode(std::uint32_t mode) {
        mode_ = mode;
        changed_ = true;
    }
    // coord GL_S, GL_T, GL_R or GL_Q; any other sets nothing.
    void setPlane(std::uint32_t coord, AmxPlane3f const& plane);
    // For GL_S, GL_T, GL_R and GL_Q only.
    AmxPlane3f const& getPlane(std::uint32_t coord) const { return planes_[coord - 0x2000]; }

    // Issued on every call: eye planes depend on the matrix in force.
    void apply(NyxTextureUnit& unit) override;
    // The mode, and the 16 plane floats for the linear modes.
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    bool isLinear() const;

    // GL_OBJECT_LINEAR until a creator or the reader sets it.
    std::uint32_t mode_ = 0x2401;
    bool changed_ = false;
    AmxPlane3f planes_[4] = {};
};
