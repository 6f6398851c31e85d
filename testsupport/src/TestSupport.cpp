#include "TestSupport.h"

#include <cstdio>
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
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::write(std::string const& name, std::string const& content) const {
    std::string p = file(name);
    fs::create_directories(fs::path(p).parent_path());
    if (!writeFile(p, content)) throw std::runtime_error("cannot write " + p);
    return p;
}

StderrCapture::StderrCapture() {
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

std::string StderrCapture::text() {
    if (!done_) {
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

std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(std::string const& path, std::string const& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

std::string testDataDir() {
    char const* d = std::getenv("VT_TEST_DATA");
    return d ? d : "";
}

unsigned fuzzSeed(unsigned seed) {
    char const* shift = std::getenv("VT_FUZZ_SEED");
    return shift ? seed + static_cast<unsigned>(std::strtoul(shift, nullptr, 10)) : seed;
}

int fuzzRounds(int rounds) {
    char const* times = std::getenv("VT_FUZZ_ROUNDS");
    long const k = times ? std::strtol(times, nullptr, 10) : 1;
    return k > 1 ? static_cast<int>(rounds * k) : rounds;
}

}  // namespace vttest
