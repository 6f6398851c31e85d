#pragma once
// Vertex positions of a mesh.

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "NyxArrayData.h"
#include "NyxObject.h"

class NyxVertexArray : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x41; }
    NyxVertexArray() { type_ = Type(); }

    // Makes the array GL's vertex array; the caller enabled the client state.
    virtual void apply() const = 0;
    virtual int getSize() const = 0;
    // Grows only.
    virtual void setSize(unsigned n) = 0;
    virtual AmxPoint3d getPoint3d(int i) const = 0;
    virtual void setPoint3d(int i, AmxPoint3d const& p) = 0;
    virtual void addPoint3d(AmxPoint3d const& p) = 0;
    // Null for an empty array.
    virtual void const* getPtr() const = 0;

    bool vbo_ = true;
};

class NyxVertexArray3f : public NyxVertexArray {
public:
    static constexpr std::uint32_t Type() { return 0x1041; }
    explicit NyxVertexArray3f(int n = 0);
    ~NyxVertexArray3f() override;

    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;
    void apply() const override;
    int getSize() const override { return data_.size(); }
    void setSize(unsigned n) override { data_.grow(n); }
    AmxPoint3d getPoint3d(int i) const override { return AmxPoint3d(data_.elements[i]); }
    void setPoint3d(int i, AmxPoint3d const& p) override;
    void addPoint3d(AmxPoint3d const& p) override;
    void const* getPtr() const override { return data_.ptr(); }

    void setPoint(int i, float x, float y, float z);
    // The first n of from over the ones from at on, one change.
    void copyFrom(int at, NyxVertexArray3f const& from, int n) { data_.copy(at, from.data_, n); }
    // Every point through m, with the homogeneous division.
    void transform(AmxTransform3f const& m);
    void clearBufferData() const { data_.buffer.clear(); }
    unsigned getBufferName() const { return data_.buffer.name; }
    std::vector<AmxPoint3f> const& points() const { return data_.elements; }
    std::uint64_t stamp() const { return data_.buffer.stamp; }

private:
    mutable NyxArrayData<AmxPoint3f> data_;
};
