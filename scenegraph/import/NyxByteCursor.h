#pragma once
// A bounded reading position in bytes held in memory, the base of the
// importers' file cursors. A read past the end fails, leaves the cursor at
// its end and makes ok() false for good, so a parser may read on and check
// once.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class NyxByteCursor {
public:
    NyxByteCursor(std::uint8_t const* data, size_t size) : data_(data), end_(size) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t end() const { return end_; }
    size_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }

    // Moves to p, or to the end when p lies beyond it.
    void seek(size_t p) { pos_ = p < end_ ? p : end_; }

    bool bytes(void* out, size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            pos_ = end_;
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    std::uint8_t u1() {
        std::uint8_t b = 0;
        bytes(&b, 1);
        return b;
    }
    // An unsigned number of n bytes (at most 4) in the given byte order; 0
    // past the end.
    std::uint32_t number(int n, bool big_endian) {
        std::uint8_t b[4] = {0, 0, 0, 0};
        if (!bytes(b, static_cast<size_t>(n))) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint32_t(b[big_endian ? i : n - 1 - i]) << (8 * (n - 1 - i));
        return v;
    }
    float float32(bool big_endian) {
        std::uint32_t const u = number(4, big_endian);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

    // A copy of the cursor narrowed to [from, to) of its range.
    template <class Cursor>
    static Cursor slice(Cursor const& c, size_t from, size_t to) {
        Cursor s(c);
        s.limit(from, to);
        return s;
    }

    // The whole file; false when it cannot be read.
    static bool readFile(std::string const& path, std::vector<std::uint8_t>& out);

protected:
    // Narrows this cursor to [from, to) of its range, positioned at from.
    void limit(size_t from, size_t to) {
        end_ = to < end_ ? to : end_;
        pos_ = from < end_ ? from : end_;
    }

    std::uint8_t const* data_;
    size_t pos_ = 0;
    size_t end_;
    bool ok_ = true;
};
