#pragma once
// Indices into the current vertex arrays, drawn as one GL primitive mode.

#include <cstdint>
#include <vector>

#include "NyxArrayData.h"
#include "NyxObject.h"

class NyxIndexArray : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x401; }
    explicit NyxIndexArray(unsigned long mode) : mode_(mode) { type_ = Type(); }
    ~NyxIndexArray() override;

    // Draws against the arrays current in GL.
    virtual void drawElements() const = 0;
    virtual int getSize() const = 0;
    virtual int getIndex(int i) const = 0;
    virtual void setIndex(int i, int v) = 0;
    virtual void addIndex(int v) = 0;

    // The largest index, -1 for none: a draw needs that many vertices.
    virtual long maxIndex() const = 0;
    // Each index plus base onto out: arrays merged into one.
    virtual void appendShifted(std::vector<std::uint32_t>& out, std::uint32_t base) const;
    void clearBufferData() const { buffer_.clear(); }
    unsigned getBufferName() const { return buffer_.name; }
    // The indices' stamp (NyxBufferData): changes with them.
    std::uint64_t stamp() const { return buffer_.stamp; }

    unsigned long mode_;

protected:
    // The GL draw of the indices from memory or from the buffer.
    void draw(void const* indices, int count, int width, unsigned type, void const* data) const;

    mutable NyxBufferData buffer_;
};

template <class T, std::uint32_t Code>
class NyxIndexArrayOf : public NyxIndexArray {
public:
    static constexpr std::uint32_t Type() { return Code; }
    explicit NyxIndexArrayOf(unsigned long mode, int n = 0) : NyxIndexArray(mode) {
        type_ = Type();
        if (n > 0) indices_.resize(static_cast<size_t>(n), 0);
    }

    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;
    void drawElements() const override;
    int getSize() const override { return static_cast<int>(indices_.size()); }
    int getIndex(int i) const override { return static_cast<int>(indices_[i]); }
    void setIndex(int i, int v) override { indices_[i] = static_cast<T>(v), changed(); }
    void addIndex(int v) override { indices_.push_back(static_cast<T>(v)), changed(); }
    long maxIndex() const override;
    void appendShifted(std::vector<std::uint32_t>& out, std::uint32_t base) const override {
        for (T i : indices_) out.push_back(base + i);
    }

    void append(T v) { indices_.push_back(v), changed(); }
    std::vector<T> const& indices() const { return indices_; }

private:
    void changed() {
        buffer_.changed();
        max_known_ = false;
    }

    std::vector<T> indices_;
    mutable long max_ = -1;
    mutable bool max_known_ = false;
};

using NyxIndexArray16 = NyxIndexArrayOf<std::uint16_t, 0x1401>;
using NyxIndexArray32 = NyxIndexArrayOf<std::uint32_t, 0x2401>;
