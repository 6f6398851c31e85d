/*
 * Gives a data directory a lasting 32-bit identifier, kept there as hexadecimal text in a file.
 * getMachineId reads the file; if there is none it links a finished temporary file into place, and
 * if the content doesn't parse it writes a new one. Either way it then reads again, so the
 * identifier it returns is the one the file held. maskMachineId gives a form that shows only the
 * last byte.
 */
#include "VskMachineId.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KbxFileUtil.h"
#include "KbxLogger.h"

namespace Vsk {

namespace {

std::atomic<unsigned> s_counter{0};

enum class Found { ok, absent, damaged, error };

// Takes exactly eight lowercase hex digits with at most one newline after them: 0000002a gives 42,
// while capitals or a ninth digit are refused. id is written only on success.
bool parseId(char const* text, std::size_t n, std::uint32_t& id) {
    if (n == 9 && text[8] == '\n') n = 8;
    if (n != 8) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char const c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    id = v;
    return true;
}

Found readId(std::string const& path, std::uint32_t& id) {
    // O_NOFOLLOW makes a symbolic link an error instead of an absent file, and getMachineId then
    // gives up.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? Found::absent : Found::error;
    // A file made by hand with looser rights is closed up.
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    // Larger than the nine bytes of a valid file, so extra content shows up as a wrong length.
    char text[16];
    std::size_t n = 0;
    while (n < sizeof text) {
        ssize_t const r = ::read(fd, text + n, sizeof text - n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        n += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return parseId(text, n, id) ? Found::ok : Found::damaged;
}

std::uint32_t randomId() {
    std::uint32_t v = 0;
    // A draw of 0 is repeated, so a new identifier is never zero.
    while (v == 0) {
        if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) v = std::random_device{}();
    }
    return v;
}

// The file's whole content for a fresh identifier.
std::string newIdText() {
    char text[16];
    std::snprintf(text, sizeof text, "%08x\n", randomId());
    return text;
}

// A complete file with a new identifier beside path; its name, or empty.
std::string writeTemp(std::string const& path) {
    // Process number and counter keep the names apart between programs and between threads; O_EXCL
    // refuses a leftover of the same name.
    std::string const temp =
        path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(s_counter.fetch_add(1));
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    std::string const text = newIdText();
    auto const n = static_cast<ssize_t>(text.size());
    // Flushed to disk before the caller links it, so the final name doesn't appear ahead of its
    // content. A short write counts as a failure.
    bool const ok = ::write(fd, text.data(), text.size()) == n && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

}  // namespace

bool getMachineId(std::string const& data_dir, std::uint32_t& id) {
    std::string const path = data_dir + "/machine_id";
    for (int attempt = 0; attempt < 5; ++attempt) {
        Found const found = readId(path, id);
        if (found == Found::ok) return true;
        if (found == Found::error) break;
        if (found == Found::absent) {
            // link() puts the whole file in place only if there is none, so
            // of two programs starting together one wins and both read it.
            std::string const temp = writeTemp(path);
            if (temp.empty()) break;
            int const r = ::link(temp.c_str(), path.c_str());
            // Saved before unlink can change it.
            int const err = errno;
            ::unlink(temp.c_str());
            if (r != 0 && err != EEXIST) break;
        } else {
            Kbx::logWarning() << "Machine identifier in " << path << " damaged: made anew" << Kbx::endl;
            if (!Kbx::writeFileAtomic(path, newIdText(), 0600)) break;
        }
    }
    Kbx::logError() << "Couldn't read or make the machine identifier " << path << ": " << std::strerror(errno)
                    << Kbx::endl;
    return false;
}

std::string maskMachineId(std::uint32_t id) {
    char text[16];
    // For 0x1234ab2a this gives ******2a.
    std::snprintf(text, sizeof text, "******%02x", id & 0xffu);
    return text;
}

}  // namespace Vsk
