/*
 * Reads configuration lines with one slot of look-ahead: startBlock parks a line there when it
 * follows a bare key without being a brace, and next hands it out before reading on.
 */
#include "NyxCfgLines.h"

#include <algorithm>
#include <cstring>

#include "KbxCfgFile.h"

namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The key's first occurrence stands alone as a word, as KbxCfgFile's own
// parsers match keys (the line end does not count as a separator).
bool hasKeyWord(char const* line, char const* key) {
    char const* pos = std::strstr(line, key);
    if (!pos) return false;
    if (pos != line && !isWs(pos[-1])) return false;
    // For the key axis, "axis {" passes but "axis{" does not, as a brace is no white space.
    char const after = pos[std::strlen(key)];
    return after != '\0' && isWs(after);
}

}  // namespace

bool NyxCfgLines::next(char* line) {
    if (has_pending_) {
        has_pending_ = false;
        std::size_t const n = std::min(pending_.size(), static_cast<std::size_t>(KbxCfgFile::bufsize - 1));
        std::memcpy(line, pending_.data(), n);
        line[n] = '\0';
        return true;
    }
    return cfg_.getLine(line, KbxCfgFile::bufsize);
}

bool NyxCfgLines::startBlock(char const* line, char const* key, std::string& brace_line) {
    brace_line.clear();
    if (!hasKeyWord(line, key)) return false;
    if (std::strchr(line, '{')) return true;
    char buf[KbxCfgFile::bufsize];
    // The read goes through next, so a parked line is used up first and the slot is free when this
    // line has to be parked.
    if (!next(buf)) return false;
    char const* p = KbxCfgFile::skipWhiteSpace(static_cast<char const*>(buf));
    if (p && *p == '{') {
        brace_line = buf;
        return true;
    }
    pending_ = buf;
    has_pending_ = true;
    return false;
}

std::string nyxTrimRight(char const* line) {
    std::size_t n = std::strlen(line);
    while (n > 0 && isWs(line[n - 1])) --n;
    return std::string(line, n);
}
