#include "KbxDataBuf.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "KbxUtil.h"

KbxDataBuf::KbxDataBuf(void const* data, int size) : pos_(0) {
    if (data && size > 0) {
        auto const* p = static_cast<unsigned char const*>(data);
        bytes_.assign(p, p + size);
    }
}

int KbxDataBuf::remaining() const {
    int n = size();
    if (pos_ < 0 || pos_ > n) return 0;
    return n - pos_;
}

// Position and size are ints: an append that would carry either past
// INT_MAX is refused rather than overflowing (a position may be set anywhere).
bool KbxDataBuf::fits(std::size_t size) const {
    constexpr auto max = static_cast<std::int64_t>(std::numeric_limits<int>::max());
    if (size > static_cast<std::size_t>(max)) return false;
    auto const n = static_cast<std::int64_t>(size);
    return pos_ <= max - n && static_cast<std::int64_t>(bytes_.size()) <= max - n;
}

bool KbxDataBuf::append(void const* value, int size) {
    if (!fits(static_cast<std::size_t>(size))) return false;
    unsigned char tmp[8];
    std::memcpy(tmp, value, size);
    if (size > 1 && !Kbx::hostIsLittleEndian()) Kbx::byteswap(tmp, size, 1);
    bytes_.insert(bytes_.end(), tmp, tmp + size);
    pos_ += size;
    return true;
}

bool KbxDataBuf::take(void* value, int size) const {
    if (remaining() < size) return false;
    unsigned char tmp[8];
    std::memcpy(tmp, bytes_.data() + pos_, size);
    if (size > 1 && !Kbx::hostIsLittleEndian()) Kbx::byteswap(tmp, size, 1);
    std::memcpy(value, tmp, size);
    pos_ += size;
    return true;
}

bool KbxDataBuf::addUInt8(unsigned char v) { return append(&v, 1); }
bool KbxDataBuf::addInt16(short v) { return append(&v, 2); }
bool KbxDataBuf::addUInt16(unsigned short v) { return append(&v, 2); }
bool KbxDataBuf::addInt32(int v) { return append(&v, 4); }
bool KbxDataBuf::addUInt32(unsigned int v) { return append(&v, 4); }
bool KbxDataBuf::addFloat32(float v) { return append(&v, 4); }

bool KbxDataBuf::addString(std::string const& s) {
    if (!fits(s.size() + 1)) return false;
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    pos_ += static_cast<int>(s.size()) + 1;
    return true;
}

bool KbxDataBuf::getUInt8(unsigned char& v) const { return take(&v, 1); }
bool KbxDataBuf::getInt16(short& v) const { return take(&v, 2); }
bool KbxDataBuf::getUInt16(unsigned short& v) const { return take(&v, 2); }
bool KbxDataBuf::getInt32(int& v) const { return take(&v, 4); }
bool KbxDataBuf::getUInt32(unsigned int& v) const { return take(&v, 4); }
bool KbxDataBuf::getFloat32(float& v) const { return take(&v, 4); }

bool KbxDataBuf::getString(std::string& s) const {
    int n = size();
    if (pos_ < 0 || pos_ > n) return false;
    while (pos_ < n) {
        unsigned char c = bytes_[pos_++];
        if (c == 0) return true;
        s += static_cast<char>(c);
    }
    return false;
}
