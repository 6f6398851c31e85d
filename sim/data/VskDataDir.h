#pragma once
// Where the installation and its data live.

#include <string>

namespace Vsk {

// The data directory of the running program, without a trailing slash. Set
// once at start-up (command line, or <root>/data).
extern std::string data_dir;

// Installation root of the simulator: $VT2_HOME when set (taken unchanged),
// otherwise the running program's path without its last two components, so
// <root>/bin/ventsim gives <root>. False only when the program's own path
// cannot be found.
bool getSimulatorDir(std::string& dir);
// The same for the viewer edition, with $VX2_HOME.
bool getViewerDir(std::string& dir);

// The path with its last two components cut off ("/a/b/bin/prog" gives "/a/b";
// a trailing '/' is not a component of its own). A path with fewer than two
// '/' loses every '/' it has.
std::string installRootOf(std::string const& program_path);

}  // namespace Vsk
