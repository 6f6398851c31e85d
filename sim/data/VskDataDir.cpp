#include "VskDataDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Vsk {

std::string data_dir;

std::string installRootOf(std::string const& program_path) {
    std::string text = program_path;
    if (text.empty()) return text;
    std::size_t i = text.size() - 1;
    if (text[i] == '/' && i > 0) --i;
    int cuts = 0;
    for (;;) {
        if (text[i] == '/') {
            text.resize(i);
            if (++cuts == 2) break;
        }
        if (i == 0) break;
        --i;
    }
    return text;
}

namespace {

bool rootDir(char const* env_name, std::string& dir) {
    if (char const* home = std::getenv(env_name)) {
        dir = home;
        return true;
    }
    std::fputs("checking for bundle dir\n", stderr);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        std::fprintf(stderr, "couldn't find the program's own path: %s\n", ec.message().c_str());
        return false;
    }
    dir = installRootOf(exe.string());
    std::fprintf(stderr, "data dir = %s\n", dir.c_str());
    return true;
}

}  // namespace

bool getSimulatorDir(std::string& dir) { return rootDir("VT2_HOME", dir); }

bool getViewerDir(std::string& dir) { return rootDir("VX2_HOME", dir); }

}  // namespace Vsk
