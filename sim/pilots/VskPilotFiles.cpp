/*
 * Copies output paths whole or not at all, and reports write errors when a file is closed.
 */
#include "VskPilotFiles.h"

#include <cerrno>
#include <cstring>

bool copyPathName(char const* who, char const* key, char const* value, char* dst, std::size_t size) {
    std::size_t const n = std::strlen(value);
    // The terminator needs room too: a size of 255 takes 254 characters.
    if (n >= size) {
        std::fprintf(stderr, "%s: %s is longer than %zu characters, ignored\n", who, key, size - 1);
        return false;
    }
    std::memcpy(dst, value, n + 1);
    return true;
}

bool closeWrittenFile(char const* who, char const* path, std::FILE* file) {
    bool const failed = std::ferror(file) != 0;
    // Cleared so that a stale error from elsewhere isn't reported as this file's.
    errno = 0;
    bool const close_failed = std::fclose(file) != 0;
    if (!failed && !close_failed) return true;
    std::fprintf(stderr, "%s: couldn't write %s: %s\n", who, path,
                 errno ? std::strerror(errno) : "write error");
    return false;
}
