#include "TzxSceneryBlocks.h"

#include <algorithm>
#include <cstdio>

#include "KbxUtil.h"

namespace Tzx {

bool parseSceneryBlock(std::string const& name, SceneryBlock& block) {
    int lat = 0, lon = 0, number = 0;
    char ns = 0, ew = 0;
    if (std::sscanf(name.c_str(), "BLK%03d%c%03d%c%02d", &lat, &ns, &lon, &ew, &number) != 5) return false;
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
