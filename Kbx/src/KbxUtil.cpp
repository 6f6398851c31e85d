#include "KbxUtil.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

namespace {

bool needsSwap(int size) { return size > 1 && !Kbx::hostIsLittleEndian(); }

// size * count in bytes, or -1 when either is negative or the product does not
// fit an int.
long long byteCount(int size, int count) {
    if (size < 0 || count < 0) return -1;
    long long n = static_cast<long long>(size) * count;
    return n > INT_MAX ? -1 : n;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool nameMatches(std::string const& name, std::string const& pattern, bool caseSensitive) {
    if (caseSensitive) return name.find(pattern) != std::string::npos;
    return lower(name).find(lower(pattern)) != std::string::npos;
}

void copyError(char const* what, std::string const& path) {
    fprintf(stderr, "Kbx::copyFile() %s%s\n", what, path.c_str());
}

// The process's file creation mask, read without changing it.
mode_t currentUmask() {
    mode_t mask = 022;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            unsigned m;
            if (sscanf(line, "Umask: %o", &m) == 1) {
                mask = static_cast<mode_t>(m);
                break;
            }
        }
        fclose(f);
    }
    return mask;
}

std::string dirName(std::string const& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

struct DirKey {
    dev_t dev;
    ino_t ino;
};

int recFind(std::string const& dir, std::string const& pattern, std::vector<std::string>& found,
            bool caseSensitive, std::vector<DirKey>& chain) {
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // A link back to a directory we are already inside would never end.
            bool loop = false;
            for (DirKey const& k : chain)
                if (k.dev == st.st_dev && k.ino == st.st_ino) loop = true;
            if (loop) continue;
            chain.push_back({st.st_dev, st.st_ino});
            recFind(path, pattern, found, caseSensitive, chain);
            chain.pop_back();
        } else if (nameMatches(name, pattern, caseSensitive)) {
            found.push_back(path);
        }
    }
    closedir(d);
    return static_cast<int>(found.size());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace Kbx {

bool hostIsLittleEndian() {
    uint16_t const one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

void byteswap(unsigned char* data, int size, int count) {
    if (!data || size < 2 || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        unsigned char* e = data + static_cast<long long>(i) * size;
        for (int a = 0, b = size - 1; a < b; ++a, --b) {
            unsigned char t = e[a];
            e[a] = e[b];
            e[b] = t;
        }
    }
}

int freadLE(void* buf, int size, int count, FILE* file) {
    if (!buf || !file || size <= 0 || count <= 0) return 0;
    size_t n = fread(buf, static_cast<size_t>(size), static_cast<size_t>(count), file);
    if (needsSwap(size)) byteswap(static_cast<unsigned char*>(buf), size, count);
    return static_cast<int>(n);
}

int fwriteLE(void const* data, int size, int count, FILE* file) {
    if (!data || !file || size <= 0 || count <= 0) return 0;
    if (!needsSwap(size)) return static_cast<int>(fwrite(data, size, count, file));
    long long bytes = byteCount(size, count);
    if (bytes < 0) return 0;
    std::vector<unsigned char> copy(static_cast<unsigned char const*>(data),
                                    static_cast<unsigned char const*>(data) + bytes);
    byteswap(copy.data(), size, count);
    return static_cast<int>(fwrite(copy.data(), size, count, file));
}

int gzreadLE(void*& gzfile, void* buf, int size, int count) {
    long long bytes = byteCount(size, count);
    if (!gzfile || !buf || bytes < 0) return -1;
    if (bytes == 0) return 0;
    int n = gzread(static_cast<gzFile>(gzfile), buf, static_cast<unsigned>(bytes));
    if (needsSwap(size)) byteswap(static_cast<unsigned char*>(buf), size, count);
    return n;
}

int gzwriteLE(void*& gzfile, void const* data, int size, int count) {
    long long bytes = byteCount(size, count);
    if (!gzfile || !data || bytes <= 0) return 0;
    if (!needsSwap(size)) return gzwrite(static_cast<gzFile>(gzfile), data, static_cast<unsigned>(bytes));
    std::vector<unsigned char> copy(static_cast<unsigned char const*>(data),
                                    static_cast<unsigned char const*>(data) + bytes);
    byteswap(copy.data(), size, count);
    return gzwrite(static_cast<gzFile>(gzfile), copy.data(), static_cast<unsigned>(bytes));
}

bool copyFile(std::string const& src, std::string const& dst) {
    // Same file also when named by different paths (links, "./", "..").
    struct stat sst, dst_st;
    bool have_src = stat(src.c_str(), &sst) == 0;
    bool have_dst = stat(dst.c_str(), &dst_st) == 0;
    if (src == dst || (have_src && have_dst && sst.st_dev == dst_st.st_dev && sst.st_ino == dst_st.st_ino)) {
        copyError("warning: src file and dest file are the same: ", src);
        return false;
    }

    FILE* in = fopen(src.c_str(), "rb");
    if (!in) {
        copyError("error: couldn't open source file: ", src);
        return false;
    }

    // Replace what a symbolic link points to, not the link itself.
    std::string target = dst;
    struct stat lst;
    if (lstat(dst.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = realpath(dst.c_str(), nullptr)) {
            target = real;
            free(real);
        }
    }

    // A regular file is written as a temporary file beside it and renamed into
    // place, so a failed copy never leaves a truncated destination behind.
    // Devices and pipes are written directly.
    bool direct = have_dst && !S_ISREG(dst_st.st_mode) && !S_ISDIR(dst_st.st_mode);
    std::string tmp = dirName(target) + "/.kbxcopy.XXXXXX";
    int fd = -1;
    FILE* out = nullptr;
    if (direct) {
        out = fopen(dst.c_str(), "wb");
    } else if (!(have_dst && S_ISDIR(dst_st.st_mode))) {
        fd = mkstemp(tmp.data());
        if (fd >= 0) {
            // Keep the mode a replaced file had; a new file gets the usual default.
            fchmod(fd, have_dst ? (dst_st.st_mode & 07777) : (0666 & ~currentUmask()));
            out = fdopen(fd, "wb");
        }
    }
    if (!out) {
        if (fd >= 0) {
            ::close(fd);
            unlink(tmp.c_str());
        }
        fclose(in);
        copyError("error: couldn't open destination file: ", dst);
        return false;
    }

    char buf[65536];
    bool ok = true;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
        if (fwrite(buf, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    if (ferror(in)) ok = false;
    fclose(in);
    if (fclose(out) != 0) ok = false;
    if (ok && !direct && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        if (!direct) unlink(tmp.c_str());
        copyError("error: couldn't write destination file: ", dst);
        return false;
    }
    return true;
}

bool findFileInDir(std::string const& dir, std::string const& pattern, std::string& result, bool caseSensitive) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool hit = false;
    while (struct dirent* e = readdir(d)) {
        if (nameMatches(e->d_name, pattern, caseSensitive)) {
            result = dir + "/" + e->d_name;
            hit = true;
            break;
        }
    }
    closedir(d);
    return hit;
}

int findFilesInDir(std::string const& dir, std::string const& pattern, std::vector<std::string>& found,
                   bool caseSensitive) {
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (struct dirent* e = readdir(d)) {
        if (nameMatches(e->d_name, pattern, caseSensitive)) found.push_back(e->d_name);
    }
    closedir(d);
    return static_cast<int>(found.size());
}

int recFindFilesInDir(std::string const& dir, std::string const& pattern, std::vector<std::string>& found,
                      bool caseSensitive) {
    std::vector<DirKey> chain;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) chain.push_back({st.st_dev, st.st_ino});
    return recFind(dir, pattern, found, caseSensitive, chain);
}

int splitString(std::string const& text, std::string const& delimiters, std::vector<std::string>& tokens,
                bool merge) {
    std::string::size_type start = 0;
    bool first = true;
    for (;;) {
        std::string::size_type end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            tokens.push_back(text.substr(start));
            break;
        }
        // With merge, empty pieces inside a run of delimiters are dropped;
        // the empty first piece of a leading run stays.
        if (!merge || end > start || first) tokens.push_back(text.substr(start, end - start));
        first = false;
        start = end + 1;
        if (merge) {
            std::string::size_type next = text.find_first_not_of(delimiters, start);
            start = next == std::string::npos ? text.size() : next;
        }
    }
    return static_cast<int>(tokens.size());
}

void urlEncode(std::string const& in, std::string& out) {
    static char const hex[] = "0123456789abcdef";
    out.clear();
    for (char ch : in) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                   c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

void urlDecode(std::string const& in, std::string& out) {
    std::string::size_type n = in.size();
    for (std::string::size_type i = 0; i < n; ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (n - i < 3) break;
            // As many of the two characters as are hex digits; none gives 0.
            int value = 0;
            int hi = hexValue(in[i + 1]);
            if (hi >= 0) {
                value = hi;
                int lo = hexValue(in[i + 2]);
                if (lo >= 0) value = hi * 16 + lo;
            }
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += c;
        }
    }
}

int CPUSpeed() { return 0; }

}  // namespace Kbx
