#pragma once
// The simulator's command line: -datadir=, -stn=, -resume, -gui=,
// -movie_path=, -movie_fps=. Options are read from the first argument on
// while arguments begin with '-'; the first one that does not ends them.

#include <string>

namespace Vsk {

struct CommandLine {
    std::string data_dir;       // empty: found from the installation
    std::string situation;      // empty: the option default_stn
    bool resume = false;
    std::string gui = "vt_gui";
    bool movie_path_set = false;
    std::string movie_path;
    double movie_fps = 20.0;
    // The argument that no rule takes, or a frame rate that is not a
    // positive number.
    std::string bad_argument;
};

// False, with bad_argument set, when an argument is refused.
bool parseCommandLine(int argc, char const* const* argv, CommandLine& line);

// The usage text, without the line end.
char const* usageText();

}  // namespace Vsk
