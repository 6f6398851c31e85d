#include "VskStartSituation.h"

#include <cstddef>
#include <fstream>
#include <iterator>

#include "KbxLogger.h"
#include "VskSituation.h"

namespace Vsk {

namespace {

bool isTextByte(unsigned char c) { return c >= 0x20 ? c != 0x7f : c == '\t' || c == '\n' || c == '\r'; }

// True when every byte of the file could stand in a text file, and when it
// cannot be opened (the loader reports that); else false with the offset
// of the first byte that could not.
bool holdsText(std::string const& path, std::size_t& offset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    offset = 0;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it, ++offset)
        if (!isTextByte(static_cast<unsigned char>(*it))) return false;
    return true;
}

}  // namespace

bool loadStartSituation(std::string const& path, VskSituation& situation) {
    std::size_t offset = 0;
    if (!holdsText(path, offset)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Situation file \"%s\" is not a text file (byte %zu)", path.c_str(),
                           offset);
        return false;
    }
    situation.terrainId.clear();
    return situation.load(path);
}

}  // namespace Vsk
