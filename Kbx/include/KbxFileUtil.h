#pragma once
// Small helpers of the binary file readers and writers: the room left in a
// file, against which the counts a file gives are checked before anything is
// allocated; whole reads and writes; little-endian numbers in byte buffers;
// and files that users keep, replaced whole through a temporary file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Kbx {

// Bytes of a regular file, open or by its path (a link followed); -1 when
// it is none (pipes, devices) or cannot be looked at.
std::int64_t fileSize(int fd);
std::int64_t fileSize(FILE* file);
std::int64_t fileSize(std::string const& path);

// Bytes from the position to the end of a regular file (0 past the end);
// -1 when the size cannot be known (pipes, devices, memory streams): then
// only the reads themselves can fail, and a reader that sizes memory by a
// count from the file reads in bounded chunks instead.
std::int64_t bytesLeft(FILE* file);
// The same for a text stream: characters from the position to the end of a
// seekable stream (files and string streams), the position kept; -1 when
// the stream cannot seek or has failed.
std::int64_t charsLeft(std::istream& in);

// fread/fwrite of exactly n bytes; n = 0 always succeeds.
inline bool readAll(FILE* file, void* buf, std::size_t n) { return n == 0 || std::fread(buf, 1, n, file) == n; }
inline bool writeAll(FILE* file, void const* buf, std::size_t n) { return n == 0 || std::fwrite(buf, 1, n, file) == n; }

// Little-endian numbers in byte buffers, whatever the host's order.
inline void putLE16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLE32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline unsigned getLE16(unsigned char const* p) { return p[0] | (unsigned(p[1]) << 8); }
inline std::uint32_t getLE32(unsigned char const* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// A name that stands for one entry of the directory it is put under: not
// empty, not "." or "..", no '/' and no NUL.
inline bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Writes content to a temporary file beside path, flushes it to disk and
// renames it over path. mode is that of a new file before the umask (0600 for
// files that hold secrets). False, with a log line, when any step fails; path
// is then left as it was and the temporary file is removed.
bool writeFileAtomic(std::string const& path, std::string_view content, mode_t mode = 0666);

}  // namespace Kbx

// A file that replaces another whole: written under a temporary name beside
// it ("<path>.tmp.<pid>.<n>") and renamed over it by commit, so a crash, a
// kill or a full disk leaves the old file or the new one, never a part of
// one. Temporary files of this kind left by processes that no longer run
// are removed when the next one for the same path is created. A symbolic
// link is followed (the file it names is replaced, the link stays); a
// device or a pipe cannot be replaced and is written in place.
//
//   KbxReplaceFile out(path);
//   if (!out.create()) return false;
//   ... write to out.file(), or open out.tempPath() and close it again ...
//   return out.commit();
//
// Dropped without commit, the temporary file is removed.
class KbxReplaceFile {
public:
    explicit KbxReplaceFile(std::string path, mode_t mode = 0666);
    ~KbxReplaceFile();
    KbxReplaceFile(KbxReplaceFile const&) = delete;
    KbxReplaceFile& operator=(KbxReplaceFile const&) = delete;

    // Creates the temporary file; false, with a log line, when it cannot.
    bool create();
    std::string const& path() const { return path_; }
    // The file to write: empty until create succeeded, the path itself for
    // a device or a pipe.
    std::string const& tempPath() const { return temp_; }
    // A stream on the temporary file (binary), made on the first call; null
    // before create.
    FILE* file();

    // Flushes and syncs the temporary file, renames it over the path and
    // syncs the directory. False, with a log line, when a step fails (a
    // write error on file() included); the path then keeps its old content.
    bool commit();
    // Removes the temporary file; the path keeps its old content.
    void discard();

private:
    void fail(char const* step, int err);
    void closeHandles();

    std::string path_;
    // path_ with a link followed: the file that is replaced.
    std::string target_;
    std::string temp_;
    mode_t mode_;
    bool direct_ = false;
    int fd_ = -1;
    FILE* file_ = nullptr;
};
