#pragma once
// Texture coordinates (u, v) of one texture unit of a mesh.

#include "AmxPoint.h"
#include "NyxArrayData.h"
#include "NyxObject.h"

class NyxTexCoordArray : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x201; }
    NyxTexCoordArray() { type_ = Type(); }

    // Selects the client texture unit first.
    virtual void apply(int unit) const = 0;
    virtual int getSize() const = 0;
    virtual void setSize(unsigned n) = 0;
    // z is 0 on reading and ignored on writing.
    virtual AmxPoint3d getPoint3d(int i) const = 0;
    virtual void setPoint3d(int i, AmxPoint3d const& p) = 0;
    virtual void addPoint3d(AmxPoint3d const& p) = 0;
    virtual void const* getPtr() const = 0;

    bool vbo_ = true;
};

class NyxTexCoordArray2f : public NyxTexCoordArray {
public:
    static constexpr std::uint32_t Type() { return 0x1201; }
    explicit NyxTexCoordArray2f(int n = 0);
    ~NyxTexCoordArray2f() override;

    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;
    void apply(int unit) const override;
    int getSize() const override { return data_.size(); }
    void setSize(unsigned n) override { data_.grow(n); }
    AmxPoint3d getPoint3d(int i) const override;
    void setPoint3d(int i, AmxPoint3d const& p) override;
    void addPoint3d(AmxPoint3d const& p) override;
    void const* getPtr() const override { return data_.ptr(); }

    void setPoint(int i, float u, float v);
    // The first n of from over the ones from at on, one change.
    void copyFrom(int at, NyxTexCoordArray2f const& from, int n) { data_.copy(at, from.data_, n); }
    void clearBufferData() const;
    std::vector<AmxPoint2f> const& coords() const { return data_.elements; }
    std::uint64_t stamp() const { return data_.buffer.stamp; }

private:
    mutable NyxArrayData<AmxPoint2f> data_;
};
