/*
 * Gives drawing code an interface that takes and returns float colours by index, with one
 * implementation that stores them as bytes. The elements and their GL buffer sit together in one
 * member, so growing the array also marks the buffer stale.
 */
#pragma once
// Vertex colours of a mesh, four bytes each. Drawn from memory unless the
// owner allows a buffer.

#include <cstdint>

#include "NyxArrayData.h"
#include "NyxColor.h"
#include "NyxObject.h"

struct NyxColor4ub {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(NyxColor4ub const&) const = default;
};

class NyxColorArray : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x101; }
    // Runs before a derived constructor, which must store its own code afterwards.
    NyxColorArray() { type_ = Type(); }

    virtual void apply() const = 0;
    virtual int getSize() const = 0;
    virtual void setSize(unsigned n) = 0;
    virtual NyxColor4f getColor4f(int i) const = 0;
    // Channels times 255, truncated into a byte (no clamping).
    virtual void setColor4f(int i, NyxColor4f const& c) = 0;
    virtual void addColor4f(NyxColor4f const& c) = 0;
    virtual void const* getPtr() const = 0;

    bool vbo_ = false;
};

class NyxColorArray4ub : public NyxColorArray {
public:
    static constexpr std::uint32_t Type() { return 0x1101; }
    explicit NyxColorArray4ub(int n = 0);
    ~NyxColorArray4ub() override;

    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;
    void apply() const override;
    int getSize() const override { return data_.size(); }
    // Only ever grows: a count at or below the present size changes nothing, and new elements are
    // zero in all channels, alpha included.
    void setSize(unsigned n) override { data_.grow(n); }
    NyxColor4f getColor4f(int i) const override;
    void setColor4f(int i, NyxColor4f const& c) override;
    void addColor4f(NyxColor4f const& c) override;
    void const* getPtr() const override { return data_.ptr(); }

    void clearBufferData() const { data_.buffer.clear(); }
    std::vector<NyxColor4ub> const& colors() const { return data_.elements; }

private:
    // Mutable because clearBufferData() is const yet changes the buffer.
    mutable NyxArrayData<NyxColor4ub> data_;
};
