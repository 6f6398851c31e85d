#pragma once
// The texture environment of a unit: its mode, the constant colour (sent for
// GL_BLEND and GL_COMBINE) and further glTexEnvi settings in order.

#include <cstdint>
#include <utility>
#include <vector>

#include "NyxTextureAttribute.h"

class NyxTextureEnv : public NyxTextureAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x40021; }

    explicit NyxTextureEnv(std::uint32_t mode);

    void setMode(std::uint32_t mode) {
        mode_ = mode;
        changed_ = true;
    }
    void setColor(float r, float g, float b, float a) {
        color_[0] = r;
        color_[1] = g;
        color_[2] = b;
        color_[3] = a;
    }
    void addParameter(std::uint32_t name, std::int32_t value) { parameters_.emplace_back(name, value); }

    // Tells GL only when changed or when the unit has another environment.
    void apply(NyxTextureUnit& unit) override;
    // Mode and colour; from version 2.4 on a u16 count and the parameters.
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    std::uint32_t mode_;
    bool changed_ = true;
    float color_[4] = {0, 0, 0, 0};
    std::vector<std::pair<std::uint32_t, std::int32_t>> parameters_;
};
