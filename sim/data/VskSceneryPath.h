#pragma once
// Names from files and peers that become parts of paths, and where a scenery
// lives.

#include <string>

namespace Vsk {

// Whether the name can stand as one component of a path: not empty, no '/',
// not "." or "..", no NUL.
bool isPlainName(std::string const& name);

// The directory of a scenery (a situation's terrainId): a text beginning with
// "/" is an absolute path and is taken as it is; anything else must be a plain
// name and means <data_dir>/scenery/<name>. False, with a log line, for other
// texts; path is then left as it was.
bool resolveSceneryPath(std::string const& data_dir, std::string const& terrain_id, std::string& path);
// The same under Vsk::data_dir.
bool resolveSceneryPath(std::string const& terrain_id, std::string& path);

}  // namespace Vsk
