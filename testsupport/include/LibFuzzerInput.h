#pragma once
// The input file of a libFuzzer harness whose reader takes a path. Inputs go
// to a directory in memory when it can be had (rewriting one file of a disk
// file system thousands of times a second waits for its flushes), removed at
// exit; each input is a new file, never one truncated in place. The first
// corpus directory on the command line is emptied and seeded by the
// harness's own writer, so a run of a few seconds starts deep inside the
// format. Header-only: the harnesses are clang projects of their own.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vtfuzz {

inline std::string& inputDir() {
    static std::string dir;
    return dir;
}

inline std::string& inputPath() {
    static std::string path;
    return path;
}

// For LLVMFuzzerInitialize: the input file gets the name "input." + ending;
// seed writes the seed files into a directory.
inline void setUp(int const* argc, char*** argv, std::string const& ending, void (*seed)(std::string const& dir)) {
    char shm[] = "/dev/shm/vtfuzz.XXXXXX";
    char tmp[] = "/tmp/vtfuzz.XXXXXX";
    char const* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir) return;
    inputDir() = dir;
    inputPath() = inputDir() + "/input." + ending;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(inputDir(), ec);
    });
    for (int i = 1; i < *argc; ++i) {
        char const* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        std::filesystem::remove_all(arg, ec);
        std::filesystem::create_directories(arg, ec);
        seed(arg);
        break;
    }
}

// For LLVMFuzzerTestOneInput: the input as a new file; false when it cannot
// be written.
inline bool writeInput(std::uint8_t const* data, std::size_t size) {
    if (inputPath().empty()) return false;
    unlink(inputPath().c_str());
    std::FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f) return false;
    bool const written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

}  // namespace vtfuzz
