#pragma once
// The alpha test: comparison function (GL enum) and reference value.

#include <cstdint>

#include "NyxStateAttribute.h"

class NyxAlphaFunc : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x100011; }

    // GL_ALWAYS, 0: every fragment passes.
    NyxAlphaFunc();
    NyxAlphaFunc(std::uint32_t function, float reference);

    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxAlphaFunc; }
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    std::uint32_t function_;
    float reference_;
};
