/*
 * Gives callers a double-precision view of normals through an abstract interface, while the
 * concrete class stores them as floats. Elements and GL buffer record sit together in one
 * NyxArrayData, which the size, pointer, buffer name and stamp queries all read. Indexed access
 * needs an existing element, so the array is sized or appended to first.
 */
#pragma once
// Vertex normals of a mesh.

#include "AmxTransform3.h"
#include "AmxVector.h"
#include "NyxArrayData.h"
#include "NyxObject.h"

class NyxNormalArray : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x81; }
    NyxNormalArray() { type_ = Type(); }

    virtual void apply() const = 0;
    virtual int getSize() const = 0;
    virtual void setSize(unsigned n) = 0;
    virtual AmxVector3d getVector3d(int i) const = 0;
    virtual void setVector3d(int i, AmxVector3d const& v) = 0;
    virtual void addVector3d(AmxVector3d const& v) = 0;
    virtual void const* getPtr() const = 0;

    bool vbo_ = true;
};

class NyxNormalArray3f : public NyxNormalArray {
public:
    static constexpr std::uint32_t Type() { return 0x1081; }
    explicit NyxNormalArray3f(int n = 0);
    ~NyxNormalArray3f() override;

    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;
    void apply() const override;
    int getSize() const override { return data_.size(); }
    void setSize(unsigned n) override { data_.grow(n); }
    // Widens the stored floats without a bounds check: i must lie in 0..getSize()-1, so an empty
    // array has no valid index.
    AmxVector3d getVector3d(int i) const override { return AmxVector3d(data_.elements[i]); }
    void setVector3d(int i, AmxVector3d const& v) override;
    void addVector3d(AmxVector3d const& v) override;
    void const* getPtr() const override { return data_.ptr(); }

    void setVector(int i, float x, float y, float z);
    // The first n of from over the ones from at on, one change.
    void copyFrom(int at, NyxNormalArray3f const& from, int n) { data_.copy(at, from.data_, n); }
    // Through the 3 x 3 part of m (no inverse transpose).
    void transform(AmxTransform3f const& m, bool renormalize);
    void clearBufferData() const { data_.buffer.clear(); }
    unsigned getBufferName() const { return data_.buffer.name; }
    // A view of the live storage, not a copy; pointers and iterators into it die when growth
    // reallocates the vector.
    std::vector<AmxVector3f> const& vectors() const { return data_.elements; }
    std::uint64_t stamp() const { return data_.buffer.stamp; }

private:
    // Mutable because clearBufferData is const yet resets the buffer record held inside.
    mutable NyxArrayData<AmxVector3f> data_;
};
