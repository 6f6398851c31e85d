#pragma once
// Writing files that users keep, so that a crash or a full disk never leaves
// a half-written file behind.

#include <string>
#include <sys/types.h>

namespace Vsk {

// Writes content to a temporary file beside path, flushes it to disk and
// renames it over path. mode is that of a new file before the umask (0600 for
// files that hold secrets). False, with a log line, when any step fails; path
// is then left as it was and the temporary file is removed.
bool writeFileAtomic(std::string const& path, std::string const& content, mode_t mode = 0666);

// The text without line breaks (and NUL bytes), for values that come from
// users, peers or files and go into one line of a text file.
std::string oneLine(std::string const& text);

}  // namespace Vsk
