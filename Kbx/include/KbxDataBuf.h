#pragma once
// Packet builder and parser: a growable byte array plus a read position.
// Multi-byte values are little-endian whatever the host. Every read checks
// that enough bytes are left and changes nothing when they are not.

#include <cstddef>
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
    bool addUInt8(unsigned char v);
    bool addInt16(short v);
    bool addUInt16(unsigned short v);
    bool addInt32(int v);
    bool addUInt32(unsigned int v);
    bool addFloat32(float v);
    // The bytes, then one zero byte.
    bool addString(std::string const& s);

    // Reading; true stores the value and advances, false changes nothing.
    bool getUInt8(unsigned char& v) const;
    bool getInt16(short& v) const;
    bool getUInt16(unsigned short& v) const;
    bool getInt32(int& v) const;
    bool getUInt32(unsigned int& v) const;
    bool getFloat32(float& v) const;
    // Appends characters to s up to a zero byte (true). Without one, appends
    // the rest, leaves the position at the end and gives false.
    bool getString(std::string& s) const;

    unsigned char const* data() const { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }
    std::vector<unsigned char> const& bytes() const { return bytes_; }
    int getPos() const { return pos_; }
    void setPos(int pos) const { pos_ = pos; }
    // Bytes left to read.
    int remaining() const;
    void clear() {
        bytes_.clear();
        pos_ = 0;
    }

    std::vector<unsigned char> bytes_;
    mutable int pos_;

private:
    bool fits(std::size_t size) const;
    bool append(void const* value, int size);
    bool take(void* value, int size) const;
};
