#pragma once
// The situation a flight starts from, read as the start-up reads it.

#include <string>

class VskSituation;

namespace Vsk {

// Loads the situation file at path into situation with its scenery unset,
// so that a file that never names one (cut short before it, or no
// situation at all) is left without: the start-up then refuses it instead
// of flying the default scenery. False, with a log line, when the file
// cannot be read or holds bytes no text file has (control characters other
// than tab and line ends); the situation is then not loaded.
bool loadStartSituation(std::string const& path, VskSituation& situation);

}  // namespace Vsk
