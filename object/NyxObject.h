#pragma once
// Base of every object the native model stream stores. The type code is a
// bit set: each class adds one bit to its parent's code, so a code carries
// the whole ancestry and "is of kind T" is (code & T) == T.

#include <cstdint>

#include "KbxObject.h"

class NyxObjectIO;

class NyxObject : public KbxObject {
public:
    static constexpr std::uint32_t Type() { return 0x1; }

    NyxObject() : type_(Type()) {}

    std::uint32_t getType() const { return type_; }
    bool isOfType(std::uint32_t code) const { return (type_ & code) == code; }

    // The body of the object's record; the base reads and writes nothing.
    virtual bool load(NyxObjectIO& stream);
    virtual bool save(NyxObjectIO& stream) const;

protected:
    // Set by each constructor to its own class's code.
    std::uint32_t type_;
};
