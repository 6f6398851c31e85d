#include "TzxSceneryBlocks.h"

#include <algorithm>
#include <cctype>

#include "KbxUtil.h"

namespace Tzx {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The n digits at s[at...] as a number; false unless all n are digits (no
// sign, no blank). s holds them.
bool digits(std::string const& s, std::size_t at, std::size_t n, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!isDigit(s[i])) return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

bool parseSceneryBlock(std::string const& name, SceneryBlock& block) {
    if (name.size() < 13 || name.compare(0, 3, "BLK") != 0) return false;
    int lat = 0, lon = 0, number = 0;
    char const ns = name[6], ew = name[10];
    if (!digits(name, 3, 3, lat) || !digits(name, 7, 3, lon) || !digits(name, 11, 2, number)) return false;
    // A digit in a hemisphere's place is a mistyped name, not a hemisphere.
    if (isDigit(ns) || isDigit(ew)) return false;
    block.name = name;
    block.lat = ns == 'S' ? -lat : lat;
    block.lon = ew == 'W' ? -lon : lon;
    block.number = number;
    return true;
}

std::vector<SceneryBlock> findSceneryBlocks(std::string const& dir) {
    std::vector<std::string> names;
    std::vector<SceneryBlock> blocks;
    if (Kbx::findFilesInDir(dir, "BLK", names) <= 0) return blocks;
    // readdir gives no order; the block added first answers where blocks overlap.
    std::sort(names.begin(), names.end());
    for (std::string const& name : names) {
        SceneryBlock b;
        if (!parseSceneryBlock(name, b)) continue;
        b.base = dir + "/" + name + "/terrain";
        blocks.push_back(b);
    }
    return blocks;
}

}  // namespace Tzx
