#pragma once
// Little-endian reads and writes of single values of the cloud files, and
// the room left in a file, against which the counts it gives are checked.

#include <cstdint>
#include <cstdio>

#include "KbxUtil.h"

namespace VskCloudFile {

template <class T>
bool read(FILE* file, T& value) {
    return Kbx::freadLE(&value, sizeof(T), 1, file) == 1;
}

template <class T>
bool write(FILE* file, T const& value) {
    return Kbx::fwriteLE(&value, sizeof(T), 1, file) == 1;
}

// Bytes between the position and the end; INT64_MAX when the file cannot
// tell (a pipe), where only the reads themselves can fail.
inline std::int64_t bytesLeft(FILE* file) {
    long const here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return INT64_MAX;
    long const end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end < here ? 0 : static_cast<std::int64_t>(end - here);
}

}  // namespace VskCloudFile
