#include "VskAircraftDir.h"

#include "KbxLogger.h"
#include "VskSceneryPath.h"

namespace Vsk {

std::string aircraftDir(std::string const& data_dir, std::string const& id, std::string const& fallback_id) {
    std::string name = id;
    if (!isPlainName(name)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Aircraft name '%s' is not a plain directory name, using %s", id.c_str(),
                           fallback_id.c_str());
        name = fallback_id;
    }
    return data_dir + "/aircraft/" + name;
}

}  // namespace Vsk
