#pragma once
// The info log of a shader or program object in the program log.

#include <string>

#include "KbxLogger.h"

namespace Nyx {

// Writes the heading and then the info log of the shader (or program)
// object as one message each, at the level. always: the heading also when
// the info log is empty (a failure is reported whether or not GL explains it).
void logInfoLog(unsigned handle, Kbx::LogLevel level, std::string const& heading, bool program, bool always);

}  // namespace Nyx
