#pragma once
// Base of the typed render attributes a state holds besides its capability
// switches (colour, materials, blend and alpha functions, depth mask). A
// state keeps at most one attribute per type code; attributes are shared by
// reference between states and compared by identity, never by value.

#include <cstdint>

#include "KbxRef.h"
#include "NyxObject.h"

class NyxStateAttribute : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x11; }

    NyxStateAttribute() { type_ = Type(); }

    virtual void apply() = 0;
    // A fresh instance of the same class with its defaults, never a copy of
    // the current values: the render context undoes an attribute with it.
    virtual KbxRef<NyxStateAttribute> cloneType() const = 0;
    // Whether the attribute was changed in place and must be applied again.
    virtual bool isDirty() const { return false; }

    // A new attribute of the class stored under code, with its defaults;
    // null for a code no attribute class has.
    static KbxRef<NyxStateAttribute> create(std::uint32_t code);
};
