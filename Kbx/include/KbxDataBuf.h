#pragma once
// Packet builder and parser: a growable byte array plus a read position.
// Multi-byte values are little-endian whatever the host. Every read checks
// that enough bytes are left and changes nothing when they are not.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

class KbxDataBuf {
public:
    KbxDataBuf() : pos_(0) {}
    // A received packet; reading starts at its first byte.
    KbxDataBuf(void const* data, int size);
    explicit KbxDataBuf(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)), pos_(0) {}

    // Appending; true appends and advances the position by the size
    // appended. False changes nothing: the position or the size would pass
    // INT_MAX.
    bool addUInt8(unsigned char v) { return put(v); }
    bool addInt16(short v) { return put(v); }
    bool addUInt16(unsigned short v) { return put(v); }
    bool addInt32(int v) { return put(v); }
    bool addUInt32(unsigned int v) { return put(v); }
    bool addFloat32(float v) { return put(v); }
    // The bytes, then one zero byte.
    bool addString(std::string const& s);

    // Reading; true stores the value and advances, false changes nothing.
    bool getUInt8(unsigned char& v) const { return take(v); }
    bool getInt16(short& v) const { return take(v); }
    bool getUInt16(unsigned short& v) const { return take(v); }
    bool getInt32(int& v) const { return take(v); }
    bool getUInt32(unsigned int& v) const { return take(v); }
    bool getFloat32(float& v) const { return take(v); }
    // Appends characters to s up to a zero byte (true). Without one, appends
    // the rest, leaves the position at the end and gives false.
    bool getString(std::string& s) const;

    unsigned char const* data() const { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }
    std::vector<unsigned char> const& bytes() const { return bytes_; }
    int getPos() const { return pos_; }
    void setPos(int pos) const { pos_ = pos; }
    // Bytes left to read.
    int remaining() const {
        int const n = size();
        return pos_ < 0 || pos_ > n ? 0 : n - pos_;
    }
    void clear() {
        bytes_.clear();
        pos_ = 0;
    }

    std::vector<unsigned char> bytes_;
    mutable int pos_;

private:
    // Position and size are ints: an append that would carry either past
    // INT_MAX is refused rather than overflowing (a position may be set
    // anywhere).
    bool fits(std::size_t size) const {
        constexpr auto max = static_cast<std::int64_t>(std::numeric_limits<int>::max());
        if (size > static_cast<std::size_t>(max)) return false;
        auto const n = static_cast<std::int64_t>(size);
        return pos_ <= max - n && static_cast<std::int64_t>(bytes_.size()) <= max - n;
    }

    // Inline: packet handlers read and write thousands of fields a frame.
    template <class T>
    bool put(T v) {
        if (!fits(sizeof(T))) return false;
        unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, &v, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(tmp, tmp + sizeof(T));
        // Grown, then copied into: g++ 12 at -O2 warns falsely about a
        // range insert into an empty vector.
        std::size_t const at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, tmp, sizeof(T));
        pos_ += static_cast<int>(sizeof(T));
        return true;
    }

    template <class T>
    bool take(T& v) const {
        if (remaining() < static_cast<int>(sizeof(T))) return false;
        unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, bytes_.data() + pos_, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(tmp, tmp + sizeof(T));
        std::memcpy(&v, tmp, sizeof(T));
        pos_ += static_cast<int>(sizeof(T));
        return true;
    }
};
