#pragma once
// The terrain blocks of a scenery directory: entries named
// BLK<lat:3><N|S><lon:3><E|W><block:2>, each holding the file set
// <entry>/terrain. Listed in name order, so that where blocks overlap the
// same one answers on every machine whatever order the directory gives.

#include <string>
#include <vector>

namespace Tzx {

struct SceneryBlock {
    std::string name;  // the directory entry
    std::string base;  // <dir>/<entry>/terrain
    int lat = 0;       // degrees, negative south
    int lon = 0;       // degrees, negative west
    int number = 0;
};

// Parses an entry name: every number with all its digits, a non-digit in
// each hemisphere's place (any letter but S or W counts as N or E). False
// when the first 13 characters do not have that form.
bool parseSceneryBlock(std::string const& name, SceneryBlock& block);
// The blocks of dir sorted by entry name; empty when there are none or the
// directory cannot be read.
std::vector<SceneryBlock> findSceneryBlocks(std::string const& dir);

}  // namespace Tzx
