#pragma once
// Starting the suite's other programs: the launcher when a flight ends, a
// new simulator on restart.

#include <string>

namespace Vsk {

// Starts program with the one argument (fork and exec, no shell; the
// environment and working directory are inherited). The child keeps none of
// our descriptors (everything is opened close-on-exec) and ends with status
// 127 when the exec fails; the parent learns of that through a status pipe
// and returns false, as when the fork fails. True once the program runs.
bool launchProcess(std::string const& program, std::string const& argument);

// <root>/bin/<name>: where the suite's programs live.
std::string programPath(std::string const& root, std::string const& name);

}  // namespace Vsk
