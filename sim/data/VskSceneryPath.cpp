/*
 * Turns a scenery text into a directory path: an absolute path passes through unchanged, a plain
 * name goes under the data directory, and anything else is logged and refused.
 */
#include "VskSceneryPath.h"

#include "KbxLogger.h"
#include "VskDataDir.h"
#include "VskFileTools.h"

namespace Vsk {

bool isPlainName(std::string const& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool resolveSceneryPath(std::string const& data_dir, std::string const& terrain_id, std::string& path) {
    if (!terrain_id.empty() && terrain_id[0] == '/') {
        path = terrain_id;
        return true;
    }
    // An empty text skips the branch above and is refused here, so it cannot resolve to the
    // scenery directory itself.
    if (!isPlainName(terrain_id)) {
        Kbx::logError() << "Invalid scenery name \"" << oneLine(terrain_id) << "\": neither a plain name nor an absolute path"
                        << Kbx::endl;
        return false;
    }
    path = data_dir + "/scenery/" + terrain_id;
    return true;
}

bool resolveSceneryPath(std::string const& terrain_id, std::string& path) {
    return resolveSceneryPath(data_dir, terrain_id, path);
}

}  // namespace Vsk
