#pragma once
// Expected digest input written out by hand: IEEE-754 doubles given by their
// bit patterns (as hexadecimal, most significant first) and turned into the
// little-endian bytes the readers must feed, so the tests do not share the
// readers' own conversion.

#include <string>

#include "MD5.h"

namespace digesttest {

using Bytes = std::string;

inline Bytes real(char const* bits_hex) {
    Bytes be;
    for (int i = 0; i < 16; i += 2)
        be += static_cast<char>(std::stoi(std::string(bits_hex + i, 2), nullptr, 16));
    return Bytes(be.rbegin(), be.rend());
}

inline Bytes int32(unsigned char low) { return Bytes{static_cast<char>(low), '\0', '\0', '\0'}; }
inline Bytes flag(bool value) { return Bytes(1, value ? '\1' : '\0'); }

inline Bytes const zero_bytes = real("0000000000000000");
inline Bytes const half_bytes = real("3FE0000000000000");
inline Bytes const minus_half = real("BFE0000000000000");
inline Bytes const one_bytes = real("3FF0000000000000");
inline Bytes const two_bytes = real("4000000000000000");
inline Bytes const three_bytes = real("4008000000000000");
inline Bytes const ten_bytes = real("4024000000000000");
inline Bytes const minus_six = real("C018000000000000");
inline Bytes const fifty = real("4049000000000000");
inline Bytes const eighty = real("4054000000000000");
inline Bytes const hundred = real("4059000000000000");
inline Bytes const k250 = real("406F400000000000");

inline std::string hex(MD5 const& finalized) {
    char* text = finalized.hex_digest();
    std::string s(text);
    delete[] text;
    return s;
}

// Finalizes md5 and gives its digest.
inline std::string finalHex(MD5& md5) {
    md5.finalize();
    return hex(md5);
}

inline std::string md5Of(Bytes const& bytes) {
    MD5 md5;
    md5.update(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
    md5.finalize();
    return hex(md5);
}

}  // namespace digesttest
