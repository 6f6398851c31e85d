#pragma once
// Little-endian reads and writes of single values of the cloud files, and
// the check of the counts a file gives against the room left in it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "KbxFileUtil.h"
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

// Whether count records of record_bytes each can follow: false for a
// negative count or one the rest of the file cannot hold. A stream whose
// size is unknown (a pipe) passes; its reads fail when it ends.
inline bool countFits(FILE* file, std::int32_t count, std::int64_t record_bytes) {
    if (count < 0) return false;
    std::int64_t const left = Kbx::bytesLeft(file);
    return left < 0 || static_cast<std::int64_t>(count) * record_bytes <= left;
}

// Elements worth reserving for count records: all of them when the file's
// size vouched for the count, else at most a few thousand, so a false count
// on a pipe costs no more than the data that really arrives.
inline std::size_t reserveFor(FILE* file, std::int32_t count) {
    constexpr std::int32_t chunk = 4096;
    return static_cast<std::size_t>(Kbx::bytesLeft(file) >= 0 ? count : std::min(count, chunk));
}

}  // namespace VskCloudFile
