/*
 * Reads a whole file into memory in 64 KiB blocks, replacing what the vector held.
 */
#include "NyxByteCursor.h"

#include <cstdio>

bool NyxByteCursor::readFile(std::string const& path, std::vector<std::uint8_t>& out) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // fread gives 0 at the end and on an error alike; ferror tells them apart.
    bool const good = !std::ferror(f);
    std::fclose(f);
    return good;
}
