#include "KbxDataBuf.h"

#include <cstring>

KbxDataBuf::KbxDataBuf(void const* data, int size) : pos_(0) {
    if (data && size > 0) {
        auto const* p = static_cast<unsigned char const*>(data);
        bytes_.assign(p, p + size);
    }
}

bool KbxDataBuf::addString(std::string const& s) {
    if (!fits(s.size() + 1)) return false;
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    pos_ += static_cast<int>(s.size()) + 1;
    return true;
}

bool KbxDataBuf::getString(std::string& s) const {
    int const n = size();
    if (pos_ < 0 || pos_ >= n) return false;
    char const* p = reinterpret_cast<char const*>(bytes_.data()) + pos_;
    auto const left = static_cast<std::size_t>(n - pos_);
    auto const* zero = static_cast<char const*>(std::memchr(p, 0, left));
    std::size_t const len = zero ? static_cast<std::size_t>(zero - p) : left;
    s.append(p, len);
    pos_ += static_cast<int>(len) + (zero ? 1 : 0);
    return zero != nullptr;
}
