#pragma once
// The hot paths of reading and writing texts: a string found with memchr
// and taken in one piece, a clean text appended without a cleaned copy.

#include <cstring>
#include <string>

#include "KbxDataBuf.h"
#include "VskNet.h"

namespace VskNet {

// As KbxDataBuf::getString, but s is replaced, not appended to.
inline bool getText(KbxDataBuf const& buf, std::string& s) {
    int const pos = buf.getPos(), n = buf.size();
    if (pos < 0 || pos > n) return false;
    char const* p = reinterpret_cast<char const*>(buf.data()) + pos;
    auto const* zero = static_cast<char const*>(std::memchr(p, 0, static_cast<std::size_t>(n - pos)));
    if (!zero) {
        s.assign(p, static_cast<std::size_t>(n - pos));
        buf.setPos(n);
        return false;
    }
    s.assign(p, static_cast<std::size_t>(zero - p));
    buf.setPos(pos + static_cast<int>(zero - p) + 1);
    return true;
}

// Appends what sendableText makes of the text.
inline bool addText(KbxDataBuf& buf, std::string const& text, std::size_t max, bool lines = false) {
    bool clean = text.size() <= max;
    for (std::size_t i = 0; clean && i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        clean = !(c < 0x20 || c == 0x7f) || (lines && (c == '\n' || c == '\t'));
    }
    return buf.addString(clean ? text : sendableText(text, max, lines));
}

}  // namespace VskNet
