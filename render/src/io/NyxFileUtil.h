#pragma once
// Small helpers of the file readers and writers.

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

namespace Nyx {

// Bytes from the current position to the end of the file; -1 when unknown.
inline std::int64_t bytesLeft(FILE* file) {
    struct stat st;
    if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    long const pos = std::ftell(file);
    if (pos < 0) return -1;
    return static_cast<std::int64_t>(st.st_size) - pos;
}

inline bool readAll(FILE* file, void* buf, std::size_t n) { return n == 0 || std::fread(buf, 1, n, file) == n; }

inline bool writeAll(FILE* file, void const* buf, std::size_t n) { return n == 0 || std::fwrite(buf, 1, n, file) == n; }

inline void putLE16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLE32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace Nyx
