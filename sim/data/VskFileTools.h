#pragma once
// Text of the files users keep. The files themselves are written whole
// through Kbx::writeFileAtomic (KbxFileUtil.h).

#include <string>

namespace Vsk {

// The text without line breaks (and NUL bytes), for values that come from
// users, peers or files and go into one line of a text file.
std::string oneLine(std::string const& text);

}  // namespace Vsk
