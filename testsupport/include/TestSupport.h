#pragma once
// Small helpers shared by the test executables.

#include <string>
#include <vector>

namespace vttest {

// A fresh directory under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& path() const { return path_; }
    // Path of a file inside the directory.
    std::string file(std::string const& name) const { return path_ + "/" + name; }
    // Writes a file inside the directory (parents created) and returns its path.
    std::string write(std::string const& name, std::string const& content) const;

private:
    std::string path_;
};

// Captures what is written to the standard error descriptor while alive.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(StderrCapture const&) = delete;
    StderrCapture& operator=(StderrCapture const&) = delete;

    // Stops capturing (once) and returns everything captured.
    std::string text();

private:
    int saved_fd_ = -1;
    std::string file_;
    std::string text_;
    bool done_ = false;
};

// While alive, files this process writes may not grow beyond limit bytes:
// a write past it fails (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long limit);
    ~FileSizeLimit();
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;

private:
    unsigned long saved_cur_ = 0;
    void (*saved_handler_)(int) = nullptr;
};

// The names in a directory, "." and ".." left out, sorted.
std::vector<std::string> listDir(std::string const& dir);

std::string readFile(std::string const& path);
bool writeFile(std::string const& path, std::string const& content);
// Directory of checked-in test data of the running test executable.
std::string testDataDir();

// Seed and number of rounds of a seeded random run (the fuzz programs). A
// run covers the same inputs on every machine; VT_FUZZ_SEED shifts every
// seed to another fixed sequence and VT_FUZZ_ROUNDS multiplies the rounds,
// for hunting by hand.
unsigned fuzzSeed(unsigned seed);
int fuzzRounds(int rounds);

}  // namespace vttest
