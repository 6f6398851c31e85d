#include "KbxFileUtil.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <istream>
#include <sys/stat.h>
#include <unistd.h>

#include "KbxLogger.h"

namespace {

std::atomic<unsigned> s_temp_counter{0};

std::string directoryOf(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(std::string const& path) {
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The digits at p up to the first other character; 0 when there are none.
std::size_t digits(char const* p) {
    std::size_t n = 0;
    while (p[n] >= '0' && p[n] <= '9') ++n;
    return n;
}

// The process id of "<base>.tmp.<pid>.<n>" (both numbers plain digits, as
// written), or 0 when name is not one.
long leftoverPid(std::string const& name, std::string const& base) {
    std::string const prefix = base + ".tmp.";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    char const* p = name.c_str() + prefix.size();
    std::size_t const pid_digits = digits(p);
    if (pid_digits == 0 || pid_digits > 9 || p[0] == '0' || p[pid_digits] != '.') return 0;
    char const* n = p + pid_digits + 1;
    std::size_t const n_digits = digits(n);
    if (n_digits == 0 || n[n_digits] != '\0') return 0;
    return std::strtol(p, nullptr, 10);
}

// Removes the temporary files of path left by processes that were killed
// while writing: nobody else ever renames or removes them.
void removeLeftovers(std::string const& path) {
    std::string const dir = directoryOf(path);
    std::string const base = baseName(path);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        long const pid = leftoverPid(e->d_name, base);
        if (pid == 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::string const leftover = dir + "/" + e->d_name;
        if (::unlink(leftover.c_str()) == 0)
            Kbx::log.logPrintf(Kbx::LOG_INFO, "removed %s, left by an interrupted save", leftover.c_str());
    }
    closedir(d);
}

}  // namespace

namespace Kbx {

std::int64_t fileSize(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::int64_t fileSize(FILE* file) { return file ? fileSize(fileno(file)) : -1; }

std::int64_t fileSize(std::string const& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::int64_t bytesLeft(FILE* file) {
    std::int64_t const size = fileSize(file);
    if (size < 0) return -1;
    long const pos = std::ftell(file);
    if (pos < 0) return -1;
    return size > pos ? size - pos : 0;
}

std::int64_t charsLeft(std::istream& in) {
    std::istream::pos_type const here = in.tellg();
    if (here == std::istream::pos_type(-1)) return -1;
    in.seekg(0, std::ios::end);
    std::istream::pos_type const end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) return -1;
    return end > here ? static_cast<std::int64_t>(end - here) : 0;
}

bool writeFileAtomic(std::string const& path, std::string_view content, mode_t mode) {
    KbxReplaceFile out(path, mode);
    if (!out.create()) return false;
    FILE* f = out.file();
    if (!f) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't write \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // A failed write leaves the stream's error set; commit reports it.
    writeAll(f, content.data(), content.size());
    return out.commit();
}

}  // namespace Kbx

KbxReplaceFile::KbxReplaceFile(std::string path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

KbxReplaceFile::~KbxReplaceFile() { discard(); }

void KbxReplaceFile::fail(char const* step, int err) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "couldn't write \"%s\": %s failed: %s", path_.c_str(), step,
                       std::strerror(err));
}

void KbxReplaceFile::closeHandles() {
    if (file_) std::fclose(file_);
    else if (fd_ >= 0) ::close(fd_);
    file_ = nullptr;
    fd_ = -1;
}

bool KbxReplaceFile::create() {
    discard();
    // A link is followed: the file it points to is replaced, the link stays.
    target_ = path_;
    struct stat st;
    bool exists = ::lstat(path_.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
        exists = ::stat(target_.c_str(), &st) == 0;
    }
    // Devices and pipes cannot be replaced: they are written in place.
    direct_ = exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (direct_) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail("open", errno);
            return false;
        }
        temp_ = target_;
        return true;
    }
    removeLeftovers(target_);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = target_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(s_temp_counter++);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        fail("create", errno);
        temp_.clear();
        return false;
    }
    return true;
}

FILE* KbxReplaceFile::file() {
    if (!file_ && fd_ >= 0) file_ = ::fdopen(fd_, "wb");
    return file_;
}

bool KbxReplaceFile::commit() {
    if (fd_ < 0) {
        fail("create", EBADF);
        return false;
    }
    char const* step = nullptr;
    int err = 0;
    if (file_ && (std::fflush(file_) != 0 || std::ferror(file_))) {
        step = "write";
        err = errno ? errno : EIO;
    } else if (!direct_ && ::fsync(fd_) != 0) {
        step = "sync";
        err = errno;
    }
    int const closed = file_ ? std::fclose(file_) : ::close(fd_);
    int const close_err = errno;
    file_ = nullptr;
    fd_ = -1;
    if (!step && closed != 0) {
        step = "close";
        err = close_err;
    }
    if (direct_) {
        temp_.clear();
        if (step) fail(step, err);
        return !step;
    }
    if (!step && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        step = "rename";
        err = errno;
    }
    if (step) {
        ::unlink(temp_.c_str());
        temp_.clear();
        fail(step, err);
        return false;
    }
    temp_.clear();
    // Make the rename itself durable; the new file is complete either way.
    int const dir = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void KbxReplaceFile::discard() {
    closeHandles();
    // Written in place, there is nothing of ours to remove.
    if (!temp_.empty() && !direct_) ::unlink(temp_.c_str());
    temp_.clear();
}
