#pragma once
// The material colours: a face set and a front and a back colour, applied
// with glMaterialfv under the kind's GL parameter. The four kinds differ
// only in their code, parameter and default colour.

#include <cstdint>

#include "NyxColor.h"
#include "NyxStateAttribute.h"

class NyxMaterialAttribute : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x1011; }
    // Bits of faces_; "both" wins over the other two.
    static constexpr std::uint16_t front_face = 1;
    static constexpr std::uint16_t back_face = 2;
    static constexpr std::uint16_t both_faces = 4;

    // GL_FRONT sets the front colour and adds the front bit, GL_BACK the
    // back; GL_FRONT_AND_BACK sets both colours and makes the set "both"
    // only. Any other face changes nothing.
    void setColor(std::uint32_t face, NyxColor4f const& color);
    // The material rule: one call for both faces, else one per face bit.
    void applyMaterial(std::uint32_t parameter) const;

    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    std::uint16_t faces_ = both_faces;
    NyxColor4f front_;
    NyxColor4f back_;

protected:
    explicit NyxMaterialAttribute(NyxColor4f const& color) : front_(color), back_(color) { type_ = Type(); }
};

class NyxAmbient : public NyxMaterialAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x5011; }
    NyxAmbient() : NyxMaterialAttribute({0.2f, 0.2f, 0.2f, 1}) { type_ = Type(); }
    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxAmbient; }
};

class NyxDiffuse : public NyxMaterialAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x9011; }
    NyxDiffuse() : NyxMaterialAttribute({0.8f, 0.8f, 0.8f, 1}) { type_ = Type(); }
    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxDiffuse; }
};

class NyxSpecular : public NyxMaterialAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x11011; }
    NyxSpecular() : NyxMaterialAttribute({0, 0, 0, 1}) { type_ = Type(); }
    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxSpecular; }
};

class NyxEmission : public NyxMaterialAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x21011; }
    NyxEmission() : NyxMaterialAttribute({0, 0, 0, 1}) { type_ = Type(); }
    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxEmission; }
};
