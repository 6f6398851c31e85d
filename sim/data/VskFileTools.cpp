#include "VskFileTools.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "KbxLogger.h"

namespace Vsk {

namespace {

std::atomic<unsigned> s_temp_counter{0};

bool writeAll(int fd, char const* data, std::size_t size) {
    while (size > 0) {
        ssize_t const n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string directoryOf(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void failed(char const* step, std::string const& path, int err) {
    Kbx::logError() << "couldn't write \"" << path << "\": " << step << " failed: " << std::strerror(err)
                    << Kbx::endl;
}

}  // namespace

bool writeFileAtomic(std::string const& path, std::string const& content, mode_t mode) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(s_temp_counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failed("create", path, errno);
        return false;
    }

    char const* step = nullptr;
    if (!writeAll(fd, content.data(), content.size()))
        step = "write";
    else if (::fsync(fd) != 0)
        step = "sync";
    int err = step ? errno : 0;
    if (::close(fd) != 0 && !step) {
        step = "close";
        err = errno;
    }
    if (!step && ::rename(temp.c_str(), path.c_str()) != 0) {
        step = "rename";
        err = errno;
    }
    if (step) {
        ::unlink(temp.c_str());
        failed(step, path, err);
        return false;
    }

    // Make the rename itself durable; the new file is complete either way.
    int const dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string oneLine(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '\0') out += c;
    return out;
}

}  // namespace Vsk
