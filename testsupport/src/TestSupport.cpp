/*
 * Helpers for tests: scoped objects that undo their effect when destroyed, file access, and
 * fuzzing settings from the environment. The file size limit and the stderr capture change the
 * whole process, so objects of the same kind must be nested.
 */
#include "TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <fcntl.h>

namespace fs = std::filesystem;

namespace vttest {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vttest.XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports failure without throwing, which matters in a destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::write(std::string const& name, std::string const& content) const {
    std::string p = file(name);
    // Lets name contain subdirectories.
    fs::create_directories(fs::path(p).parent_path());
    if (!writeFile(p, content)) throw std::runtime_error("cannot write " + p);
    return p;
}

FileSizeLimit::FileSizeLimit(unsigned long limit) {
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    saved_cur_ = lim.rlim_cur;
    // The signal would end the program; the failing write is what is wanted.
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
    lim.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = saved_cur_;
    setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, saved_handler_);
}

std::vector<std::string> listDir(std::string const& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be opened gives an empty list. The order of entries is unspecified,
    // hence the sort.
    for (auto const& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

StderrCapture::StderrCapture() {
    // Text buffered earlier must go to the old stderr, not into the capture.
    std::fflush(stderr);
    char tmpl[] = "/tmp/vtstderr.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    file_ = tmpl;
    saved_fd_ = dup(2);
    dup2(fd, 2);
    close(fd);
}

StderrCapture::~StderrCapture() { text(); }

// The first call ends the capture, restores stderr and removes the file; later calls return the
// kept text. The destructor relies on this to restore stderr if nobody asked.
std::string StderrCapture::text() {
    if (!done_) {
        // Both buffers must be flushed while descriptor 2 still points to the file.
        std::fflush(stderr);
        std::cerr.flush();
        dup2(saved_fd_, 2);
        close(saved_fd_);
        text_ = readFile(file_);
        unlink(file_.c_str());
        done_ = true;
    }
    return text_;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(std::string const& path, std::string const& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing first writes out the buffer, so a late write error still shows in the returned
    // state.
    out.close();
    return static_cast<bool>(out);
}

std::string testDataDir() {
    char const* d = std::getenv("VT_TEST_DATA");
    return d ? d : "";
}

unsigned fuzzSeed(unsigned seed) {
    char const* shift = std::getenv("VT_FUZZ_SEED");
    // The variable is added to the seed: 7 with VT_FUZZ_SEED=100 gives 107.
    return shift ? seed + static_cast<unsigned>(std::strtoul(shift, nullptr, 10)) : seed;
}

int fuzzRounds(int rounds) {
    char const* times = std::getenv("VT_FUZZ_ROUNDS");
    long const k = times ? std::strtol(times, nullptr, 10) : 1;
    // Factors of 1 or less, or text that is no number, leave rounds unchanged; 200 rounds with 5
    // give 1000.
    return k > 1 ? static_cast<int>(rounds * k) : rounds;
}

}  // namespace vttest
